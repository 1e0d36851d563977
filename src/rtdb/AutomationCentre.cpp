/*
 * Answers OLE automation calls with the data of an IAutomationSource. A client turns a member name
 * into an id with GetIDsOfNames and passes it to Invoke; both use the same member table, whose
 * entries are small adapter functions. An adapter converts the variant arguments, calls the source
 * or a method of CAutomationCentre and puts the answer into the result variant. The outcome of an
 * operation travels as a number in that result, while the HRESULT reports a call that does not
 * fit, such as too few arguments. The property fields belong to the source and are reached under
 * their own lock.
 */
#include "rtdb/AutomationCentre.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "os/OleDateTime.h"
#include "os/Time.h"
#include "rtdb/AutomationSource.h"
#include "rtdb/ValueText.h"

namespace {

using Args = std::vector<CDispVariant>;
using Member = HRESULT (*)(CAutomationCentre&, std::uint16_t, Args&, CDispVariant*);

constexpr std::int32_t kVexoVer = 120;
// Length of the stamp at the front of an event text. SetValueFromID wants a text longer than this,
// so 17 is the shortest length it passes on.
constexpr int kEventStampLength = 16;

// Compares byte by byte up to the first terminator of either text; the last test is true only when
// both ended together, so "WinVe" does not match "WinVer". The casts to unsigned char are needed
// because tolower is undefined for negative values, which a plain char above 0x7F can give.
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The argument's text: a BSTR, by value or by reference.
CString Text(const Args& args, size_t i) {
  // A missing argument, like one of another kind, reads as an empty text instead of failing the
  // call. Adapters that must tell the two apart check the argument count themselves.
  if (i >= args.size()) return CString();
  const CDispVariant& v = args[i];
  if (v.GetType() == VT_BSTR) return v.text;
  if (v.GetType() == (VT_BYREF | VT_BSTR) && v.ptext) return *v.ptext;
  return CString();
}

// A numeric argument: false for any other kind.
bool Number(const CDispVariant& in, double& out) {
  // Looks through one level of variant reference. With a null pvar the outer variant itself goes
  // into the switch, matches no case and gives false.
  const CDispVariant& v = in.GetType() == (VT_BYREF | VT_VARIANT) && in.pvar ? *in.pvar : in;
  switch (v.GetType()) {
    case VT_I2: out = v.i2; return true;
    case VT_I4: out = v.l; return true;
    case VT_R4: out = v.f; return true;
    case VT_R8: out = v.d; return true;
    case VT_BYREF | VT_I2: if (!v.pi2) return false; out = *v.pi2; return true;
    case VT_BYREF | VT_I4: if (!v.pl) return false; out = *v.pl; return true;
    case VT_BYREF | VT_R4: if (!v.pf) return false; out = *v.pf; return true;
    case VT_BYREF | VT_R8: if (!v.pd) return false; out = *v.pd; return true;
    default: return false;
  }
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The range is tested before the cast because
// converting a double outside 32 bits is undefined; such a value, a NaN (it fails both
// comparisons), a missing argument and a non-numeric one all give 0.
std::int32_t Long(const Args& args, size_t i) {
  double d = 0.0;
  if (i >= args.size() || !Number(args[i], d)) return 0;
  const double t = std::trunc(d);
  return t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<std::int32_t>(t) : 0;
}

// Gives 0.0 for a missing or non-numeric argument, so the caller cannot tell that from a real
// zero.
float Float(const Args& args, size_t i) {
  double d = 0.0;
  if (i >= args.size() || !Number(args[i], d)) return 0.0f;
  return static_cast<float>(d);
}

// A client may pass no result variant; the answer is then dropped and the call still succeeds,
// since the operation has already run.
HRESULT PutLong(CDispVariant* result, std::int32_t v) {
  if (result) *result = CDispVariant::Long(v);
  return S_OK;
}
HRESULT PutFloat(CDispVariant* result, float v) {
  if (result) *result = CDispVariant::Float(v);
  return S_OK;
}
HRESULT PutText(CDispVariant* result, const CString& v) {
  if (result) *result = CDispVariant::Text(v);
  return S_OK;
}

// Tests the single bit, so other flags set beside it do not change the answer.
bool IsPut(std::uint16_t flags) { return (flags & DISPATCH_PROPERTYPUT) != 0; }

// An output argument: a value of `kind` by reference, or a variant by
// reference that receives the value in that kind.
bool IsOut(const Args& args, size_t i, VARTYPE kind) {
  // The pointer checks here are what lets the SetOut functions dereference without checks of their
  // own.
  if (i >= args.size()) return false;
  const CDispVariant& v = args[i];
  // Fits whatever kind is asked for, because the setter replaces the whole variant and its kind
  // with it.
  if (v.GetType() == (VT_BYREF | VT_VARIANT)) return v.pvar != nullptr;
  if (v.GetType() != (VT_BYREF | kind)) return false;
  // Only these three kinds can be outputs. A new one needs a case here and a SetOut function,
  // otherwise CheckOuts refuses it as a type mismatch.
  switch (kind) {
    case VT_I4: return v.pl != nullptr;
    case VT_R4: return v.pf != nullptr;
    case VT_BSTR: return v.ptext != nullptr;
    default: return false;
  }
}

// The output kinds of a member, checked before it runs: nothing is done
// when one of them does not fit.
HRESULT CheckOuts(const Args& args, std::initializer_list<std::pair<size_t, VARTYPE>> outs) {
  // Goes through the outputs in the order listed and stops at the first that does not fit. The
  // count is tested before the kind, so a short call is reported as such and not as a mismatch.
  for (const auto& [index, kind] : outs) {
    if (index >= args.size()) return DISP_E_BADPARAMCOUNT;
    if (!IsOut(args, index, kind)) return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// Call it, like the two setters after it, only for an argument that IsOut accepted for this kind:
// the else branch writes through the typed pointer unchecked.
void SetOutLong(CDispVariant& v, std::int32_t x) {
  if (v.GetType() == (VT_BYREF | VT_VARIANT)) *v.pvar = CDispVariant::Long(x);
  else *v.pl = x;
}
void SetOutFloat(CDispVariant& v, float x) {
  if (v.GetType() == (VT_BYREF | VT_VARIANT)) *v.pvar = CDispVariant::Float(x);
  else *v.pf = x;
}
void SetOutText(CDispVariant& v, const CString& x) {
  if (v.GetType() == (VT_BYREF | VT_VARIANT)) *v.pvar = CDispVariant::Text(x);
  else *v.ptext = x;
}

// A date argument: a DATE, or any number taken as one.
bool DateArg(const Args& args, size_t i, double& out) {
  if (i >= args.size()) return false;
  const CDispVariant& in = args[i];
  // The variant reference is resolved here, before Number would do it, because Number does not
  // know VT_DATE and would refuse a date held inside a variant.
  const CDispVariant& v = in.GetType() == (VT_BYREF | VT_VARIANT) && in.pvar ? *in.pvar : in;
  if (v.GetType() == VT_DATE) {
    out = v.d;
    return true;
  }
  return Number(v, out);
}

// Property helpers: a get answers the value, a put stores the last argument;
// the fields are the data centre's, shared by every automation object.
template <std::int32_t AutomationProperties::*Field>
HRESULT LongProperty(CAutomationCentre& c, std::uint16_t flags, Args& args, CDispVariant* result) {
  AutomationProperties& p = c.Source().Properties();
  // Held over the read as well as the write, since several automation objects can reach the same
  // field at once.
  std::lock_guard<std::mutex> guard(p.lock);
  if (IsPut(flags)) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    p.*Field = Long(args, args.size() - 1);
    return S_OK;
  }
  return PutLong(result, p.*Field);
}

template <CString AutomationProperties::*Field>
HRESULT TextProperty(CAutomationCentre& c, std::uint16_t flags, Args& args, CDispVariant* result) {
  AutomationProperties& p = c.Source().Properties();
  std::lock_guard<std::mutex> guard(p.lock);
  if (IsPut(flags)) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    p.*Field = Text(args, args.size() - 1);
    return S_OK;
  }
  // The return expression is evaluated before the guard is released, so no other caller can
  // replace the text while it is being taken.
  return PutText(result, p.*Field);
}

template <std::shared_ptr<IDispatchObject> AutomationProperties::*Field>
HRESULT DispatchProperty(CAutomationCentre& c, std::uint16_t flags, Args& args, CDispVariant* result) {
  AutomationProperties& p = c.Source().Properties();
  std::lock_guard<std::mutex> guard(p.lock);
  if (IsPut(flags)) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    // Drops the reference to the previous object while the lock is held. If that was the last one,
    // its destructor runs here and must not reach these properties, as std::mutex is not
    // recursive.
    p.*Field = args.back().dispatch;
    return S_OK;
  }
  if (result) *result = CDispVariant::Dispatch(p.*Field);
  return S_OK;
}

// A property whose set is ignored.
template <std::int32_t (*Get)(CAutomationCentre&)>
HRESULT ReadOnly(CAutomationCentre& c, std::uint16_t flags, Args&, CDispVariant* result) {
  if (IsPut(flags)) return S_OK;
  return PutLong(result, Get(c));
}

std::int32_t VexoVer(CAutomationCentre&) { return kVexoVer; }
// Declared ahead, like DataNum, because the member table takes their addresses as template
// arguments while their definitions follow it.
std::int32_t StgyNum(CAutomationCentre& c);
// Stands behind VexoWinNum and VexoDevNum, which therefore read -1 whatever the project holds.
std::int32_t MinusOne(CAutomationCentre&) { return -1; }
std::int32_t DataNum(CAutomationCentre& c);

// A placeholder member: its arguments are taken and a fixed value answered.
template <std::int32_t Value>
HRESULT Fixed(CAutomationCentre&, std::uint16_t, Args&, CDispVariant* result) {
  return PutLong(result, Value);
}

HRESULT EmptyText(CAutomationCentre&, std::uint16_t, Args&, CDispVariant* result) { return PutText(result, CString()); }

// One row of the member table. The row's position, not a stored number, gives the dispatch id, so
// inserting or moving a row changes the ids of the rows after it.
struct Entry {
  const char* name;
  Member member;
};

// Like several adapters below, this one checks no argument count: what is missing reaches the
// source as an empty text or 0, and the source's answer decides the result.
HRESULT GetDeviceState(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  return PutLong(r, c.Source().GetDeviceState(Text(a, 0)));
}
HRESULT SetDevice(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  return PutLong(r, c.Source().SetDevice(Text(a, 0), Long(a, 1), Text(a, 2)));
}
HRESULT SetStgy(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  return PutLong(r, c.Source().RunStrategyByName(Text(a, 0)));
}
HRESULT GetValueArray(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  // Needed before a[1] and a[2] are bound by reference; indexing the vector past its end would be
  // undefined.
  if (a.size() < 3) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.GetValueArray(Long(a, 0), a[1], a[2]));
}
HRESULT SetValueArray(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.size() < 3) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.SetValueArray(Long(a, 0), a[1], a[2]));
}
HRESULT GetDataID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  return PutLong(r, c.GetDataID(Text(a, 0), Long(a, 1)));
}
HRESULT GetDataName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  const std::int32_t id = Long(a, 0);
  // The range is tested first, so the source is asked only for ids of existing objects; any other
  // id answers an empty text and no error.
  return PutText(r, id >= 0 && id < c.Source().ObjectCount() ? c.Source().GetName(id) : CString());
}
HRESULT GetWindowName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  return PutText(r, c.Source().GetWindowName(Long(a, 0)));
}
HRESULT GetDeviceName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  return PutText(r, c.Source().GetDeviceName(Long(a, 0)));
}
HRESULT GetStgyName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  return PutText(r, c.Source().GetStgyName(Long(a, 0)));
}

