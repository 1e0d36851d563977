/*
 * Stores and loads typed values in one byte vector; the direction is fixed at construction, and a
 * call for the other direction throws. Stores end in Write, which appends, while loads go through
 * Read or check the room themselves before moving m_position. Texts, arrays and variants are built
 * on the number methods, and objects on the tags. Tags depend on NextIndex handing out the same
 * numbers in both directions, so fields must be loaded in exactly the order they were stored.
 */
#include "os/Archive.h"

#include <cstring>
#include <string>

#include "os/Encoding.h"
#include "os/Exceptions.h"

namespace {

constexpr BYTE kLongTextByte = 0xFF;
// A length of 0xFFFE or more cannot use the word form, because after the 0xFF byte a word of
// 0xFFFE announces wide text and 0xFFFF a 32-bit length.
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
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step of i skips the low half, which would otherwise be converted again as an
      // unpaired one.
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
  // m_position never passes the end, so the subtraction cannot wrap. Adding length to m_position
  // instead could overflow for a huge length from a damaged archive.
  if (length > m_bytes.size() - m_position) Fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* data, size_t length) {
  // The direction is checked first, so even an empty write to a loading archive throws. data may
  // be null only when length is 0, and must not point into m_bytes, which the insert may move.
  if (m_loading) Fail(CArchiveException::readOnly);
  if (length == 0) return;
  const auto* p = static_cast<const BYTE*>(data);
  m_bytes.insert(m_bytes.end(), p, p + length);
}

void CArchive::Read(void* data, size_t length) {
  // Checked before anything is copied: a read that fails leaves the position and the caller's
  // buffer as they were.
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
  // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and is stored as
  // 00 00 80 3F.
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
  // The length prefix for three sizes: 254 gives FE, 300 gives FF 2C 01, and 70000 gives FF FF FF
  // 70 11 01 00.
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
  // After the wide marker the length follows in the same form, so the method calls itself once
  // more; a second marker throws, which bounds the recursion. The bytes FF FE FF 03 yield 3 with
  // wide set.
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
  // Halving the bytes left avoids the overflow that doubling length could bring, and refuses an
  // oversized count before the vector is allocated. With 7 bytes left, 3 characters fit and 4 are
  // refused.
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
  // The texts are collected aside and swapped in at the end, so a throw midway leaves the caller's
  // array as it was.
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
  // One check covers the whole loop: each element takes two bytes, so the ReadWord calls below
  // cannot run out. ReadDWordArray does the same with four.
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
  // Classes and objects draw from this one counter, which starts at 1, so 0 stays free for the
  // null tag. The limit keeps indices clear of bit 31, which marks classes in the 32-bit form.
  if (m_mapCount > kMaxMapCount) Fail(CArchiveException::badIndex);
  return m_mapCount++;
}

