/*
 * Cuts a property text at its marker and lets a callback read the hexadecimal part as an archive.
 * Read builds on Split and turns an exception from the callback into a status.
 */
#include "controls/PropertyText.h"

#include "os/Archive.h"
#include "os/Exceptions.h"
#include "rtdb/EntryReader.h"

namespace proptext {

bool Split(const CString& text, CString& plain, CByteArray& nested) {
  const int at = text.Find(kMarker);
  nested.SetSize(0);
  if (at < 0) {
    plain = text;
    return false;
  }
  plain = text.Left(at);
  rtdb::HexTextToBytes(text.Mid(at + 1), nested);
  return true;
}

Status Read(const CString& text, const std::function<void(CArchive&)>& readFields, CString* plain) {
  CString head;
  CByteArray nested;
  const bool marked = Split(text, head, nested);
  // Handed out before any return, so the caller gets it with every status.
  if (plain) *plain = head;
  if (!marked) return Status::kNoMarker;
  CArchive archive(nested);
  try {
    readFields(archive);
  } catch (const CException&) {
    return Status::kShort;
  }
  return Status::kRead;
}

}  // namespace proptext