// Finds where a value is to be written: the variant a reference points to, or else the argument
// slot itself, which changes the vector Invoke was given. Null means a missing argument or a null
// reference, and callers that need the output answer DISP_E_BADPARAMCOUNT for both.
CDispVariant* OutVariant(Args& a, size_t i) {
  if (i >= a.size()) return nullptr;
  if (a[i].GetType() == (VT_BYREF | VT_VARIANT)) return a[i].pvar;
  return &a[i];
}

HRESULT GetValueFromID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  CDispVariant* out = OutVariant(a, 1);
  if (!out) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.GetValueFromID(Long(a, 0), *out));
}
HRESULT GetValueFromName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  CDispVariant* out = OutVariant(a, 1);
  if (!out) return DISP_E_BADPARAMCOUNT;
  std::int32_t id = 0;
  // Only an unknown name stops here. A negative id goes on, because GetValueFromID reads ids -13
  // to -1 as system values. The 1 is also its own answer for an id out of range.
  if (!c.Source().FindIdByName(Text(a, 0), true, id)) return PutLong(r, 1);
  return PutLong(r, c.GetValueFromID(id, *out));
}
HRESULT SetValueFromID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.size() < 2) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.SetValueFromID(Long(a, 0), a[1]));
}
HRESULT SetValueFromName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.size() < 2) return DISP_E_BADPARAMCOUNT;
  std::int32_t id = 0;
  // Unlike the read by name, a negative id is refused: system values cannot be set. The -1 matches
  // what SetValueFromID answers for a failed set.
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, -1);
  return PutLong(r, c.SetValueFromID(id, a[1]));
}
HRESULT GetSaveDatName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.empty()) return DISP_E_BADPARAMCOUNT;
  // The result is the number of names written, or -1 when the array does not fit; see GetNames.
  return PutLong(r, c.GetNames(a[0], c.Source().TimedSaveGroupNames()));
}
HRESULT GetAlmDatName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.empty()) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.GetNames(a[0], c.Source().AlarmObjectNames()));
}
HRESULT GetDataType(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  // 0 stands for an unknown name; GetDataID likewise takes type 0 as no particular type.
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, 0);
  return PutLong(r, c.Source().GetType(id));
}
HRESULT SetAlmValue(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, 1);
  // The client passes the value before the kind, while the source takes the kind first, hence the
  // crossed indexes 2 and 1. The result is 0 for success and 1 for failure.
  return PutLong(r, c.Source().SetAlarmLimitByKind(id, Long(a, 2), Float(a, 1)) ? 0 : 1);
}
HRESULT SaveData(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, 1);
  c.Source().SaveDataById(id);
  // Says only that the object was found; no outcome of the save itself is reported.
  return PutLong(r, 0);
}
HRESULT SaveDataInit(CAutomationCentre& c, std::uint16_t, Args&, CDispVariant* r) {
  c.Source().RetainAll();
  return PutLong(r, 0);
}
HRESULT SetActiveX(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  c.Source().PostSetActiveX(Text(a, 0), Long(a, 1), Text(a, 2));
  // Tells only that the request was handed to the source; no outcome comes back to the client.
  return PutLong(r, 0);
}
// Answers what EnableAlarm returned, as a float of 1.0 or 0.0. An unknown name also gives 0.0, so
// that answer does not prove that the object exists.
HRESULT EnableAlm(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  bool was = false;
  if (c.Source().FindIdByName(Text(a, 0), false, id) && id >= 0) was = c.Source().EnableAlarm(id, Long(a, 1) != 0);
  return PutFloat(r, was ? 1.0f : 0.0f);
}

