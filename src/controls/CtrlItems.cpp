/*
 * Moves a control's fields, one item per call, between memory and one of two persistent forms. The
 * stream side hands each item to its reader and passes the reader's answer on, while the archive
 * side asks the direction on each call and either loads or writes. Neither form is told here which
 * field comes next, so the caller's order of calls is the format: an item left out or added shifts
 * the ones after it.
 */
#include "controls/CtrlItems.h"

#include <algorithm>

#include "gdi/Dib.h"
#include "graphics/ArchiveFields.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/LogFont.h"

namespace ctrl {

// Runs the virtual Text on an empty temporary, so one call keeps the position right in both
// directions: loading consumes the text, storing writes an empty one.
bool IItems::SkipText() {
  CString unused;
  return Text(unused);
}

// --- the project stream

bool CStreamItems::Int32(std::int32_t& value) { return m_in.Int32(value); }
bool CStreamItems::UInt32(std::uint32_t& value) { return m_in.UInt32(value); }
bool CStreamItems::Float(float& value) { return m_in.Float(value); }
bool CStreamItems::Text(CString& text) { return m_in.Text(text); }
bool CStreamItems::LogFont(LOGFONT& font) { return m_in.LogFont(font); }
bool CStreamItems::ByteBlock(CByteArray& bytes) { return m_in.ByteBlock(bytes); }
bool CStreamItems::Count(std::int32_t& count, std::int32_t minItemBytes) { return m_in.Count(count, minItemBytes); }
bool CStreamItems::Int32Array(std::vector<std::int32_t>& values) { return m_in.Int32Array(values); }
bool CStreamItems::FloatArray(std::vector<float>& values) { return m_in.FloatArray(values); }
bool CStreamItems::TextArray(std::vector<CString>& texts) { return m_in.TextArray(texts); }

// The answer is the reader's state, not the outcome of decoding, so Pictures stops only when the
// reader itself has failed.
bool CStreamItems::Picture(COwnerBitmap& picture) {
  picture.LoadFromStream(&m_in);
  return m_in.Ok();
}

bool CStreamItems::Pictures(CPictureList& pictures) {
  // A picture takes at least its 4-byte count.
  constexpr std::int32_t kMinPictureBytes = 4;
  // Cleared before the count is read, so a refused count leaves an empty list rather than the old
  // pictures.
  pictures.clear();
  std::int32_t n = 0;
  if (!Count(n, kMinPictureBytes)) return false;
  for (std::int32_t k = 0; k < n; ++k) {
    // Each slot gets an object, even when its picture did not decode; null slots come only from
    // the archive form.
    auto picture = std::make_unique<COwnerBitmap>();
    if (!Picture(*picture)) return false;
    pictures.push_back(std::move(picture));
  }
  return true;
}

// --- the archive form

bool CArchiveItems::IsStoring() const { return m_ar.IsStoring(); }

// Loading goes through the graphic classes' archive reader, so that the
// archive's encodings are read in one place; storing writes the same forms.

bool CArchiveItems::Int32(std::int32_t& value) {
  if (!m_ar.IsStoring()) return m_fields.Int32(value);
  m_ar.WriteInt32(value);
  return true;
}

bool CArchiveItems::UInt32(std::uint32_t& value) {
  if (!m_ar.IsStoring()) return m_fields.UInt32(value);
  m_ar.WriteUInt32(value);
  return true;
}

bool CArchiveItems::Float(float& value) {
  if (!m_ar.IsStoring()) return m_fields.Float(value);
  m_ar.WriteFloat(value);
  return true;
}

bool CArchiveItems::Text(CString& text) {
  if (!m_ar.IsStoring()) return m_fields.Text(text);
  m_ar.WriteString(text);
  return true;
}

bool CArchiveItems::LogFont(LOGFONT& font) {
  if (!m_ar.IsStoring()) return m_fields.LogFont(font);
  // The structure goes out as it lies in memory, so its size and field layout are part of the
  // stored form.
  m_ar.Write(&font, sizeof(LOGFONT));
  return true;
}

bool CArchiveItems::ByteBlock(CByteArray& bytes) {
  if (!m_ar.IsStoring()) return m_fields.ByteBlock(bytes);
  m_ar.WriteByteArray(bytes);
  return true;
}

bool CArchiveItems::Count(std::int32_t& count, std::int32_t minItemBytes) {
  if (m_ar.IsStoring()) {
    m_ar.WriteInt32(count);
    return true;
  }
  const std::int32_t n = m_ar.ReadInt32();
  // The result is not looked at: a count that does not fit has to end here by exception, before
  // the caller's count is changed. The minimum is raised to 1, so with 10 bytes left and a minimum
  // of 0 a count of 11 is still refused.
  m_fields.Fits(n, std::max(minItemBytes, 1), "count");
  count = n;
  return true;
}

bool CArchiveItems::ArrayCount(std::int32_t& count, std::int32_t minItemBytes) {
  if (m_ar.IsStoring()) {
    m_ar.WriteCount(static_cast<std::uint32_t>(count));
    return true;
  }
  const std::uint32_t n = m_ar.ReadCount();
  // The bound is applied to the unsigned count, ahead of the cast to the signed one.
  m_fields.Fits(n, std::max(minItemBytes, 1), "array count");
  count = static_cast<std::int32_t>(n);
  return true;
}

bool CArchiveItems::Int32Array(std::vector<std::int32_t>& values) {
  if (!m_ar.IsStoring()) return m_fields.Int32Array(values);
  WriteInt32Array(m_ar, values);
  return true;
}

bool CArchiveItems::FloatArray(std::vector<float>& values) {
  if (!m_ar.IsStoring()) return m_fields.FloatArray(values);
  // The count goes first, so an empty vector still writes a 0 and keeps its place among the items.
  m_ar.WriteCount(static_cast<std::uint32_t>(values.size()));
  for (float v : values) m_ar.WriteFloat(v);
  return true;
}

bool CArchiveItems::TextArray(std::vector<CString>& texts) {
  if (!m_ar.IsStoring()) return m_fields.TextArray(texts);
  CStringArray array;
  for (const CString& text : texts) array.Add(text);
  m_ar.WriteStringArray(array);
  return true;
}

bool CArchiveItems::Picture(COwnerBitmap& picture) {
  if (m_ar.IsStoring()) {
    CDibFileSink<CArchive> sink(m_ar);
    picture.WriteArchiveForm(sink);
    return true;
  }
  // A picture cut by the end of the archive cuts the object.
  if (!picture.ReadArchiveFormWhole(m_ar)) ThrowArchiveEndOfFile();
  return true;
}

bool CArchiveItems::Pictures(CPictureList& pictures) {
  if (m_ar.IsStoring()) {
    WriteObjectArray(m_ar, pictures);
    return true;
  }
  pictures.clear();
  // Null slots are kept because the position in the list is the state: dropping the middle one of
  // {a, null, b} would move b from slot 2 to slot 1.
  ReadObjectArray(m_ar, pictures, &COwnerBitmap::kClass, /*keepNull=*/true);
  return true;
}

}  // namespace ctrl
