/*
 * Implements tagged argument values, typed arrays and a process-wide table of object factories.
 * Each variant factory pairs a type tag with the one payload member that belongs to it, and
 * ArrayOf reads array payloads back by checking that tag. Clients get an object from
 * CreateDispatchObject and call it through InvokeByName, which turns a name into an id first. The
 * table is guarded by one mutex and keyed by the lower-cased ProgID.
 */
#include "os/Dispatch.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

// Friend of CDispVariant that reaches its private SetType. Make sets the tag alone; the caller
// must fill the matching payload member.
class CDispVariantAccess {
public:
  static CDispVariant Make(VARTYPE vt) {
    CDispVariant v;
    v.SetType(vt);
    return v;
  }
};

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a signed char of 0x80 or above would give.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct FactoryEntry {
  std::string classId;
  DispatchFactory factory;
};

struct Registry {
  std::mutex lock;
  std::map<std::string, FactoryEntry> entries;
};

// Built on first use, so a registration made while other static objects are being initialised
// still finds a constructed table.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

CSafeArray::CSafeArray(VARTYPE elementType, std::int32_t count, std::int32_t lowerBound)
    : m_type(elementType), m_lower(lowerBound) {
  // A negative count gives an empty array. With no elements, UpperBound is one below the lower
  // bound: a lower bound of 1 gives 0.
  const auto n = static_cast<size_t>(std::max<std::int32_t>(count, 0));
  switch (elementType) {
    case VT_I4: m_longs.resize(n); break;
    case VT_R4: m_floats.resize(n); break;
    case VT_BSTR: m_texts.resize(n); break;
    default: m_bytes.resize(n); break;
  }
}

// Must choose the same vector per type as the constructor; types without a case of their own are
// stored as bytes in both.
std::int32_t CSafeArray::Count() const {
  switch (m_type) {
    case VT_I4: return static_cast<std::int32_t>(m_longs.size());
    case VT_R4: return static_cast<std::int32_t>(m_floats.size());
    case VT_BSTR: return static_cast<std::int32_t>(m_texts.size());
    default: return static_cast<std::int32_t>(m_bytes.size());
  }
}

CDispVariant CDispVariant::Long(std::int32_t v) {
  CDispVariant r = CDispVariantAccess::Make(VT_I4);
  r.l = v;
  return r;
}
CDispVariant CDispVariant::Short(std::int16_t v) {
  CDispVariant r = CDispVariantAccess::Make(VT_I2);
  r.i2 = v;
  return r;
}
CDispVariant CDispVariant::Float(float v) {
  CDispVariant r = CDispVariantAccess::Make(VT_R4);
  r.f = v;
  return r;
}
CDispVariant CDispVariant::Double(double v) {
  CDispVariant r = CDispVariantAccess::Make(VT_R8);
  r.d = v;
  return r;
}
CDispVariant CDispVariant::Date(double v) {
  CDispVariant r = CDispVariantAccess::Make(VT_DATE);
  r.d = v;
  return r;
}
CDispVariant CDispVariant::Text(const CString& v) {
  CDispVariant r = CDispVariantAccess::Make(VT_BSTR);
  r.text = v;
  return r;
}
CDispVariant CDispVariant::Dispatch(std::shared_ptr<IDispatchObject> v) {
  CDispVariant r = CDispVariantAccess::Make(VT_DISPATCH);
  r.dispatch = std::move(v);
  return r;
}
CDispVariant CDispVariant::Array(std::shared_ptr<CSafeArray> v) {
  // The tag combines the array flag with the element type: for VT_I4, which is 3, 0x2000 | 3 gives
  // 0x2003. A null array adds no element type.
  CDispVariant r = CDispVariantAccess::Make(static_cast<VARTYPE>(VT_ARRAY | (v ? v->ElementType() : VT_EMPTY)));
  r.array = std::move(v);
  return r;
}
CDispVariant CDispVariant::RefLong(std::int32_t* p) {
  CDispVariant r = CDispVariantAccess::Make(VT_BYREF | VT_I4);
  r.pl = p;
  return r;
}
CDispVariant CDispVariant::RefShort(std::int16_t* p) {
  CDispVariant r = CDispVariantAccess::Make(VT_BYREF | VT_I2);
  r.pi2 = p;
  return r;
}
CDispVariant CDispVariant::RefFloat(float* p) {
  CDispVariant r = CDispVariantAccess::Make(VT_BYREF | VT_R4);
  r.pf = p;
  return r;
}
CDispVariant CDispVariant::RefDouble(double* p) {
  CDispVariant r = CDispVariantAccess::Make(VT_BYREF | VT_R8);
  r.pd = p;
  return r;
}
CDispVariant CDispVariant::RefText(CString* p) {
  CDispVariant r = CDispVariantAccess::Make(VT_BYREF | VT_BSTR);
  r.ptext = p;
  return r;
}
CDispVariant CDispVariant::RefVariant(CDispVariant* p) {
  CDispVariant r = CDispVariantAccess::Make(VT_BYREF | VT_VARIANT);
  r.pvar = p;
  return r;
}
CDispVariant CDispVariant::RefArray(std::shared_ptr<CSafeArray>* p) {
  // The element type is read once, now. If the callee later stores an array of another type
  // through the pointer, the tag no longer matches and ArrayOf returns null.
  const VARTYPE element = p && *p ? (*p)->ElementType() : VT_EMPTY;
  CDispVariant r = CDispVariantAccess::Make(static_cast<VARTYPE>(VT_ARRAY | VT_BYREF | element));
  r.parray = p;
  return r;
}

// Both the tag and the array's own element type must agree. The pointer returned is borrowed: the
// shared_ptr in the variant, or the one it refers to, keeps the array alive.
CSafeArray* CDispVariant::ArrayOf(VARTYPE element) const {
  if (m_vt == static_cast<VARTYPE>(VT_ARRAY | element)) return array && array->ElementType() == element ? array.get() : nullptr;
  if (m_vt == static_cast<VARTYPE>(VT_ARRAY | VT_BYREF | element))
    return parray && *parray && (*parray)->ElementType() == element ? parray->get() : nullptr;
  return nullptr;
}

HRESULT InvokeByName(IDispatchObject& object, const char* name, std::uint16_t flags, std::vector<CDispVariant>& args,
                     CDispVariant* result) {
  DISPID id = 0;
  const HRESULT hr = object.GetIDsOfNames(name, id);
  if (hr != S_OK) return hr;
  return object.Invoke(id, flags, args, result);
}

bool RegisterClassFactory(const std::string& progId, const std::string& classId, DispatchFactory factory) {
  if (progId.empty() || !factory) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  // Registering a ProgID again, in whatever case, replaces the earlier entry.
  r.entries[Lower(progId)] = FactoryEntry{classId, std::move(factory)};
  return true;
}

void RevokeClassFactory(const std::string& progId) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  r.entries.erase(Lower(progId));
}

HRESULT CreateDispatchObject(const std::string& progId, std::shared_ptr<IDispatchObject>& out) {
  DispatchFactory factory;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.entries.find(Lower(progId));
    if (it == r.entries.end()) return REGDB_E_CLASSNOTREG;
    // The factory is copied so that it can run after the lock is released. A factory that uses the
    // registry itself would otherwise lock the same non-recursive mutex twice, and a concurrent
    // revoke could destroy it mid-call.
    factory = it->second.factory;
  }
  out = factory();
  return out ? S_OK : REGDB_E_CLASSNOTREG;
}

std::string ClassIdOfProgId(const std::string& progId) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.entries.find(Lower(progId));
  return it == r.entries.end() ? std::string() : it->second.classId;
}
