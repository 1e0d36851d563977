// Property text: a string field of an object's archive form that carries,
// after its plain content and the marker character 0x01, the hexadecimal
// dump of a small nested archive with further fields of the object.
#pragma once

#include <functional>

#include "os/CString.h"
#include "os/Collections.h"

class CArchive;

namespace proptext {

constexpr char kMarker = '\x01';

// What reading a property text found.
enum class Status {
  kNoMarker,  // no nested archive: the caller applies its fallback
  kRead,      // the nested fields were read whole
  kShort,     // the nested archive ended (or was malformed) before its fields
};

// Splits the text at its first marker: the plain content, and the bytes of
// the nested archive (decoded from everything after the marker, sized by
// the text). False when the text holds no marker.
bool Split(const CString& text, CString& plain, CByteArray& nested);

// The reader steps: splits the text and, when it holds the marker, opens a
// loading archive over the decoded bytes and hands it to readFields. An
// archive that ends inside the fields is caught; readFields should read
// into locals and give them to the object only at its end, so that fields
// it did not reach keep their fallbacks.
Status Read(const CString& text, const std::function<void(CArchive&)>& readFields, CString* plain = nullptr);

}  // namespace proptext