void CArchive::WriteTagIndex(std::uint32_t index, bool isClass) {
  // Index 5 becomes 0x8005 for a class and 0x0005 for an object. Since 0x7FFF and above take the
  // long form, a short class tag reaches 0xFFFE at most and cannot be mistaken for kNewClassTag.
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
  // Objects are known by address, so each must stay alive and in place until storing is done;
  // another object at a reused address would be written as a reference to the first.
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
    // The class takes its index before the object does, as in ReadObjectTag. The first object of a
    // new archive gives class 1 and object 2; a second one of that class, stored next, is written
    // as 0x8001 and gets 3.
    m_storedClasses.emplace(name, NextIndex());
  }
  // The object is registered before its fields are written, so a pointer back to it from those
  // fields becomes a reference and not endless recursion.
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
    // NextIndex and push_back go in pairs, here and for the object below, so that index i is found
    // at m_loaded[i - 1].
    classEntry = NextIndex();
    m_loaded.push_back(std::move(cls));
  } else {
    // The short tag keeps the class flag in bit 15, the long one in bit 31. The word 0x8003 gives
    // class index 3; the word 0x7FFF followed by 0x80009000 gives class index 0x9000.
    const std::uint32_t big = word == kBigObjectTag ? ReadUInt32() : 0;
    const bool isClass = word == kBigObjectTag ? (big & kBigClassTag) != 0 : (word & kClassTag) != 0;
    const std::uint32_t index = word == kBigObjectTag ? (big & ~kBigClassTag) : (word & ~kClassTag);
    if (index == 0 || index > m_loaded.size()) Fail(CArchiveException::badIndex);
    const LoadedEntry& entry = m_loaded[index - 1];
    // m_loaded holds classes and objects together, so the range check alone is not enough: the
    // entry must also be of the kind the tag claims. For an object this ensures that classEntry is
    // set for the lookup below.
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
  // Name and schema are copied out of cls before the push_back below, which may move the entries
  // and leave this reference dangling.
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

// --- doubles and variants ---------------------------------------------------------

void ThrowArchiveBadClass() { Fail(CArchiveException::badClass); }
void ThrowArchiveEndOfFile() { Fail(CArchiveException::endOfFile); }

void CArchive::WriteDouble(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  WriteUInt32(static_cast<std::uint32_t>(bits));
  WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
}

double CArchive::ReadDouble() {
  // Asks for all eight bytes at once, so a double cut in half throws without consuming its first
  // four.
  CheckRoom(8);
  const std::uint64_t low = ReadUInt32();
  const std::uint64_t high = ReadUInt32();
  const std::uint64_t bits = low | (high << 32);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {

void WriteInt64(CArchive& ar, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  ar.WriteUInt32(static_cast<std::uint32_t>(bits));
  ar.WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
}

std::int64_t ReadInt64(CArchive& ar) {
  // CheckRoom is private to the class, so this free function tests the room through GetBytesLeft.
  if (ar.GetBytesLeft() < 8) Fail(CArchiveException::endOfFile);
  const std::uint64_t low = ar.ReadUInt32();
  const std::uint64_t high = ar.ReadUInt32();
  return static_cast<std::int64_t>(low | (high << 32));
}

// UTF-16 code units of a UTF-8 text; a malformed sequence becomes U+FFFD.
std::vector<std::uint16_t> Utf16FromUtf8(const std::string& utf8) {
  std::vector<std::uint16_t> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    size_t extra = 0;
    std::uint32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
      extra = 3, code = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2, code = lead & 0x0F;
    } else if (lead >= 0xC0) {
      extra = 1, code = lead & 0x1F;
    } else if (lead >= 0x80) {
      extra = 4;  // a stray continuation byte
    }
    bool ok = extra < 4 && i + extra < utf8.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Only one byte is skipped, so the next one is tried as a new start: E4 41 42 gives U+FFFD,
    // "A" and "B".
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += extra + 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<std::uint16_t>(code));
    }
  }
  return out;
}

}  // namespace

void CArchive::WriteVariant(const COleVariant& value) {
  const VARTYPE type = value.GetType();
  switch (type) {
    case VT_EMPTY:
    case VT_NULL: WriteWord(type); return;
    case VT_I2: WriteWord(type); WriteWord(static_cast<std::uint16_t>(value.GetShort())); return;
    case VT_BOOL: WriteWord(type); WriteWord(value.GetBool() ? 0xFFFF : 0); return;
    case VT_UI1: WriteWord(type); WriteByte(value.GetByte()); return;
    case VT_I4: WriteWord(type); WriteInt32(value.GetLong()); return;
    case VT_ERROR: WriteWord(type); WriteInt32(value.GetError()); return;
    case VT_R4: WriteWord(type); WriteFloat(value.GetFloat()); return;
    case VT_R8: WriteWord(type); WriteDouble(value.GetDouble()); return;
    case VT_DATE: WriteWord(type); WriteDouble(value.GetDate()); return;
    case VT_CY: WriteWord(type); WriteInt64(*this, value.GetCurrency()); return;
    case VT_BSTR: {
      const std::vector<std::uint16_t> units = Utf16FromUtf8(Utf8FromGbk(value.GetString()));
      WriteWord(type);
      WriteUInt32(static_cast<std::uint32_t>(units.size() * 2));
      for (std::uint16_t unit : units) WriteWord(unit);
      return;
    }
    default: Fail(CArchiveException::badSchema);  // a reference has no stored form
  }
}

