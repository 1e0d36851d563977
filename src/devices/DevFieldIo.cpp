/*
 * Moves device fields to or from a project stream or an archive through one set of calls. The
 * direction is read once at construction and picks the branch in each method, so an object serves
 * either loading or storing, not both. Stream loading reports a failed read by answering false,
 * while the archive methods answer true and leave failure to an exception.
 */
#include "devices/DevFieldIo.h"

#include <cstring>

#include "common/ByteStream.h"
#include "devices/DevStream.h"
#include "os/Archive.h"

bool CDevFieldIo::ArchiveEmptyBlocks(int count) {
  if (!IsArchive()) return true;
  for (int i = 0; i < count; ++i) {
    // A fresh array each turn keeps the stored blocks empty; when loading, it takes the old
    // contents, which moves the archive past them.
    CByteArray block;
    if (!Bytes(block)) return false;
  }
  return true;
}

CDevStreamIo::CDevStreamIo(CByteStream& stream) : m_stream(stream), m_loading(!stream.IsStoring()) {}

bool CDevStreamIo::Int(std::int32_t& value) {
  if (m_loading) return m_stream.ReadInt32(value);
  return m_stream.WriteInt32(value);
}

bool CDevStreamIo::Float(float& value) {
  if (m_loading) return ReadStreamFloat(m_stream, value);
  WriteStreamFloat(m_stream, value);
  return true;
}

bool CDevStreamIo::Text(CString& text) {
  if (m_loading) return m_stream.ReadStringChecked(text);
  return m_stream.WriteString(text);
}

bool CDevStreamIo::Ints(std::vector<std::int32_t>& values) {
  if (m_loading) return ReadStreamInts(m_stream, values);
  WriteStreamInts(m_stream, values);
  return true;
}

bool CDevStreamIo::Floats(std::vector<float>& values) {
  if (m_loading) return ReadStreamFloats(m_stream, values);
  WriteStreamFloats(m_stream, values);
  return true;
}

bool CDevStreamIo::Texts(std::vector<CString>& texts) {
  if (m_loading) return ReadStreamTexts(m_stream, texts);
  WriteStreamTexts(m_stream, texts);
  return true;
}

bool CDevStreamIo::Bytes(CByteArray& bytes) {
  if (!m_loading) return m_stream.WriteInt32(bytes.GetSize()) && m_stream.WriteBytes(bytes);
  std::int32_t size = 0;
  // The size is checked before the array is made, so a damaged count of 1000000 with 10 bytes left
  // fails without the allocation. Reading into a separate array leaves the caller's bytes
  // unchanged on failure.
  if (!m_stream.ReadInt32(size) || !m_stream.CountFits(size, 1)) return false;
  CByteArray read(size);
  if (!m_stream.ReadBytes(read)) return false;
  bytes = read;
  return true;
}

bool CDevStreamIo::Count(std::int32_t& count, std::int32_t minItemBytes) {
  if (!m_loading) return m_stream.WriteInt32(count);
  std::int32_t read = 0;
  if (!m_stream.ReadInt32(read) || !m_stream.CountFits(read, minItemBytes)) return false;
  // Set only after the check. List relies on this: it converts the count to size_t, where a
  // negative one would become huge.
  count = read;
  return true;
}

bool CDevStreamIo::Fits(std::int64_t count, std::int32_t minItemBytes) {
  return !m_loading || m_stream.CountFits(count, minItemBytes);
}

CDevArchiveIo::CDevArchiveIo(CArchive& archive) : m_archive(archive), m_loading(archive.IsLoading()) {}

bool CDevArchiveIo::Int(std::int32_t& value) {
  if (m_loading) {
    value = m_archive.ReadInt32();
  } else {
    m_archive.WriteInt32(value);
  }
  return true;
}

bool CDevArchiveIo::Float(float& value) {
  if (m_loading) {
    value = m_archive.ReadFloat();
  } else {
    m_archive.WriteFloat(value);
  }
  return true;
}

bool CDevArchiveIo::Text(CString& text) {
  if (m_loading) {
    text = m_archive.ReadString();
  } else {
    m_archive.WriteString(text);
  }
  return true;
}

bool CDevArchiveIo::Ints(std::vector<std::int32_t>& values) {
  std::vector<std::uint32_t> words;
  if (!m_loading) {
    // The casts keep the bit pattern, so -1 is stored as 0xFFFFFFFF and comes back as -1.
    for (std::int32_t v : values) words.push_back(static_cast<std::uint32_t>(v));
    m_archive.WriteDWordArray(words);
    return true;
  }
  m_archive.ReadDWordArray(words);
  values.assign(words.size(), 0);
  for (size_t i = 0; i < words.size(); ++i) values[i] = static_cast<std::int32_t>(words[i]);
  return true;
}

bool CDevArchiveIo::Floats(std::vector<float>& values) {
  std::vector<std::uint32_t> words(values.size());
  if (!m_loading) {
    // The bits are copied, not the value converted: 1.0f is stored as 0x3F800000, not as 1. The
    // test for empty avoids handing memcpy a null pointer, which an empty vector's data() may
    // return.
    if (!values.empty()) std::memcpy(words.data(), values.data(), values.size() * sizeof(float));
    m_archive.WriteDWordArray(words);
    return true;
  }
  m_archive.ReadDWordArray(words);
  values.assign(words.size(), 0.0f);
  if (!words.empty()) std::memcpy(values.data(), words.data(), words.size() * sizeof(float));
  return true;
}

bool CDevArchiveIo::Texts(std::vector<CString>& texts) {
  CStringArray array;
  if (!m_loading) {
    array.vec() = texts;
    m_archive.WriteStringArray(array);
    return true;
  }
  m_archive.ReadStringArray(array);
  texts = array.vec();
  return true;
}

bool CDevArchiveIo::Bytes(CByteArray& bytes) {
  if (m_loading) {
    m_archive.ReadByteArray(bytes);
  } else {
    m_archive.WriteByteArray(bytes);
  }
  return true;
}

bool CDevArchiveIo::Count(std::int32_t& count, std::int32_t minItemBytes) {
  if (!m_loading) {
    m_archive.WriteInt32(count);
    return true;
  }
  const std::int32_t read = m_archive.ReadInt32();
  // The result needs no test, because when loading Fits either answers true or throws, and then
  // count keeps its old value.
  Fits(read, minItemBytes);
  count = read;
  return true;
}

bool CDevArchiveIo::Fits(std::int64_t count, std::int32_t minItemBytes) {
  if (!m_loading) return true;
  // A minimum of 0 or less counts as 1, which also rules out a division by zero. Dividing the
  // bytes left avoids the overflow that multiplying the count could cause: with 10 bytes left and
  // items of 4, 10 / 4 is 2, so a count of 2 passes and 3 throws.
  const std::int64_t least = minItemBytes > 0 ? minItemBytes : 1;
  if (count < 0 || count > static_cast<std::int64_t>(m_archive.GetBytesLeft()) / least) ThrowArchiveEndOfFile();
  return true;
}
