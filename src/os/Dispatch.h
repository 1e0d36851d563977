// The automation boundary: a dispatch interface (member names to ids, invoke
// by id), the tagged argument value it passes (with texts, arrays and
// references), an array stand-in, and the in-process registry of class
// factories by ProgID through which clients create automation objects.
//
// Arguments are passed in the order of the member's parameter list (first
// parameter first). Texts are GBK bytes, as everywhere in the runtime.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/Variant.h"

// VT_I2, VT_VARIANT, VT_UI1 and VT_BYREF are the value's own (os/Variant.h).
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ARRAY = 0x2000;

using DISPID = std::int32_t;
using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;

// A one-dimensional array of one element type (VT_I4, VT_R4, VT_BSTR or
// VT_UI1) with its lower bound.
class CSafeArray {
public:
  CSafeArray(VARTYPE elementType, std::int32_t count, std::int32_t lowerBound = 0);

  VARTYPE ElementType() const { return m_type; }
  std::int32_t LowerBound() const { return m_lower; }
  std::int32_t UpperBound() const { return m_lower + Count() - 1; }
  std::int32_t Count() const;

  // Elements by offset from the lower bound (0 .. Count() - 1).
  std::int32_t* Longs() { return m_longs.data(); }
  float* Floats() { return m_floats.data(); }
  CString* Texts() { return m_texts.data(); }
  std::uint8_t* Bytes() { return m_bytes.data(); }

private:
  VARTYPE m_type;
  std::int32_t m_lower;
  std::vector<std::int32_t> m_longs;
  std::vector<float> m_floats;
  std::vector<CString> m_texts;
  std::vector<std::uint8_t> m_bytes;
};

class IDispatchObject;

// An argument or result of a dispatch call. By-reference kinds point at the
// caller's storage, which must outlive the call.
class CDispVariant {
public:
  CDispVariant() = default;
  static CDispVariant Long(std::int32_t v);
  static CDispVariant Short(std::int16_t v);
  static CDispVariant Float(float v);
  static CDispVariant Double(double v);
  static CDispVariant Date(double v);
  static CDispVariant Text(const CString& v);
  static CDispVariant Dispatch(std::shared_ptr<IDispatchObject> v);
  static CDispVariant Array(std::shared_ptr<CSafeArray> v);
  static CDispVariant RefLong(std::int32_t* p);
  static CDispVariant RefShort(std::int16_t* p);
  static CDispVariant RefFloat(float* p);
  static CDispVariant RefDouble(double* p);
  static CDispVariant RefText(CString* p);
  static CDispVariant RefVariant(CDispVariant* p);
  // VT_ARRAY | VT_BYREF | element type.
  static CDispVariant RefArray(std::shared_ptr<CSafeArray>* p);

  VARTYPE GetType() const { return m_vt; }
  bool IsEmpty() const { return m_vt == VT_EMPTY; }
  void Clear() { *this = CDispVariant(); }

  std::int32_t l = 0;
  std::int16_t i2 = 0;
  float f = 0.0f;
  double d = 0.0;
  CString text;
  std::shared_ptr<IDispatchObject> dispatch;
  std::shared_ptr<CSafeArray> array;

  std::int32_t* pl = nullptr;
  std::int16_t* pi2 = nullptr;
  float* pf = nullptr;
  double* pd = nullptr;
  CString* ptext = nullptr;
  CDispVariant* pvar = nullptr;
  std::shared_ptr<CSafeArray>* parray = nullptr;

  // The array an array argument carries (by value or by reference) when its
  // element type is `element`; null otherwise.
  CSafeArray* ArrayOf(VARTYPE element) const;

private:
  VARTYPE m_vt = VT_EMPTY;
  friend class CDispVariantAccess;
  void SetType(VARTYPE vt) { m_vt = vt; }
};

class IDispatchObject {
public:
  virtual ~IDispatchObject() = default;
  // The id of a member (compared ignoring case); DISP_E_UNKNOWNNAME.
  virtual HRESULT GetIDsOfNames(const char* name, DISPID& id) = 0;
  // Calls a method or gets or puts a property (a put passes the new value as
  // the last argument). Results in `result` when it is not null.
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args,
                         CDispVariant* result) = 0;
};

// Calls a member by name: the id, then the call.
HRESULT InvokeByName(IDispatchObject& object, const char* name, std::uint16_t flags,
                     std::vector<CDispVariant>& args, CDispVariant* result);

// The registry of class factories: one entry per ProgID (compared ignoring
// case) with its class id text. Every creation makes a new object.
using DispatchFactory = std::function<std::shared_ptr<IDispatchObject>()>;
bool RegisterClassFactory(const std::string& progId, const std::string& classId, DispatchFactory factory);
void RevokeClassFactory(const std::string& progId);
// REGDB_E_CLASSNOTREG for an unknown ProgID.
HRESULT CreateDispatchObject(const std::string& progId, std::shared_ptr<IDispatchObject>& out);
// The class id registered for the ProgID, or "".
std::string ClassIdOfProgId(const std::string& progId);
