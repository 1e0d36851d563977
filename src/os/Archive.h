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
//
// A loading archive throws CArchiveException on every read past the end
// (endOfFile), a bad object or class index (badIndex) or a malformed class
// record (badClass); what was read before stays with the caller. Counts are
// returned as read: the caller bounds them against GetBytesLeft before it
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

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
};
