// The items of a control's persistent forms, one by one. A control stores
// most of its fields in the same order in the project byte stream and in
// the archive form, each form with its own encodings (a stream text is an
// int32 length and the bytes, an archive text the archive's text form; a
// stream byte block has an int32 count, an archive byte array the
// archive's element count; ...). The shared order is written once, against
// IItems; CStreamItems reads it from the project stream and CArchiveItems
// reads or writes it through an archive, by the archive's direction.
//
// Every call answers false when the stream has ended or a count is larger
// than what is left (the stream reader keeps the refusal); the archive side
// throws CArchiveException instead and otherwise answers true, so that a
// cut archive keeps what was read before the cut and the caller learns of
// it from the exception.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/ArchiveFields.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/WinTypes.h"

class CArchive;
class CGraphReader;
class COwnerBitmap;
struct LOGFONT;

namespace ctrl {

// A list of owned pictures, one slot per state; a slot may be empty (null).
using CPictureList = std::vector<std::unique_ptr<COwnerBitmap>>;

class IItems {
public:
  virtual ~IItems() = default;

  virtual bool Int32(std::int32_t& value) = 0;
  virtual bool UInt32(std::uint32_t& value) = 0;
  virtual bool Float(float& value) = 0;
  virtual bool Text(CString& text) = 0;
  // A text that is read and not kept (an empty one is written).
  bool SkipText();
  // 60 raw bytes in both forms.
  virtual bool LogFont(LOGFONT& font) = 0;
  // A compiled code block or other byte array.
  virtual bool ByteBlock(CByteArray& bytes) = 0;
  // A count stored as an integer item (an int32 in both forms), bounded by
  // the bytes left for items of at least minItemBytes each.
  virtual bool Count(std::int32_t& count, std::int32_t minItemBytes) = 0;
  // The element count of an array in the form's own array form (stream: an
  // int32; archive: the element count), bounded the same way.
  virtual bool ArrayCount(std::int32_t& count, std::int32_t minItemBytes) = 0;
  virtual bool Int32Array(std::vector<std::int32_t>& values) = 0;
  virtual bool FloatArray(std::vector<float>& values) = 0;
  virtual bool TextArray(std::vector<CString>& texts) = 0;
  // A picture in the form's own bitmap form. A stream picture that fails to
  // decode stays empty and loading goes on, as the stream form says.
  virtual bool Picture(COwnerBitmap& picture) = 0;
  // A list of owned pictures in the form's own array form. Loading replaces
  // the list; a picture is appended once it is whole.
  virtual bool Pictures(CPictureList& pictures) = 0;

  virtual bool IsStoring() const { return false; }
  // The fewest bytes a text takes in this form (for count bounds).
  virtual std::int32_t MinTextBytes() const = 0;
};

// The project byte stream through the graphic reader (loading only).
class CStreamItems : public IItems {
public:
  explicit CStreamItems(CGraphReader& in) : m_in(in) {}

  bool Int32(std::int32_t& value) override;
  bool UInt32(std::uint32_t& value) override;
  bool Float(float& value) override;
  bool Text(CString& text) override;
  bool LogFont(LOGFONT& font) override;
  bool ByteBlock(CByteArray& bytes) override;
  bool Count(std::int32_t& count, std::int32_t minItemBytes) override;
  bool ArrayCount(std::int32_t& count, std::int32_t minItemBytes) override { return Count(count, minItemBytes); }
  bool Int32Array(std::vector<std::int32_t>& values) override;
  bool FloatArray(std::vector<float>& values) override;
  bool TextArray(std::vector<CString>& texts) override;
  bool Picture(COwnerBitmap& picture) override;
  // The count, then each picture's stream form.
  bool Pictures(CPictureList& pictures) override;
  std::int32_t MinTextBytes() const override { return 4; }

private:
  CGraphReader& m_in;
};

// The archive form, both directions; loading reads through the graphic
// classes' archive reader.
class CArchiveItems : public IItems {
public:
  explicit CArchiveItems(CArchive& ar) : m_ar(ar), m_fields(ar) {}

  bool Int32(std::int32_t& value) override;
  bool UInt32(std::uint32_t& value) override;
  bool Float(float& value) override;
  bool Text(CString& text) override;
  bool LogFont(LOGFONT& font) override;
  bool ByteBlock(CByteArray& bytes) override;
  bool Count(std::int32_t& count, std::int32_t minItemBytes) override;
  bool ArrayCount(std::int32_t& count, std::int32_t minItemBytes) override;
  bool Int32Array(std::vector<std::int32_t>& values) override;
  bool FloatArray(std::vector<float>& values) override;
  bool TextArray(std::vector<CString>& texts) override;
  // The bitmap's archive form; a picture cut by the end of the archive
  // throws endOfFile.
  bool Picture(COwnerBitmap& picture) override;
  // The array of owned objects: the element count, then each picture as an
  // object of class COwnerBitmap (its tag, then its archive form), the null
  // tag for an empty slot, which stays an empty slot.
  bool Pictures(CPictureList& pictures) override;
  bool IsStoring() const override;
  std::int32_t MinTextBytes() const override { return 1; }

private:
  CArchive& m_ar;
  CArchiveFields m_fields;
};

}  // namespace ctrl