// The reported fields into the outputs from `first` on: type, initial,
// text, maximum, minimum (only with a range), extra.
void PutDataInfo(Args& a, size_t first, const AutomationDataInfo& info) {
  // Writes six consecutive slots whose kinds CheckOuts must have accepted before. Both callers
  // pass 2 as first, so the slots are 2 to 7.
  SetOutLong(a[first], info.type);
  SetOutFloat(a[first + 1], info.initial);
  SetOutText(a[first + 2], info.text);
  // Without a range the two slots, 5 and 6 for both callers, keep what the client had in them.
  if (info.hasRange) {
    SetOutFloat(a[first + 3], info.maximum);
    SetOutFloat(a[first + 4], info.minimum);
  }
  SetOutLong(a[first + 5], info.extra);
}

// GetDataFromID (id, BSTR* name, long* type, float* initial, BSTR* text,
// float* maximum, float* minimum, long* extra).
HRESULT GetDataFromID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  const HRESULT hr = CheckOuts(a, {{1, VT_BSTR}, {2, VT_I4}, {3, VT_R4}, {4, VT_BSTR}, {5, VT_R4}, {6, VT_R4}, {7, VT_I4}});
  if (hr != S_OK) return hr;
  AutomationDataInfo info;
  const std::int32_t result = c.GetDataFromID(Long(a, 0), info);
  // On failure no output is touched, so the client must look at the result before it uses them.
  if (result == 0) {
    SetOutText(a[1], info.name);
    PutDataInfo(a, 2, info);
  }
  return PutLong(r, result);
}

