// CScriptValue: the operand cell of a run's stack and the argument cell of
// the built-in functions: a type and a 32-bit value.
//
// Types: 0 empty, 1 integer (the int32), 2 float (the bits of an IEEE single),
// 3 string (a text object), 11 object path (a byte array owned by the stack's
// path pool), 17 byte (the device-script engine's: the byte in the low 8 bits
// of the value, the other bits 0). A cell frees nothing; who owns its text or path is told in
// ScriptStack.h and ScriptTemps.h.
//
// The text pointer does not fit in the 32-bit value on a 64-bit build, so a
// cell carries it beside the value; the value of a string cell holds the
// pointer's low 32 bits (what a raw integer pop of such a cell yields).
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

class CString;

constexpr std::int32_t SCRIPT_VT_EMPTY = 0;
constexpr std::int32_t SCRIPT_VT_INT = 1;
constexpr std::int32_t SCRIPT_VT_FLOAT = 2;
constexpr std::int32_t SCRIPT_VT_STRING = 3;
constexpr std::int32_t SCRIPT_VT_PATH = 11;
constexpr std::int32_t SCRIPT_VT_BYTE = 17;

inline std::uint32_t FloatToBits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float BitsToFloat(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Truncation toward zero as the processor's conversion does it: a value that
// has no 32-bit integer (out of range, NaN) gives -2147483648.
inline std::int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

class CScriptValue {
public:
  CScriptValue() = default;
  CScriptValue(std::int32_t type, std::uint32_t value) : m_type(type), m_value(value) {}

  static CScriptValue Int(std::int32_t v) { return CScriptValue(SCRIPT_VT_INT, static_cast<std::uint32_t>(v)); }
  static CScriptValue Float(float f) { return CScriptValue(SCRIPT_VT_FLOAT, FloatToBits(f)); }
  static CScriptValue Byte(std::uint8_t b) { return CScriptValue(SCRIPT_VT_BYTE, b); }
  static CScriptValue String(CString* text) {
    CScriptValue c(SCRIPT_VT_STRING, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(text)));
    c.m_aux.text = text;
    return c;
  }
  // An object-path cell naming slot `slot` of generation `generation` of a
  // stack's path pool.
  static CScriptValue Path(std::uint32_t slot, std::uint32_t generation) {
    CScriptValue c(SCRIPT_VT_PATH, slot);
    c.m_aux.generation = generation;
    return c;
  }

  bool IsType(std::int32_t type) const { return m_type == type; }
  std::int32_t GetType() const { return m_type; }
  std::uint32_t* GetValuePtr() { return &m_value; }

  std::uint32_t Raw() const { return m_value; }
  std::int32_t AsInt() const { return static_cast<std::int32_t>(m_value); }
  // The float of a float cell, 0.0 for any other cell.
  float AsFloat() const { return m_type == SCRIPT_VT_FLOAT ? BitsToFloat(m_value) : 0.0f; }
  // The byte of a byte cell, 0 for any other cell.
  std::uint8_t AsByte() const { return m_type == SCRIPT_VT_BYTE ? static_cast<std::uint8_t>(m_value) : 0; }
  // The text of a string cell, none for any other cell.
  CString* AsString() const { return m_type == SCRIPT_VT_STRING ? m_aux.text : nullptr; }
  std::uint32_t PathGeneration() const { return m_type == SCRIPT_VT_PATH ? m_aux.generation : 0; }

private:
  std::int32_t m_type = SCRIPT_VT_EMPTY;
  std::uint32_t m_value = 0;
  union {
    CString* text;
    std::uint32_t generation;
  } m_aux{nullptr};
};