COleVariant CArchive::ReadVariant() {
  COleVariant value;
  const VARTYPE type = ReadWord();
  switch (type) {
    case VT_EMPTY: break;
    case VT_NULL: value.SetNull(); break;
    case VT_I2: value.SetShort(static_cast<std::int16_t>(ReadWord())); break;
    case VT_BOOL: value.SetBool(ReadWord() != 0); break;
    case VT_UI1: value.SetByte(ReadByte()); break;
    case VT_I4: value.SetLong(ReadInt32()); break;
    case VT_ERROR: value.SetError(ReadInt32()); break;
    case VT_R4: value.SetFloat(ReadFloat()); break;
    case VT_R8: value.SetDouble(ReadDouble()); break;
    case VT_DATE: value.SetDate(ReadDouble()); break;
    case VT_CY: value.SetCurrency(ReadInt64(*this)); break;
    case VT_BSTR: {
      const std::uint32_t bytes = ReadUInt32();
      // An odd count would leave half a character behind and put every later read out of step.
      if ((bytes & 1u) != 0) Fail(CArchiveException::badSchema);
      CheckRoom(bytes);
      std::vector<std::uint16_t> units(bytes / 2);
      for (auto& unit : units) unit = ReadWord();
      value.SetString(CString(Utf8ToGbk(Utf8FromUtf16(units))));
      break;
    }
    default: Fail(CArchiveException::badSchema);
  }
  return value;
}

void CArchive::WriteVariantArray(const std::vector<COleVariant>& values) {
  WriteCount(static_cast<std::uint32_t>(values.size()));
  for (const COleVariant& value : values) WriteVariant(value);
}

void CArchive::ReadVariantArray(std::vector<COleVariant>& values) {
  const std::uint32_t count = ReadCount();
  // Each variant takes at least its type word.
  if (count > GetBytesLeft() / 2) Fail(CArchiveException::endOfFile);
  // Cleared only once the count is accepted. From here on a throw leaves the variants read so far
  // in the caller's vector, unlike ReadStringArray, which keeps the old contents.
  values.clear();
  values.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) values.push_back(ReadVariant());
}

// --- objects by class ----------------------------------------------------------

void CArchive::WriteObject(const CObject* object) {
  if (object == nullptr) {
    WriteObjectTag(nullptr, "");
    return;
  }
  const CRuntimeClass* cls = object->GetRuntimeClass();
  if (WriteObjectTag(object, cls->m_lpszClassName, cls->m_wSchema)) {
    // Serialize is not const in the framework's form; storing reads only.
    const_cast<CObject*>(object)->Serialize(*this);
  }
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* expected) {
  const ObjectTag tag = ReadObjectTag();
  if (tag.kind == ObjectTag::kNull) return nullptr;
  if (tag.kind == ObjectTag::kReference) Fail(CArchiveException::badIndex);
  const CRuntimeClass* cls = RuntimeClasses().Find(tag.className.str());
  if (cls == nullptr || cls->m_pfnCreateObject == nullptr) Fail(CArchiveException::badClass);
  if (cls->m_wSchema != tag.schema) Fail(CArchiveException::badSchema);
  if (expected != nullptr && !cls->IsDerivedFrom(expected)) Fail(CArchiveException::badClass);
  // Held until the method ends, by a throw too, so m_depth returns to its earlier value. It spans
  // Serialize, where each nested ReadObject of a new object adds a level.
  const NestingScope nested(*this);
  std::unique_ptr<CObject> object = cls->m_pfnCreateObject();
  if (!object) Fail(CArchiveException::badClass);
  object->Serialize(*this);
  return object;
}

CArchive::NestingScope::NestingScope(CArchive& ar) : m_ar(ar) {
  // When this throws, the destructor does not run, so the depth may be raised only after the test.
  // Levels 1 to 64 pass and the 65th is refused.
  if (m_ar.m_depth >= kMaxObjectDepth) Fail(CArchiveException::badIndex);
  ++m_ar.m_depth;
}

// The depth is copied, not shared, so this has to be called before objects are read from the
// nested archive. With the outer archive 10 levels deep, the nested one has 54 left.
void CArchive::NestIn(const CArchive& outer) {
  m_pDocument = outer.m_pDocument;
  m_depth = outer.m_depth;
}