// GetDataFromName (text, long* id, long* type, float* initial, BSTR* text,
// float* maximum, float* minimum, long* extra).
HRESULT GetDataFromName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  const HRESULT hr = CheckOuts(a, {{1, VT_I4}, {2, VT_I4}, {3, VT_R4}, {4, VT_BSTR}, {5, VT_R4}, {6, VT_R4}, {7, VT_I4}});
  if (hr != S_OK) return hr;
  AutomationDataInfo info;
  std::int32_t id = -1;
  const std::int32_t result = c.GetDataFromName(Text(a, 0), id, info);
  // Written on failure too: the id then shows whether the name was unknown or named something
  // without a data record.
  SetOutLong(a[1], id);
  if (result == 0) PutDataInfo(a, 2, info);
  return PutLong(r, result);
}

// GetGroupObj (group name, long* count, VARIANT ids).
HRESULT GetGroupObj(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.size() < 3) return DISP_E_BADPARAMCOUNT;
  // Only the count output is checked here; the id array is checked in the method, after the group
  // has been found, so that the needed size can still be reported.
  const HRESULT hr = CheckOuts(a, {{1, VT_I4}});
  if (hr != S_OK) return hr;
  std::int32_t count = -1;
  const std::int32_t result = c.GetGroupObj(Text(a, 0), count, a[2]);
  // Set in each outcome: -1 for an unknown group, otherwise the number of members, even when the
  // array was too small. A client can therefore size its array by a first call and call again.
  SetOutLong(a[1], count);
  return PutLong(r, result);
}

// SaveDataOnTime (DATE time, long milliseconds, long id).
HRESULT SaveDataOnTime(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.size() < 3) return DISP_E_BADPARAMCOUNT;
  double date = 0.0;
  // The count has been checked above, so a false from DateArg can only mean an argument that is
  // neither a date nor a number.
  if (!DateArg(a, 0, date)) return DISP_E_TYPEMISMATCH;
  return PutLong(r, c.SaveDataOnTime(date, Long(a, 1), Long(a, 2)));
}

// GetDataProperty (object name, property name, VARIANT* value).
HRESULT GetDataProperty(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  CDispVariant* out = OutVariant(a, 2);
  if (!out) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.GetDataProperty(Text(a, 0), Text(a, 1), *out));
}

HRESULT GetDbIDFromID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  const std::int32_t id = Long(a, 0);
  return PutLong(r, id >= 0 && id < c.Source().ObjectCount() ? c.Source().GetDbId(id) : -1);
}
HRESULT GetIDFromDbID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  const std::int32_t db = Long(a, 0);
  // -1 is what GetDbIDFromID answers for no object, so passing that answer back ends here and is
  // not searched for.
  return PutLong(r, db < 0 ? -1 : c.Source().FindIdByDbId(db));
}

