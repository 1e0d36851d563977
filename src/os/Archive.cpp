#include "os/Archive.h"

#include <cstring>
#include <string>

#include "os/Encoding.h"
#include "os/Exceptions.h"

namespace {

constexpr BYTE kLongTextByte = 0xFF;
constexpr std::uint16_t kWideTextMarker = 0xFFFE;
constexpr std::uint16_t kHugeTextMarker = 0xFFFF;
constexpr std::uint16_t kBigCountMarker = 0xFFFF;

[[noreturn]] void Fail(int cause) { throw CArchiveException(cause); }

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    std::uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace

CArchive::CArchive() : m_loading(false) {}

CArchive::CArchive(const CByteArray& bytes) : m_loading(true), m_bytes(bytes.vec()) {}

CArchive::CArchive(const BYTE* data, size_t size) : m_loading(true) {
  if (data != nullptr && size > 0) m_bytes.assign(data, data + size);
}

// --- raw bytes and numbers ------------------------------------------------------

void CArchive::CheckRoom(size_t length) const {
  if (!m_loading) Fail(CArchiveException::writeOnly);
  if (length > m_bytes.size() - m_position) Fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* data, size_t length) {
  if (m_loading) Fail(CArchiveException::readOnly);
  if (length == 0) return;
  const auto* p = static_cast<const BYTE*>(data);
  m_bytes.insert(m_bytes.end(), p, p + length);
}

void CArchive::Read(void* data, size_t length) {
  CheckRoom(length);
  if (length == 0) return;
  std::memcpy(data, m_bytes.data() + m_position, length);
  m_position += length;
}

void CArchive::WriteWord(std::uint16_t value) {
  const BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
  Write(b, 2);
}

void CArchive::WriteUInt32(std::uint32_t value) {
  const BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)};
  Write(b, 4);
}

void CArchive::WriteFloat(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  WriteUInt32(bits);
}

BYTE CArchive::ReadByte() {
  BYTE b = 0;
  Read(&b, 1);
  return b;
}

