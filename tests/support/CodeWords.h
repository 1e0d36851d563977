// The code-word assembler of the tests: compiled script words written one
// by one (opcodes, operands, inline texts and blocks), and the three block
// shapes the engine takes (float and string expressions, statement blocks).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/Collections.h"
#include "script/CodeBlock.h"
#include "script/OpCodes.h"

// Assembles code words. Op(n) writes 0xFF000001 + n.
class Code {
public:
  Code& Word(std::uint32_t w) {
    for (int i = 0; i < 4; ++i) m_bytes.Add(static_cast<BYTE>(w >> (8 * i)));
    return *this;
  }
  Code& Op(std::uint32_t n) { return Word(ScriptOpWord(n)); }
  Code& Int(std::int32_t v) { return Word(static_cast<std::uint32_t>(v)); }
  Code& Float(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return Word(b);
  }
  // Inline text: the bytes, a zero, padding to the word boundary.
  Code& Text(const std::string& s) {
    for (char c : s) m_bytes.Add(static_cast<BYTE>(c));
    m_bytes.Add(0);
    while (m_bytes.GetSize() % 4) m_bytes.Add(0xCC);
    return *this;
  }
  // A byte block: the count, then the bytes padded to the word boundary.
  Code& Block(const std::vector<BYTE>& bytes) {
    Int(static_cast<std::int32_t>(bytes.size()));
    for (BYTE b : bytes) m_bytes.Add(b);
    while (m_bytes.GetSize() % 4) m_bytes.Add(0);
    return *this;
  }
  Code& Append(const Code& other) {
    m_bytes.Append(other.m_bytes.GetData(), other.m_bytes.GetSize());
    return *this;
  }

  // Common sequences.
  Code& PushConst(std::int32_t v) { return Op(OP_PushIntAsMode).Int(v); }
  Code& PushF(float f) { return Op(OP_PushFloatAsMode).Float(f); }
  Code& PushI(std::int32_t v) { return Op(OP_PushInt).Int(v); }
  Code& ReadInt(std::int32_t id, std::int32_t field = 0) { return Op(OP_GetIntObject).Int(id).Int(field); }
  Code& ReadFloat(std::int32_t id, std::int32_t field = 0) { return Op(OP_GetFloatObject).Int(id).Int(field); }
  Code& StoreInt(std::int32_t id, std::int32_t field = 0) { return Op(OP_SetIntObject).Int(id).Int(field); }
  Code& StoreFloat(std::int32_t id, std::int32_t field = 0) { return Op(OP_SetFloatObject).Int(id).Int(field); }
  Code& StoreString(std::int32_t id) { return Op(OP_SetStringObject).Int(id).Int(0); }
  Code& NewString() { return Op(OP_ModeString); }
  Code& Call(std::uint32_t n) { return Op(OP_CallBuiltin).Word(SCRIPT_BUILTIN_BASE + n); }
  Code& End() { return Op(OP_End); }

  int WordCount() const { return m_bytes.GetSize() / 4; }
  const CByteArray& Bytes() const { return m_bytes; }
  CByteArray& Bytes() { return m_bytes; }

private:
  CByteArray m_bytes;
};

// A float expression: the mark, the body, the end word.
inline CByteArray FloatExpr(const Code& body) {
  Code c;
  c.Word(SCRIPT_FLOAT_MARK).Append(body).End();
  return c.Bytes();
}

// A string expression: the mark (which makes the string), the body, the end.
inline CByteArray StringExpr(const Code& body) {
  Code c;
  c.Word(SCRIPT_STRING_MARK).Append(body).End();
  return c.Bytes();
}

// A statement block: a header word, the body, the end word.
inline CByteArray Statements(const Code& body) {
  Code c;
  c.Word(0x12345678).Append(body).End();
  return c.Bytes();
}