// RunExpress (code bytes, size, result, kind): kind 2 a float expression, 3 a
// text expression; 1 for too few bytes, another kind or a failed run.
HRESULT RunExpress(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.size() < 4) return DISP_E_BADPARAMCOUNT;
  CDispVariant* out = OutVariant(a, 2);
  // Emptied before the checks that follow, so a failed run does not leave an earlier value looking
  // like its result.
  if (out && !out->IsEmpty()) out->Clear();
  CSafeArray* bytes = a[0].ArrayOf(VT_UI1);
  const std::int32_t size = Long(a, 1);
  // These bounds must hold before the code is copied: a negative size, or one above the element
  // count, would make the range below read outside the array. Size 0 passes and gives empty code.
  if (!bytes || size < 0 || bytes->Count() < size) return PutLong(r, 1);
  // An own copy of exactly size bytes, so bytes after the code in a larger array do not reach the
  // evaluation.
  const std::vector<std::uint8_t> code(bytes->Bytes(), bytes->Bytes() + size);
  const std::int32_t kind = Long(a, 3);
  if (kind == 2) {
    float f = 0.0f;
    if (!c.Source().EvalExpression(code, f)) return PutLong(r, 1);
    if (out) *out = CDispVariant::Float(f);
    return PutLong(r, 0);
  }
  if (kind == 3) {
    CString text;
    if (!c.Source().EvalStringExpression(code, text)) return PutLong(r, 1);
    if (out) *out = CDispVariant::Text(text);
    return PutLong(r, 0);
  }
  return PutLong(r, 1);
}

// The dispatch table: the properties, then the methods, each in the order
// of the interface; the ids are the positions plus one (WinVer 1, VexoDataNum
// 11, GetWindowState 12 ... SetDataProperty 54). Clients that bind ids once
// rely on this order.
const Entry kMembers[] = {
    {"WinVer", LongProperty<&AutomationProperties::winVer>},
    {"VexoVer", ReadOnly<VexoVer>},
    {"VexoSetName", TextProperty<&AutomationProperties::setName>},
    {"VexoSaveName", TextProperty<&AutomationProperties::saveName>},
    {"SvrDevice", DispatchProperty<&AutomationProperties::svrDevice>},
    {"SvrPackage", DispatchProperty<&AutomationProperties::svrPackage>},
    {"ParentDev", DispatchProperty<&AutomationProperties::parentDev>},
    {"VexoStgyNum", ReadOnly<StgyNum>},
    {"VexoWinNum", ReadOnly<MinusOne>},
    {"VexoDevNum", ReadOnly<MinusOne>},
    {"VexoDataNum", ReadOnly<DataNum>},
    {"GetWindowState", Fixed<-1>},
    {"GetDeviceState", GetDeviceState},
    {"SetWindow", Fixed<-1>},
    {"SetDevice", SetDevice},
    {"SetStgy", SetStgy},
    {"GetValueArray", GetValueArray},
    {"SetValueArray", SetValueArray},
    {"GetDataID", GetDataID},
    {"GetDataName", GetDataName},
    {"GetWindowName", GetWindowName},
    {"GetDeviceName", GetDeviceName},
    {"GetStgyName", GetStgyName},
    {"GetValueFromID", GetValueFromID},
    {"GetValueFromName", GetValueFromName},
    {"SetValueFromID", SetValueFromID},
    {"SetValueFromName", SetValueFromName},
    {"GetDataFromID", GetDataFromID},
    {"GetDataFromName", GetDataFromName},
    {"GetGroupObj", GetGroupObj},
    {"GetDbIDFromID", GetDbIDFromID},
    {"GetIDFromDbID", GetIDFromDbID},
    {"GetSaveDatName", GetSaveDatName},
    {"GetAlmDatName", GetAlmDatName},
    {"GetDataType", GetDataType},
    {"DelAlmDat", Fixed<1>},
    {"DelAllAlmDat", Fixed<0>},
    {"MoveAlmDat", Fixed<1>},
    {"SetAlmValue", SetAlmValue},
    {"GetAlmValue", Fixed<1>},
    {"DelSaveDat", Fixed<1>},
    {"DelAllSaveDat", Fixed<1>},
    {"ChangeSaveDat", Fixed<1>},
    {"MoveSaveDat", Fixed<1>},
    {"SaveData", SaveData},
    {"SaveDataInit", SaveDataInit},
    {"RunExpress", RunExpress},
    {"SetActiveX", SetActiveX},
    {"EnableAlm", EnableAlm},
    {"SaveDataOnTime", SaveDataOnTime},
    {"FileNameStore", EmptyText},
    {"FileNameRestore", EmptyText},
    {"GetDataProperty", GetDataProperty},
    {"SetDataProperty", Fixed<-1>},
};

std::int32_t StgyNum(CAutomationCentre& c) { return c.Source().StrategyCount(); }
std::int32_t DataNum(CAutomationCentre& c) { return c.Source().ObjectCount(); }