std::uint16_t CArchive::ReadWord() {
  BYTE b[2];
  Read(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CArchive::ReadUInt32() {
  BYTE b[4];
  Read(b, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

float CArchive::ReadFloat() {
  const std::uint32_t bits = ReadUInt32();
  float value = 0.0f;
  std::memcpy(&value, &bits, 4);
  return value;
}

// --- texts ------------------------------------------------------------------------

void CArchive::WriteString(const CString& text) {
  const auto length = static_cast<std::uint32_t>(text.GetLength());
  if (length < kLongTextByte) {
    WriteByte(static_cast<BYTE>(length));
  } else if (length < kWideTextMarker) {
    WriteByte(kLongTextByte);
    WriteWord(static_cast<std::uint16_t>(length));
  } else {
    WriteByte(kLongTextByte);
    WriteWord(kHugeTextMarker);
    WriteUInt32(length);
  }
  Write(text.c_str(), length);
}

std::uint32_t CArchive::ReadStringLength(bool& wide) {
  const BYTE first = ReadByte();
  if (first < kLongTextByte) return first;
  const std::uint16_t word = ReadWord();
  if (word == kWideTextMarker) {
    if (wide) Fail(CArchiveException::genericException);  // a second marker
    wide = true;
    return ReadStringLength(wide);
  }
  if (word < kHugeTextMarker) return word;
  return ReadUInt32();
}

CString CArchive::ReadString() {
  bool wide = false;
  const std::uint32_t length = ReadStringLength(wide);
  if (!wide) {
    CheckRoom(length);
    CString text(reinterpret_cast<const char*>(m_bytes.data() + m_position), static_cast<int>(length));
    m_position += length;
    return text;
  }
  if (length > GetBytesLeft() / 2) Fail(CArchiveException::endOfFile);
  std::vector<std::uint16_t> units(length);
  for (std::uint32_t i = 0; i < length; ++i) units[i] = ReadWord();
  return CString(Utf8ToGbk(Utf8FromUtf16(units)));
}

// --- collections --------------------------------------------------------------------

void CArchive::WriteCount(std::uint32_t count) {
  if (count < kBigCountMarker) {
    WriteWord(static_cast<std::uint16_t>(count));
  } else {
    WriteWord(kBigCountMarker);
    WriteUInt32(count);
  }
}

std::uint32_t CArchive::ReadCount() {
  const std::uint16_t word = ReadWord();
  if (word != kBigCountMarker) return word;
  return ReadUInt32();
}

void CArchive::WriteStringArray(const CStringArray& texts) {
  WriteCount(static_cast<std::uint32_t>(texts.GetSize()));
  for (int i = 0; i < texts.GetSize(); ++i) WriteString(texts[i]);
}

void CArchive::ReadStringArray(CStringArray& texts) {
  const std::uint32_t count = ReadCount();
  // Every text takes at least its one length byte.
  if (count > GetBytesLeft()) Fail(CArchiveException::endOfFile);
  CStringArray read;
  read.vec().reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) read.Add(ReadString());
  texts.vec().swap(read.vec());
}

void CArchive::WriteByteArray(const CByteArray& bytes) {
  WriteCount(static_cast<std::uint32_t>(bytes.GetSize()));
  Write(bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
}

void CArchive::ReadByteArray(CByteArray& bytes) {
  const std::uint32_t count = ReadCount();
  CheckRoom(count);
  bytes.vec().assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position),
                     m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position + count));
  m_position += count;
}

void CArchive::WriteWordArray(const std::vector<std::uint16_t>& words) {
  WriteCount(static_cast<std::uint32_t>(words.size()));
  for (std::uint16_t w : words) WriteWord(w);
}

void CArchive::ReadWordArray(std::vector<std::uint16_t>& words) {
  const std::uint32_t count = ReadCount();
  if (count > GetBytesLeft() / 2) Fail(CArchiveException::endOfFile);
  std::vector<std::uint16_t> read(count);
  for (std::uint32_t i = 0; i < count; ++i) read[i] = ReadWord();
  words.swap(read);
}

void CArchive::WriteDWordArray(const std::vector<std::uint32_t>& values) {
  WriteCount(static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t v : values) WriteUInt32(v);
}

void CArchive::ReadDWordArray(std::vector<std::uint32_t>& values) {
  const std::uint32_t count = ReadCount();
  if (count > GetBytesLeft() / 4) Fail(CArchiveException::endOfFile);
  std::vector<std::uint32_t> read(count);
  for (std::uint32_t i = 0; i < count; ++i) read[i] = ReadUInt32();
  values.swap(read);
}

// --- object tags ----------------------------------------------------------------------

std::uint32_t CArchive::NextIndex() {
  if (m_mapCount > kMaxMapCount) Fail(CArchiveException::badIndex);
  return m_mapCount++;
}

void CArchive::WriteTagIndex(std::uint32_t index, bool isClass) {
  if (index < kBigObjectTag) {
    WriteWord(static_cast<std::uint16_t>(isClass ? (kClassTag | index) : index));
  } else {
    WriteWord(kBigObjectTag);
    WriteUInt32(isClass ? (kBigClassTag | index) : index);
  }
}

bool CArchive::WriteObjectTag(const void* object, const char* className, std::uint16_t schema) {
  if (object == nullptr) {
    WriteWord(kNullTag);
    return false;
  }
  const auto stored = m_storedObjects.find(object);
  if (stored != m_storedObjects.end()) {
    WriteTagIndex(stored->second, false);
    return false;
  }
  const std::string name(className != nullptr ? className : "");
  const auto known = m_storedClasses.find(name);
  if (known != m_storedClasses.end()) {
    WriteTagIndex(known->second, true);
  } else {
    WriteWord(kNewClassTag);
    WriteWord(schema);
    WriteWord(static_cast<std::uint16_t>(name.size()));
    Write(name.data(), name.size());
    m_storedClasses.emplace(name, NextIndex());
  }
  m_storedObjects.emplace(object, NextIndex());
  return true;
}

CArchive::ObjectTag CArchive::ReadObjectTag() {
  ObjectTag tag;
  const std::uint16_t word = ReadWord();
  if (word == kNullTag) return tag;

  std::uint32_t classEntry = 0;
  if (word == kNewClassTag) {
    LoadedEntry cls;
    cls.isClass = true;
    cls.schema = ReadWord();
    const std::uint16_t nameLength = ReadWord();
    CheckRoom(nameLength);
    cls.className = CString(reinterpret_cast<const char*>(m_bytes.data() + m_position), nameLength);
    m_position += nameLength;
    if (nameLength == 0) Fail(CArchiveException::badClass);
    classEntry = NextIndex();
    m_loaded.push_back(std::move(cls));
  } else {
    const std::uint32_t big = word == kBigObjectTag ? ReadUInt32() : 0;
    const bool isClass = word == kBigObjectTag ? (big & kBigClassTag) != 0 : (word & kClassTag) != 0;
    const std::uint32_t index = word == kBigObjectTag ? (big & ~kBigClassTag) : (word & ~kClassTag);
    if (index == 0 || index > m_loaded.size()) Fail(CArchiveException::badIndex);
    const LoadedEntry& entry = m_loaded[index - 1];
    if (entry.isClass != isClass) Fail(CArchiveException::badIndex);
    if (!isClass) {
      const LoadedEntry& cls = m_loaded[entry.classEntry - 1];
      tag.kind = ObjectTag::kReference;
      tag.index = index;
      tag.className = cls.className;
      tag.schema = cls.schema;
      return tag;
    }
    classEntry = index;
  }
  const LoadedEntry& cls = m_loaded[classEntry - 1];
  tag.kind = ObjectTag::kNew;
  tag.className = cls.className;
  tag.schema = cls.schema;
  LoadedEntry object;
  object.classEntry = classEntry;
  tag.index = NextIndex();
  m_loaded.push_back(std::move(object));
  return tag;
}
