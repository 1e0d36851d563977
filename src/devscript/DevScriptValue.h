// The variable cell of device procedures (locals, arguments and device
// globals) and the compiled procedure record with its parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

// Cell types.
constexpr std::int32_t DSV_INT = 1;
constexpr std::int32_t DSV_FLOAT = 2;
constexpr std::int32_t DSV_STRING = 3;
constexpr std::int32_t DSV_INT_ARRAY = 13;
constexpr std::int32_t DSV_FLOAT_ARRAY = 14;
constexpr std::int32_t DSV_BYTE_ARRAY = 15;
constexpr std::int32_t DSV_STRING_ARRAY = 16;
constexpr std::int32_t DSV_BYTE = 17;

// The largest array bound a cell takes.
constexpr std::int32_t DSV_MAX_BOUND = 65535;

// VARTYPE words of parameters and return values.
constexpr std::uint16_t DS_VT_I4 = 3;
constexpr std::uint16_t DS_VT_R4 = 4;
constexpr std::uint16_t DS_VT_BSTR = 8;
constexpr std::uint16_t DS_VT_I1 = 16;
constexpr std::uint16_t DS_VT_VOID = 24;

inline bool IsDevScriptArrayType(std::int32_t type) { return type >= DSV_INT_ARRAY && type <= DSV_STRING_ARRAY; }

class CDevScriptValue {
public:
  CDevScriptValue() = default;
  explicit CDevScriptValue(std::int32_t type) : m_nType(type) {}
  // Copies every field but the reference.
  CDevScriptValue(const CDevScriptValue& other) { Copy(other); }
  CDevScriptValue& operator=(const CDevScriptValue& other) {
    if (this != &other) Copy(other);
    return *this;
  }

  // Sizes the array of the type's kind to the bound: 1, or 0 (nothing
  // changed) for a bound outside 0..65535 or a type outside 1..17.
  int InitStorage();
  void Copy(const CDevScriptValue& other);
  // The cell meant when this one is used: the end of the reference chain.
  // A chain longer than any a run builds (a cycle) ends at the cell reached.
  CDevScriptValue* Resolve();

  std::int32_t m_nType = 0;
  std::int32_t m_nValue = 0;
  float m_fValue = 0.0f;
  std::uint8_t m_byValue = 0;
  CString m_strValue;
  CStringArray m_arrStrings;
  std::vector<std::int32_t> m_arrInts;
  std::vector<float> m_arrFloats;
  CByteArray m_arrBytes;
  std::int32_t m_nBound = 0;
  CDevScriptValue* m_pRef = nullptr;  // not owned
};

struct CDevScriptParam {
  CString m_strName;
  CString m_strText;
  std::uint16_t m_nVarType = DS_VT_I4;
  std::int32_t m_bByRef = 0;
};

struct CDevScriptProc {
  CString m_strName;
  CString m_strText;
  std::vector<CDevScriptParam> m_params;
  std::uint16_t m_nReturnType = DS_VT_VOID;
  CByteArray m_code;
};