// An array large enough for `count` elements: upper - lower >= count - 1.
bool HoldsCount(const CSafeArray* a, std::int32_t count) {
  // With bounds 0 to 4 the span is 4: a count of 5 needs 4 and fits, 6 needs 5 and does not. Only
  // the span matters, so bounds 1 to 5 hold five as well. The 64-bit arithmetic keeps extreme
  // bounds from overflowing. A null array never fits, which lets callers pass on the result of
  // ArrayOf unchecked; a count of 0 or less asks for no elements.
  return a && static_cast<std::int64_t>(a->UpperBound()) - a->LowerBound() >= static_cast<std::int64_t>(count) - 1;
}

// What a name lookup gives for an unknown name.
constexpr std::int32_t kUnknownName = -260;

// The type node of the script object model that lists the properties of a
// kind of data object; -1 for a kind without one.
std::int32_t TypeNodeOf(std::int32_t type) {
  // The node matters because a property name is looked up within it: GetDataProperty passes both
  // to find the property's number.
  switch (type) {
    case AUTO_TYPE_GROUP: return 26;
    case AUTO_TYPE_INT: return 22;
    case AUTO_TYPE_FLOAT: return 23;
    case AUTO_TYPE_STRING: return 24;
    case AUTO_TYPE_EVENT: return 25;
    default: return -1;
  }
}

