// CArchive: the platform's archive form in memory, both directions. The
// user file and the project's user entry, the nested property archives of
// alarm texts and graphic objects, and the archive form of the persistent
// classes are read and written with it.
//
// Encodings (all numbers little-endian, no header, no padding):
//   byte, 16-bit word, 32-bit values as they are;
//   text: its byte length as one byte when below 255; else 0xFF and the
//     length as a word when below 0xFFFE; else 0xFF, the word 0xFFFF and the
//     length as a 32-bit value; then the bytes (GBK), no terminator. On
//     reading, 0xFF followed by the word 0xFFFE marks a text of 16-bit
//     characters: its character count follows in the same form, then the
//     UTF-16 characters (turned into GBK);
//   element count of a collection: a word when below 0xFFFF, else the word
//     0xFFFF and the count as a 32-bit value;
//   text array, byte array, word array, 32-bit array: the count, then the
//     elements;
//   object tag: 0 for no object; the word 0xFFFF for the first object of a
//     class, then the class: its schema (word), the length of its name (word)
//     and the name's bytes; 0x8000 | index for a further object of a class
//     already stored; the index of an object already stored for that object
//     again. Indices count classes and objects together from 1 in the order
//     they first appear; an index of 0x7FFF or more is written as the word
//     0x7FFF and a 32-bit value (with bit 31 set for a class).
//   double: the 8 bytes of the IEEE value;
//   object: its tag, then (a new object only) its fields as its class's
//     Serialize writes them. Objects are created on loading by class name
//     from the class list (ArchiveClass.h); a stored schema must equal the
//     class's;
//   object array and object list (elements of any class): the element
//     count, then each element as an object (a null element is the null tag);
//   variant: its type word (16 bits), then the value by type: VT_EMPTY (0)
//     and VT_NULL (1) nothing; VT_I2 (2) and VT_BOOL (11) 16 bits; VT_UI1
//     (17) one byte; VT_I4 (3) and VT_ERROR (10) 32 bits; VT_R4 (4) a float;
//     VT_R8 (5) and VT_DATE (7) a double; VT_CY (6) 8 bytes; VT_BSTR (8) a
//     32-bit byte count (even) and the UTF-16LE characters, turned into GBK
//     on loading. Any other type word is refused (badSchema);
//   variant array: the element count of a collection, then each variant;
//   array of elements held by value (a serialisable class): the element
//     count, then each element's own fields in place (its Serialize), with
//     no tag and no class record.
//
// A loading archive throws CArchiveException on every read past the end
// (endOfFile), a bad object or class index (badIndex) or a malformed class
// record (badClass); what was read before stays with the caller. Counts are
// returned as read: the caller bounds them against GetBytesLeft before it
// allocates. Object loading refuses an unknown or uncreatable class name and
// an object not of the class asked for (badClass), a stored schema other
// than the class's (badSchema), a reference to an object already loaded and
// objects nested deeper than kMaxObjectDepth (badIndex): loading keeps no
// object per index, so a stored graph with shared objects is not taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <memory>

#include "os/ArchiveClass.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/Variant.h"

[[noreturn]] void ThrowArchiveBadClass();
[[noreturn]] void ThrowArchiveEndOfFile();

