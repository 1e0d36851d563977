// Hand-written archive bytes for tests: pieces of the platform archive form
// (little-endian numbers, raw text bytes, the tag of a new class) joined in
// order, so that a test spells out the bytes a stored archive holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "os/WinTypes.h"

namespace archive_bytes {

using Bytes = std::vector<BYTE>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Word(std::uint16_t w) { return {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)}; }
inline Bytes Long(std::uint32_t v) {
  return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
}
inline Bytes Float(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return Long(bits);
}
// A collection's element count: a word below 0xFFFF, else the word 0xFFFF
// and the count as a 32-bit value.
inline Bytes Count(std::uint32_t n) {
  return n < 0xFFFF ? Word(static_cast<std::uint16_t>(n)) : Cat({Word(0xFFFF), Long(n)});
}
// A text in its short form (below 255 bytes): its length byte, then the bytes.
inline Bytes ShortText(const std::string& s) { return Cat({{static_cast<BYTE>(s.size())}, Text(s)}); }
// A text of 255 bytes or more (below 0xFFFE): 0xFF, its length as a word,
// then the bytes.
inline Bytes WordText(const std::string& s) {
  return Cat({{0xFF}, Word(static_cast<std::uint16_t>(s.size())), Text(s)});
}
// The tag of the first object of a class: 0xFFFF, schema, name length, name.
inline Bytes NewClass(const std::string& name, std::uint16_t schema = 0) {
  return Cat({Word(0xFFFF), Word(schema), Word(static_cast<std::uint16_t>(name.size())), Text(name)});
}

}  // namespace archive_bytes