// A DATE taken as local time, as seconds since 1970; false when it is not a
// valid date or its seconds do not fit 32 bits.
bool LocalSeconds(double date, std::int32_t& seconds) {
  const COleDateTime time(date);
  // Checked before the parts are read, since an invalid date has no usable year, month or day.
  if (time.GetStatus() != COleDateTime::valid) return false;
  // Built from whole seconds, so a fraction of a second in the date is dropped here;
  // SaveDataOnTime takes the milliseconds as a separate argument.
  const CTime local(time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute(),
                    time.GetSecond());
  const std::int64_t value = local.GetTime();
  // Must come before the cast: 2147483647 is the last value that passes, and one second more would
  // be narrowed to a different time.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  seconds = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

CAutomationCentre::CAutomationCentre(IAutomationSource& source) : m_source(source) {}

// Searches the table from the front without regard to case. "vexosetname" is found at index 2 and
// gets id 3. On failure the id is left as it was.
HRESULT CAutomationCentre::GetIDsOfNames(const char* name, DISPID& id) {
  if (!name) return DISP_E_UNKNOWNNAME;
  for (size_t i = 0; i < sizeof kMembers / sizeof kMembers[0]; ++i) {
    if (SameNoCase(name, kMembers[i].name)) {
      id = static_cast<DISPID>(i + 1);
      return S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT CAutomationCentre::Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args,
                                  CDispVariant* result) {
  // The test for less than 1 comes first, so the cast to size_t never sees a negative id. Id 54 is
  // the last accepted and uses row 53.
  if (id < 1 || static_cast<size_t>(id) > sizeof kMembers / sizeof kMembers[0]) return DISP_E_MEMBERNOTFOUND;
  // The arguments go on by reference because adapters write outputs into them. The flags matter to
  // the property adapters only; the method adapters ignore them.
  return kMembers[id - 1].member(*this, flags, args, result);
}

// Answers the id, -1 for a name without an object, or -2 when the object is of another type than
// asked for. Type 0 accepts any type.
std::int32_t CAutomationCentre::GetDataID(const CString& name, std::int32_t type) {
  std::int32_t id = 0;
  if (!m_source.FindIdByName(name, false, id) || id < 0) return -1;
  if (type != 0 && type != m_source.GetType(id)) return -2;
  return id;
}

std::int32_t CAutomationCentre::GetValueFromID(std::int32_t id, CDispVariant& value) {
  // Negative ids name system values: -10 to -1 are numbers and -13 to -11 texts. Anything below
  // -13 falls through to the range test and answers 1.
  if (id >= -10 && id <= -1) {
    value = CDispVariant::Float(m_source.SystemNumber(id));
    return 0;
  }
  if (id >= -13 && id <= -11) {
    value = CDispVariant::Text(m_source.SystemText(id));
    return 0;
  }
  if (id < 0 || id >= m_source.ObjectCount()) return 1;
  switch (m_source.GetType(id)) {
    case AUTO_TYPE_INT: {
      std::int32_t v = 0;
      // A non-zero code from the source is a failure; the value is then left as it came, as in the
      // cases below.
      if (m_source.GetIntValue(id, v) != 0) return 1;
      value = CDispVariant::Long(v);
      return 0;
    }
    case AUTO_TYPE_FLOAT: {
      float v = 0.0f;
      if (m_source.GetFloatValue(id, v) != 0) return 1;
      value = CDispVariant::Float(v);
      return 0;
    }
    case AUTO_TYPE_STRING:
    case AUTO_TYPE_EVENT: {
      CString v;
      if (m_source.GetStringValue(id, v) != 0) return 1;
      value = CDispVariant::Text(v);
      return 0;
    }
    // Kinds without a single value, such as a group, answer 0 and leave the value untouched.
    default:
      return 0;
  }
}

// An event text too short to carry its own stamp sets nothing and answers
// -1, as any other set that failed.
std::int32_t CAutomationCentre::SetValueFromID(std::int32_t id, const CDispVariant& in) {
  // Answers tell what was set: 1 integer, 2 float, 3 string, 4 event. 0 is a kind that takes no
  // value, such as a group, and -1 a failure, which includes the system ids that GetValueFromID
  // can read.
  if (id < 0 || id >= m_source.ObjectCount()) return -1;
  const CDispVariant& value = in.GetType() == (VT_BYREF | VT_VARIANT) && in.pvar ? *in.pvar : in;
  double number = 0.0;
  const bool isNumber = Number(value, number);
  const bool isText = value.GetType() == VT_BSTR || (value.GetType() == (VT_BYREF | VT_BSTR) && value.ptext);
  // The by-value case is taken first, so when isText holds in the second branch the text pointer
  // has already been checked for null.
  const CString text = value.GetType() == VT_BSTR ? value.text : (isText ? *value.ptext : CString());
  switch (m_source.GetType(id)) {
    case AUTO_TYPE_INT: {
      if (!isNumber) return -1;
      const double t = std::trunc(number);
      // Written as a negated range so that a NaN, for which both comparisons are false, is refused
      // too. A value of 7.9 is set as 7, while 3000000000 is refused and not wrapped.
      if (!(t >= -2147483648.0 && t <= 2147483647.0)) return -1;
      return m_source.SetIntValue(id, static_cast<std::int32_t>(t)) == 0 ? 1 : -1;
    }
    case AUTO_TYPE_FLOAT:
      if (!isNumber) return -1;
      return m_source.SetFloatValue(id, static_cast<float>(number)) == 0 ? 2 : -1;
    case AUTO_TYPE_STRING:
      if (!isText) return -1;
      return m_source.SetStringValue(id, text) == 0 ? 3 : -1;
    case AUTO_TYPE_EVENT:
      if (!isText || text.GetLength() <= kEventStampLength) return -1;
      return m_source.SetEventValue(id, text, 0) == 0 ? 4 : -1;
    default:
      return 0;
  }
}

std::int32_t CAutomationCentre::GetValueArray(std::int32_t count, const CDispVariant& idsArg,
                                              const CDispVariant& valuesArg) {
  CSafeArray* ids = idsArg.ArrayOf(VT_I4);
  CSafeArray* values = valuesArg.ArrayOf(VT_R4);
  // Both arrays are checked before the first element is touched, so a 1 means that nothing was
  // written.
  if (!HoldsCount(ids, count) || !HoldsCount(values, count)) return 1;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t id = ids->Longs()[i];
    float f = 0.0f;
    std::int32_t l = 0;
    // Tries each object as a float, then as an integer. One that gives neither leaves its slot
    // unchanged and the loop goes on, so the final 0 does not prove that all slots were filled.
    // Integers beyond 24 bits lose precision: 16777217 becomes 16777216.
    if (m_source.GetFloatValue(id, f) == 0)
      values->Floats()[i] = f;
    else if (m_source.GetIntValue(id, l) == 0)
      values->Floats()[i] = static_cast<float>(l);
  }
  return 0;
}

std::int32_t CAutomationCentre::SetValueArray(std::int32_t count, const CDispVariant& idsArg,
                                              const CDispVariant& valuesArg) {
  CSafeArray* ids = idsArg.ArrayOf(VT_I4);
  CSafeArray* values = valuesArg.ArrayOf(VT_R4);
  if (!HoldsCount(ids, count) || !HoldsCount(values, count)) return 1;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t id = ids->Longs()[i];
    const float v = values->Floats()[i];
    // The float set is tried first and its failure leads to the integer set, so the type is not
    // asked for.
    if (m_source.SetFloatValue(id, v) != 0) {
      const double t = std::trunc(static_cast<double>(v));
      // A NaN or a value outside 32 bits is set as 0 here, where SetValueFromID refuses it. The
      // outcome of this set is not reported; the final 0 says only that the arrays were large
      // enough.
      m_source.SetIntValue(id, t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<std::int32_t>(t) : 0);
    }
  }
  return 0;
}

// An array of exactly as many elements as names is large enough.
std::int32_t CAutomationCentre::GetNames(const CDispVariant& namesArg, const std::vector<CString>& list) {
  CSafeArray* names = namesArg.ArrayOf(VT_BSTR);
  if (!names) return -1;
  const auto count = static_cast<std::int32_t>(list.size());
  // Tested before any name is written, so a short array is left as it was. An empty list needs no
  // room and answers 0, which is a valid count, unlike -1.
  if (count > 0 && !HoldsCount(names, count)) return -1;
  for (std::int32_t i = 0; i < count; ++i) names->Texts()[i] = list[static_cast<size_t>(i)];
  return count;
}

std::int32_t CAutomationCentre::GetDataFromID(std::int32_t id, AutomationDataInfo& info) {
  AutomationDataRecord record;
  // The conditions run left to right, so the record is asked for only when the id is in range;
  // info is filled only after all have passed.
  if (id < 0 || id >= m_source.ObjectCount() || !m_source.GetDataRecord(id, record)) return 1;
  info.name = record.name;
  info.name.Trim();
  info.type = record.type;
  // The initial value is parsed from the object's retained text, not taken from a numeric field of
  // the record.
  info.initial = rtdb::NarrowToFloat(rtdb::ParseDecimalNumber(record.retainedText.c_str()));
  info.text = record.firstText;
  info.text.Trim();
  info.hasRange = record.hasRange;
  info.maximum = record.maximum;
  info.minimum = record.minimum;
  info.extra = record.extraWord;
  return 0;
}

std::int32_t CAutomationCentre::GetDataFromName(const CString& name, std::int32_t& id, AutomationDataInfo& info) {
  std::int32_t found = 0;
  // An unknown name gives -260 as the id. A name that is found but has a negative id keeps that
  // id; both answer 1, because only ids from 0 up have a data record.
  id = m_source.FindIdByName(name, true, found) ? found : kUnknownName;
  if (id < 0) return 1;
  return GetDataFromID(id, info);
}

std::int32_t CAutomationCentre::GetGroupObj(const CString& group, std::int32_t& count, const CDispVariant& idsArg) {
  count = -1;
  std::vector<std::int32_t> members;
  if (!m_source.GetGroupMembersByName(group, members)) return 1;
  const auto size = static_cast<std::int32_t>(members.size());
  CSafeArray* ids = idsArg.ArrayOf(VT_I4);
  // Set before the array is tested, so a missing or short array still reports the size needed. For
  // a group of 12 members and an array of 10, count is 12 and the answer 1.
  count = size;
  if (!HoldsCount(ids, size)) return 1;
  for (std::int32_t i = 0; i < size; ++i) ids->Longs()[i] = members[static_cast<size_t>(i)];
  return 0;
}

std::int32_t CAutomationCentre::SaveDataOnTime(double date, std::int32_t milliseconds, std::int32_t id) {
  // Answers 2 for an id without an object, -1 for an unusable date or an unknown type, and 0
  // otherwise.
  if (id < 0 || id >= m_source.ObjectCount()) return 2;
  // An object without stored history ends with 0 before the date is looked at, so an invalid date
  // goes unreported for it.
  if (!m_source.IsHistoryStored(id)) return 0;
  switch (m_source.GetType(id)) {
    case AUTO_TYPE_GROUP: {
      std::int32_t seconds = 0;
      // A time without 32-bit seconds would be stored as some other time.
      if (!LocalSeconds(date, seconds)) return -1;
      m_source.SaveDataAtTime(seconds, milliseconds, id);
      return 0;
    }
    case AUTO_TYPE_INT:
    case AUTO_TYPE_FLOAT:
    case AUTO_TYPE_STRING:
    case AUTO_TYPE_EVENT: return 0;  // nothing is stored for a single object
    default: return -1;
  }
}

std::int32_t CAutomationCentre::GetDataProperty(const CString& object, const CString& property, CDispVariant& value) {
  std::int32_t id = 0;
  // -1 means that the object was not found; the later -3 means that the object exists but the
  // property could not be given. The value is written only on success.
  if (!m_source.FindIdByName(object, false, id) || id < 0) return -1;
  const std::int32_t node = TypeNodeOf(m_source.GetType(id));
  int number = 0;
  // The node test comes first, so kinds without a property list never reach the lookup.
  if (node < 0 || !m_source.FindPropertyNumber(node, property, number)) return -3;
  float f = 0.0f;
  std::int32_t i = 0;
  CString text;
  std::int32_t argType = 0;
  if (m_source.GetPropertyById(id, number, f, i, text, argType) != 0) return -3;
  // The source reports in argType which of the three outputs it filled; the other two still hold
  // their initial values and must not be used.
  switch (argType) {
    case 1: value = CDispVariant::Long(i); return 0;
    case 2: value = CDispVariant::Float(f); return 0;
    case 3: value = CDispVariant::Text(text); return 0;
    default: return -3;
  }
}

// Registers a factory that makes a new CAutomationCentre for each object created, all on the same
// source. The factory holds the source by reference, so the source must outlive the registration.
bool RegisterAutomationCentre(IAutomationSource& source) {
  return RegisterClassFactory(AUTOMATION_PROG_ID, AUTOMATION_CLASS_ID,
                              [&source] { return std::make_shared<CAutomationCentre>(source); });
}

// Takes back the registration by its program id; call it while the source still exists, so that no
// object can be created on a source that is gone.
void RevokeAutomationCentre() { RevokeClassFactory(AUTOMATION_PROG_ID); }
