/*
 * Checks late-bound calls against a member table and unpacks their loosely typed arguments.
 * Unusable arguments become null, 0 or empty text instead of errors, so callers must allow for
 * those values.
 */
#include "ports/DispatchArgs.h"

// Letter case is ignored, and id is left alone when no name matches.
HRESULT FindDispMember(const DispMember* table, int count, const char* name, DISPID& id) {
  if (name == nullptr) return DISP_E_UNKNOWNNAME;
  for (int i = 0; i < count; ++i) {
    if (CString(table[i].name).CompareNoCase(name) == 0) {
      id = i + 1;
      return S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT CheckDispCall(const DispMember* table, int count, DISPID id, std::uint16_t flags, size_t argc) {
  // The range test also protects the table access below.
  if (id < 1 || id > count || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  if (static_cast<int>(argc) != table[id - 1].params) return DISP_E_BADPARAMCOUNT;
  return S_OK;
}

// Unwraps references to variants until it reaches the array, which stays owned by the argument.
CSafeArray* ByteArrayRef(const CDispVariant& v) {
  if (v.GetType() == (VT_BYREF | VT_VARIANT) && v.pvar != nullptr) return ByteArrayRef(*v.pvar);
  if (v.GetType() != (VT_BYREF | VT_ARRAY | VT_UI1) || v.parray == nullptr || !*v.parray) return nullptr;
  CSafeArray* array = v.parray->get();
  return array->ElementType() == VT_UI1 ? array : nullptr;
}

std::int32_t ArgInt(const CDispVariant& v) {
  switch (v.GetType()) {
    case VT_I4: return v.l;
    case VT_I2: return v.i2;
    // Fractions are cut toward zero: 2.9 gives 2.
    case VT_R4: return static_cast<std::int32_t>(v.f);
    case VT_R8: return static_cast<std::int32_t>(v.d);
    case VT_BYREF | VT_I4: return v.pl != nullptr ? *v.pl : 0;
    case VT_BYREF | VT_VARIANT: return v.pvar != nullptr ? ArgInt(*v.pvar) : 0;
    default: return 0;
  }
}

CString ArgText(const CDispVariant& v) {
  if (v.GetType() == VT_BSTR) return v.text;
  if (v.GetType() == (VT_BYREF | VT_BSTR) && v.ptext != nullptr) return *v.ptext;
  if (v.GetType() == (VT_BYREF | VT_VARIANT) && v.pvar != nullptr) return ArgText(*v.pvar);
  return CString();
}
