// Compiled code. A block is an array of bytes read as consecutive
// little-endian 32-bit words; CCodeBlock keeps it, CCodeView reads it with
// every access checked against the block's end.
#pragma once

#include <cstdint>

#include "os/Collections.h"

class CByteStream;

// Code words with a fixed meaning.
constexpr std::uint32_t SCRIPT_OPCODE_BASE = 0xFF000001u;  // opcode n is this + n
constexpr std::uint32_t SCRIPT_END_WORD = 0xFF000036u;     // opcode 53
constexpr std::uint32_t SCRIPT_FLOAT_MARK = 0xFF000010u;   // opcode 15
constexpr std::uint32_t SCRIPT_STRING_MARK = 0xFF000011u;  // opcode 16
constexpr std::uint32_t SCRIPT_BUILTIN_BASE = 0xF0000000u; // built-in n is this + n
constexpr std::uint32_t SCRIPT_WAIT_UNTIL_WORD = 0xF000003Au;

class CCodeBlock {
public:
  CCodeBlock() = default;
  virtual ~CCodeBlock() = default;
  CCodeBlock(const CCodeBlock&) = default;
  CCodeBlock& operator=(const CCodeBlock&) = default;

  CByteArray& GetCode() { return m_code; }
  const CByteArray& GetCode() const { return m_code; }
  bool IsEmpty() const { return m_code.IsEmpty(); }

  // The byte array's archive form: the element count (a 16-bit word, or
  // 0xFFFF and a 32-bit count from 0xFFFF on), then the bytes.
  bool Store(CByteStream& stream) const;
  // Reads the archive form. A truncated or impossible count fails and leaves
  // the block as it was.
  bool Load(CByteStream& stream);

private:
  CByteArray m_code;
};

// A read-only view of a block's words. Reads outside the block fail.
class CCodeView {
public:
  CCodeView() = default;
  CCodeView(const BYTE* bytes, std::uint32_t byteCount)
      : m_bytes(bytes), m_words(bytes ? byteCount / 4 : 0) {}
  explicit CCodeView(const CByteArray& code)
      : CCodeView(code.GetData(), static_cast<std::uint32_t>(code.GetSize())) {}

  std::uint32_t WordCount() const { return m_words; }
  // Bytes from the start of word `index` to the end of the block.
  std::uint32_t BytesFrom(std::uint32_t index) const {
    return index < m_words ? (m_words - index) * 4 : 0;
  }
  // The word at `index`, which the caller has checked to be below WordCount.
  std::uint32_t WordAt(std::uint32_t index) const {
    const BYTE* p = m_bytes + static_cast<std::size_t>(index) * 4;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  bool Read(std::uint32_t& pc, std::uint32_t& word) const {
    if (pc >= m_words) return false;
    word = WordAt(pc++);
    return true;
  }
  const BYTE* BytesAt(std::uint32_t index) const { return m_bytes + static_cast<std::size_t>(index) * 4; }

private:
  const BYTE* m_bytes = nullptr;
  std::uint32_t m_words = 0;
};
