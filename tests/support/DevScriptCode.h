// The word assembler of the device-script tests: a procedure's local table
// and its instruction words written by the engine's mnemonics, with inline
// texts, reference blocks of procedure and method calls, and jump labels.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "devscript/DevScriptOpCodes.h"
#include "os/Collections.h"

// A local's declaration: its type and, for the array types 13-16, its bound.
struct DsLocal {
  std::uint32_t type;
  std::uint32_t bound = 0;
};

class DsCode {
public:
  // The local table: the count, a type word (and bound) per local, then the
  // word the engine skips.
  static DsCode Procedure(std::initializer_list<DsLocal> locals = {}) {
    DsCode c;
    c.Word(static_cast<std::uint32_t>(locals.size()));
    for (const DsLocal& l : locals) {
      c.Word(l.type);
      if (l.type >= 13 && l.type <= 16) c.Word(l.bound);
    }
    return c.Word(0);
  }

  DsCode& Word(std::uint32_t w) {
    for (int i = 0; i < 4; ++i) m_bytes.Add(static_cast<BYTE>(w >> (8 * i)));
    return *this;
  }
  DsCode& Int(std::int32_t v) { return Word(static_cast<std::uint32_t>(v)); }
  DsCode& Float(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return Word(b);
  }
  DsCode& Byte(BYTE b) {
    m_bytes.Add(b);
    return *this;
  }

  // An instruction by mnemonic with its operand words.
  DsCode& I(const char* mnemonic, std::initializer_list<std::uint32_t> operands = {}) {
    const DevScriptOpInfo* op = FindDevScriptOp(mnemonic);
    if (!op) throw std::invalid_argument(std::string("no opcode ") + mnemonic);
    Word(DevScriptOpWord(op->number));
    for (std::uint32_t w : operands) Word(w);
    return *this;
  }
  DsCode& I(const char* mnemonic, std::int32_t k) { return I(mnemonic, {static_cast<std::uint32_t>(k)}); }
  DsCode& LDCF(float f) {
    I("LDCF");
    return Float(f);
  }
  DsCode& LDCI(std::int32_t v) { return I("LDCI", v); }
  DsCode& LDCINT(std::int32_t v) { return I("LDCINT", v); }
  // An instruction word of any number, valid or not.
  DsCode& Op(std::uint32_t n) { return Word(DevScriptOpWord(n)); }
  // APPSTR with its inline text (terminator, padding to the word).
  DsCode& APPSTR(const std::string& s) {
    I("APPSTR");
    for (char ch : s) m_bytes.Add(static_cast<BYTE>(ch));
    m_bytes.Add(0);
    while (m_bytes.GetSize() % 4) m_bytes.Add(0xCC);
    return *this;
  }
  // A text pushed in text mode: MODES, APPSTR.
  DsCode& Text(const std::string& s) { return I("MODES").APPSTR(s); }
  DsCode& CALLB(std::uint32_t n) { return I("CALLB", {DEVSCRIPT_BUILTIN_BASE + n}); }
  // CALLREF with a reference block: `extra` unused bytes, then the trailer
  // {kind, id, index}.
  DsCode& CALLREF(std::uint32_t kind, std::uint32_t index, std::uint32_t extra = 0, std::uint32_t id = 0) {
    I("CALLREF", {extra + 12});
    for (std::uint32_t i = 0; i < extra; ++i) m_bytes.Add(0);
    return Word(kind).Word(id).Word(index);
  }
  // The wait-until: condition and time-out as floats, then the call and the
  // length word of the embedded expression (with that many bytes).
  DsCode& WaitUntil(float condition, float timeout, std::uint32_t exprBytes = 0) {
    LDCF(condition).LDCF(timeout).I("CALLB", {DEVSCRIPT_WAIT_UNTIL}).Word(exprBytes);
    for (std::uint32_t i = 0; i < exprBytes; ++i) m_bytes.Add(0);
    return *this;
  }
  DsCode& END() { return I("END"); }

  // Labels: the word index of the next word; jumps to a label; forward jumps
  // patched when their target is reached.
  std::uint32_t Here() const { return static_cast<std::uint32_t>(m_bytes.GetSize() / 4); }
  DsCode& JumpTo(const char* mnemonic, std::uint32_t label) {
    const std::uint32_t operandAt = Here() + 1;
    return I(mnemonic, static_cast<std::int32_t>(label) - static_cast<std::int32_t>(operandAt));
  }
  std::uint32_t JumpForward(const char* mnemonic) {
    I(mnemonic, 0);
    return Here() - 1;
  }
  DsCode& Patch(std::uint32_t operandAt) {
    const auto k = static_cast<std::uint32_t>(static_cast<std::int32_t>(Here()) - static_cast<std::int32_t>(operandAt));
    for (int i = 0; i < 4; ++i) m_bytes[static_cast<int>(operandAt * 4) + i] = static_cast<BYTE>(k >> (8 * i));
    return *this;
  }

  const CByteArray& Bytes() const { return m_bytes; }
  CByteArray& Bytes() { return m_bytes; }

private:
  CByteArray m_bytes;
};