class CArchive {
public:
  // A storing archive collecting its bytes in memory.
  CArchive();
  // A loading archive over a copy of the bytes.
  explicit CArchive(const CByteArray& bytes);
  CArchive(const BYTE* data, size_t size);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return m_loading; }
  bool IsStoring() const { return !m_loading; }

  // Loading: bytes not read yet. Storing: 0.
  size_t GetBytesLeft() const { return m_loading ? m_bytes.size() - m_position : 0; }
  size_t GetPosition() const { return m_position; }
  // Storing: the bytes written so far.
  const std::vector<BYTE>& GetBytes() const { return m_bytes; }
  void GetBytes(CByteArray& out) const { out.vec() = m_bytes; }

  // --- raw bytes and numbers
  void Write(const void* data, size_t length);
  void Read(void* data, size_t length);
  void WriteByte(BYTE value) { Write(&value, 1); }
  void WriteWord(std::uint16_t value);
  void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
  void WriteUInt32(std::uint32_t value);
  void WriteFloat(float value);
  BYTE ReadByte();
  std::uint16_t ReadWord();
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
  std::uint32_t ReadUInt32();
  float ReadFloat();

  // --- texts and collections
  void WriteString(const CString& text);
  CString ReadString();
  void WriteCount(std::uint32_t count);
  std::uint32_t ReadCount();
  void WriteStringArray(const CStringArray& texts);
  void ReadStringArray(CStringArray& texts);
  void WriteByteArray(const CByteArray& bytes);
  void ReadByteArray(CByteArray& bytes);
  void WriteWordArray(const std::vector<std::uint16_t>& words);
  void ReadWordArray(std::vector<std::uint16_t>& words);
  void WriteDWordArray(const std::vector<std::uint32_t>& values);
  void ReadDWordArray(std::vector<std::uint32_t>& values);

  // --- doubles and variants
  void WriteDouble(double value);
  double ReadDouble();
  void WriteVariant(const COleVariant& value);
  COleVariant ReadVariant();
  // The collection count (a word, or the word 0xFFFF and a 32-bit count),
  // then each variant. Loading refuses (endOfFile) a count that the bytes
  // left cannot hold, a variant taking at least its type word.
  void WriteVariantArray(const std::vector<COleVariant>& values);
  void ReadVariantArray(std::vector<COleVariant>& values);

  // --- objects by class
  // The object's tag and, when it is new to the archive, its fields (its
  // Serialize). Null writes the null tag.
  void WriteObject(const CObject* object);
  // Null for the null tag; otherwise a new object of the stored class, read
  // by its Serialize. expected null takes an object of any class. The
  // refusals are those of the header comment.
  std::unique_ptr<CObject> ReadObject(const CRuntimeClass* expected = nullptr);

  // One level of nesting while loading: an object inside another, or the
  // elements of an array held by value. Past kMaxObjectDepth levels it is
  // refused (badIndex), so that a damaged archive cannot nest until the
  // stack runs out.
  class NestingScope {
  public:
    explicit NestingScope(CArchive& ar);
    ~NestingScope() { --m_ar.m_depth; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

  private:
    CArchive& m_ar;
  };

  // The document whose objects the archive holds: set by the document's
  // Serialize, read by its objects. Not owned.
  CObject* m_pDocument = nullptr;

  // A nested archive (an archive stored inside a field of this one) takes
  // over the document and the nesting depth, so that its objects count
  // against the same bound.
  void NestIn(const CArchive& outer);
  static constexpr int kMaxObjectDepth = 64;

  // --- object tags
  // Writes the tag of an object of the class (null: the null tag). True
  // when the object is new to the archive and its fields are to follow;
  // false when the null tag or a reference to it was written.
  bool WriteObjectTag(const void* object, const char* className, std::uint16_t schema = 0);

  struct ObjectTag {
    enum Kind { kNull, kReference, kNew } kind = kNull;
    // kNew: the index the new object gets; kReference: the index it names.
    std::uint32_t index = 0;
    // kNew: its class; kReference: the class it was stored with.
    CString className;
    std::uint16_t schema = 0;
  };
  // Reads the tag of an object. A new object takes the next index, so that
  // later references to it resolve.
  ObjectTag ReadObjectTag();

  static constexpr std::uint16_t kNullTag = 0;
  static constexpr std::uint16_t kNewClassTag = 0xFFFF;
  static constexpr std::uint16_t kClassTag = 0x8000;
  static constexpr std::uint16_t kBigObjectTag = 0x7FFF;
  static constexpr std::uint32_t kBigClassTag = 0x80000000u;
  static constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFE;

private:
  void WriteTagIndex(std::uint32_t index, bool isClass);
  void CheckRoom(size_t length) const;
  // Loading: the character count of a text (after its form's marker bytes);
  // wide set for a text of 16-bit characters.
  std::uint32_t ReadStringLength(bool& wide);
  std::uint32_t NextIndex();

  struct LoadedEntry {
    bool isClass = false;
    std::uint32_t classEntry = 0;  // objects: the index of their class
    CString className;
    std::uint16_t schema = 0;
  };

  bool m_loading;
  std::vector<BYTE> m_bytes;
  size_t m_position = 0;
  // Storing: indices of classes (by name) and objects (by address).
  std::unordered_map<std::string, std::uint32_t> m_storedClasses;
  std::unordered_map<const void*, std::uint32_t> m_storedObjects;
  // Loading: entry i - 1 is index i.
  std::vector<LoadedEntry> m_loaded;
  std::uint32_t m_mapCount = 1;
  int m_depth = 0;
};

// --- object arrays and lists (CObArray and CObList forms alike)

// Writes the count and every element of a container of pointers (raw or
// owning); a null element is the null tag.
template <class Container>
void WriteObjectArray(CArchive& ar, const Container& objects) {
  ar.WriteCount(static_cast<std::uint32_t>(objects.size()));
  for (const auto& object : objects) ar.WriteObject(object ? &*object : nullptr);
}

// Reads an object and checks it is a T (whatever its class record says of
// its base): null for the null tag, badClass for another type.
template <class T>
std::unique_ptr<T> ReadObjectAs(CArchive& ar, const CRuntimeClass* expected = nullptr) {
  std::unique_ptr<CObject> object = ar.ReadObject(expected);
  if (!object) return nullptr;
  T* typed = dynamic_cast<T*>(object.get());
  if (typed == nullptr) ThrowArchiveBadClass();
  object.release();
  return std::unique_ptr<T>(typed);
}

// Reads an array or list into out (appending). The count is bounded by the
// bytes left (an element takes at least its 2-byte tag). Each element is
// appended as soon as it is whole, so a cut archive keeps the elements read
// before the cut; null elements are kept only when keepNull is set.
template <class T>
void ReadObjectArray(CArchive& ar, std::vector<std::unique_ptr<T>>& out, const CRuntimeClass* expected = nullptr,
                     bool keepNull = false) {
  const std::uint32_t count = ar.ReadCount();
  if (count > ar.GetBytesLeft() / 2) ThrowArchiveEndOfFile();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<T> object = ReadObjectAs<T>(ar, expected);
    if (object || keepNull) out.push_back(std::move(object));
  }
}

// --- arrays of elements held by value (the platform's array of a class)

// Writes the count, then each element's own fields in place.
template <class T>
void WriteValueArray(CArchive& ar, std::vector<T>& elements) {
  ar.WriteCount(static_cast<std::uint32_t>(elements.size()));
  for (T& element : elements) element.Serialize(ar);
}

// Reads such an array into out (replacing its contents). The count is
// bounded by the bytes left (an element takes at least minBytes); the
// elements are read one nesting level deeper, each appended as soon as it
// is whole, so a cut archive keeps the elements read before the cut.
template <class T>
void ReadValueArray(CArchive& ar, std::vector<T>& out, size_t minBytes) {
  out.clear();
  const std::uint32_t count = ar.ReadCount();
  if (count > ar.GetBytesLeft() / (minBytes > 0 ? minBytes : 1)) ThrowArchiveEndOfFile();
  CArchive::NestingScope nested(ar);
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    T element;
    element.Serialize(ar);
    out.push_back(std::move(element));
  }
}
