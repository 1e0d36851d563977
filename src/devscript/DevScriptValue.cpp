/*
 * Sizes, copies and dereferences script variable cells. Resolve follows m_pRef to the cell that
 * holds the data, while InitStorage and Copy work on the very cell they are called on, so a caller
 * with a reference resolves it first.
 */
#include "devscript/DevScriptValue.h"

namespace {
// References are bound once per nesting level; no real chain comes near this.
constexpr int kMaxChain = 1024;
}  // namespace

int CDevScriptValue::InitStorage() {
  if (m_nBound < 0 || m_nBound > DSV_MAX_BOUND || m_nType < 1 || m_nType > 17) return 0;
  const auto n = static_cast<std::size_t>(m_nBound);
  switch (m_nType) {
    case DSV_INT_ARRAY: m_arrInts.resize(n); break;
    case DSV_FLOAT_ARRAY: m_arrFloats.resize(n); break;
    case DSV_BYTE_ARRAY: m_arrBytes.SetSize(m_nBound); break;
    case DSV_STRING_ARRAY: m_arrStrings.SetSize(m_nBound); break;
    // Scalar types have no array to size, so for them a bound in range simply succeeds.
    default: break;
  }
  return 1;
}

void CDevScriptValue::Copy(const CDevScriptValue& other) {
  m_nType = other.m_nType;
  m_nValue = other.m_nValue;
  m_fValue = other.m_fValue;
  m_byValue = other.m_byValue;
  m_strValue = other.m_strValue;
  m_arrStrings = other.m_arrStrings;
  m_arrInts = other.m_arrInts;
  m_arrFloats = other.m_arrFloats;
  m_arrBytes.Copy(other.m_arrBytes);
  m_nBound = other.m_nBound;
}

CDevScriptValue* CDevScriptValue::Resolve() {
  CDevScriptValue* cell = this;
  for (int i = 0; i < kMaxChain && cell->m_pRef != nullptr; ++i) cell = cell->m_pRef;
  return cell;
}
