#include "controls/CtrlItems.h"

#include <algorithm>
#include <cstring>

#include "gdi/Dib.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "os/LogFont.h"

namespace ctrl {

namespace {

[[noreturn]] void Cut() { throw CArchiveException(CArchiveException::endOfFile); }

// The bitmap's archive form reads through a byte source: this one hands
// out what the archive still holds and remembers whether it was asked for
// more, so that a picture cut by the end of the archive is reported.
class CArchiveDibSource : public IDibSource {
public:
  explicit CArchiveDibSource(CArchive& ar) : m_ar(ar) {}
  size_t ReadBytes(void* dest, size_t count) override {
    const size_t n = std::min(count, m_ar.GetBytesLeft());
    if (n > 0) m_ar.Read(dest, n);
    if (n < count) m_short = true;
    return n;
  }
  bool Short() const { return m_short; }

private:
  CArchive& m_ar;
  bool m_short = false;
};

class CArchiveDibSink : public IDibSink {
public:
  explicit CArchiveDibSink(CArchive& ar) : m_ar(ar) {}
  void WriteBytes(const void* data, size_t count) override { m_ar.Write(data, count); }

private:
  CArchive& m_ar;
};

void CheckItems(const CArchive& ar, std::uint64_t count, std::uint64_t itemBytes) {
  if (itemBytes > 0 && count > ar.GetBytesLeft() / itemBytes) Cut();
}

}  // namespace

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

bool CStreamItems::Picture(COwnerBitmap& picture) {
  picture.LoadFromStream(&m_in);
  return m_in.Ok();
}

// --- the archive form

bool CArchiveItems::IsStoring() const { return m_ar.IsStoring(); }

bool CArchiveItems::Int32(std::int32_t& value) {
  if (m_ar.IsStoring())
    m_ar.WriteInt32(value);
  else
    value = m_ar.ReadInt32();
  return true;
}

bool CArchiveItems::UInt32(std::uint32_t& value) {
  if (m_ar.IsStoring())
    m_ar.WriteUInt32(value);
  else
    value = m_ar.ReadUInt32();
  return true;
}

bool CArchiveItems::Float(float& value) {
  if (m_ar.IsStoring())
    m_ar.WriteFloat(value);
  else
    value = m_ar.ReadFloat();
  return true;
}

bool CArchiveItems::Text(CString& text) {
  if (m_ar.IsStoring())
    m_ar.WriteString(text);
  else
    text = m_ar.ReadString();
  return true;
}

bool CArchiveItems::LogFont(LOGFONT& font) {
  if (m_ar.IsStoring()) {
    m_ar.Write(&font, sizeof(LOGFONT));
  } else {
    LOGFONT read{};
    m_ar.Read(&read, sizeof(LOGFONT));
    font = read;
  }
  return true;
}

bool CArchiveItems::ByteBlock(CByteArray& bytes) {
  if (m_ar.IsStoring())
    m_ar.WriteByteArray(bytes);
  else
    m_ar.ReadByteArray(bytes);
  return true;
}

bool CArchiveItems::Count(std::int32_t& count, std::int32_t minItemBytes) {
  if (m_ar.IsStoring()) {
    m_ar.WriteInt32(count);
    return true;
  }
  const std::int32_t n = m_ar.ReadInt32();
  if (n < 0) Cut();
  CheckItems(m_ar, static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(std::max(minItemBytes, 1)));
  count = n;
  return true;
}

bool CArchiveItems::ArrayCount(std::int32_t& count, std::int32_t minItemBytes) {
  if (m_ar.IsStoring()) {
    m_ar.WriteCount(static_cast<std::uint32_t>(count));
    return true;
  }
  const std::uint32_t n = m_ar.ReadCount();
  CheckItems(m_ar, n, static_cast<std::uint64_t>(std::max(minItemBytes, 1)));
  count = static_cast<std::int32_t>(n);
  return true;
}

bool CArchiveItems::Int32Array(std::vector<std::int32_t>& values) {
  std::vector<std::uint32_t> words;
  if (m_ar.IsStoring()) {
    words.assign(values.begin(), values.end());
    m_ar.WriteDWordArray(words);
    return true;
  }
  m_ar.ReadDWordArray(words);
  values.assign(words.size(), 0);
  for (size_t k = 0; k < words.size(); ++k) values[k] = static_cast<std::int32_t>(words[k]);
  return true;
}

bool CArchiveItems::FloatArray(std::vector<float>& values) {
  std::int32_t n = static_cast<std::int32_t>(values.size());
  ArrayCount(n, 4);
  if (m_ar.IsStoring()) {
    for (float v : values) m_ar.WriteFloat(v);
    return true;
  }
  std::vector<float> read(static_cast<size_t>(n));
  for (float& v : read) v = m_ar.ReadFloat();
  values.swap(read);
  return true;
}

bool CArchiveItems::TextArray(std::vector<CString>& texts) {
  CStringArray array;
  if (m_ar.IsStoring()) {
    for (const CString& text : texts) array.Add(text);
    m_ar.WriteStringArray(array);
    return true;
  }
  m_ar.ReadStringArray(array);
  texts = array.vec();
  return true;
}

bool CArchiveItems::Picture(COwnerBitmap& picture) {
  if (m_ar.IsStoring()) {
    CArchiveDibSink sink(m_ar);
    picture.WriteArchiveForm(sink);
    return true;
  }
  CArchiveDibSource source(m_ar);
  picture.ReadArchiveForm(source);
  if (source.Short()) Cut();
  return true;
}

// --- picture lists

bool PictureList(IItems& in, CPictureList& pictures) {
  // A picture takes at least its 4-byte count (stream) or flags (archive).
  constexpr std::int32_t kMinPictureBytes = 4;
  std::int32_t n = static_cast<std::int32_t>(pictures.size());
  if (in.IsStoring()) {
    if (!in.ArrayCount(n, kMinPictureBytes)) return false;
    for (auto& picture : pictures) {
      COwnerBitmap empty;
      if (!in.Picture(picture ? *picture : empty)) return false;
    }
    return true;
  }
  pictures.clear();
  if (!in.ArrayCount(n, kMinPictureBytes)) return false;
  for (std::int32_t k = 0; k < n; ++k) {
    auto picture = std::make_unique<COwnerBitmap>();
    if (!in.Picture(*picture)) return false;
    pictures.push_back(std::move(picture));
  }
  return true;
}

}  // namespace ctrl
