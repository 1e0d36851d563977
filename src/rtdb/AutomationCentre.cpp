#include "rtdb/AutomationCentre.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "rtdb/AutomationSource.h"

namespace {

using Args = std::vector<CDispVariant>;
using Member = HRESULT (*)(CAutomationCentre&, std::uint16_t, Args&, CDispVariant*);

constexpr std::int32_t kVexoVer = 120;
constexpr int kEventStampLength = 16;

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The argument's text: a BSTR, by value or by reference.
CString Text(const Args& args, size_t i) {
  if (i >= args.size()) return CString();
  const CDispVariant& v = args[i];
  if (v.GetType() == VT_BSTR) return v.text;
  if (v.GetType() == (VT_BYREF | VT_BSTR) && v.ptext) return *v.ptext;
  return CString();
}

// A numeric argument: false for any other kind.
bool Number(const CDispVariant& in, double& out) {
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

std::int32_t Long(const Args& args, size_t i) {
  double d = 0.0;
  if (i >= args.size() || !Number(args[i], d)) return 0;
  const double t = std::trunc(d);
  return t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<std::int32_t>(t) : 0;
}

float Float(const Args& args, size_t i) {
  double d = 0.0;
  if (i >= args.size() || !Number(args[i], d)) return 0.0f;
  return static_cast<float>(d);
}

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

bool IsPut(std::uint16_t flags) { return (flags & DISPATCH_PROPERTYPUT) != 0; }

// Property helpers: a get answers the value, a put stores the last argument.
template <std::int32_t CAutomationCentre::*Field>
HRESULT LongProperty(CAutomationCentre& c, std::uint16_t flags, Args& args, CDispVariant* result) {
  if (IsPut(flags)) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    c.*Field = Long(args, args.size() - 1);
    return S_OK;
  }
  return PutLong(result, c.*Field);
}

template <CString CAutomationCentre::*Field>
HRESULT TextProperty(CAutomationCentre& c, std::uint16_t flags, Args& args, CDispVariant* result) {
  if (IsPut(flags)) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    c.*Field = Text(args, args.size() - 1);
    return S_OK;
  }
  return PutText(result, c.*Field);
}

template <std::shared_ptr<IDispatchObject> CAutomationCentre::*Field>
HRESULT DispatchProperty(CAutomationCentre& c, std::uint16_t flags, Args& args, CDispVariant* result) {
  if (IsPut(flags)) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    c.*Field = args.back().dispatch;
    return S_OK;
  }
  if (result) *result = CDispVariant::Dispatch(c.*Field);
  return S_OK;
}

// A property whose set is ignored.
template <std::int32_t (*Get)(CAutomationCentre&)>
HRESULT ReadOnly(CAutomationCentre& c, std::uint16_t flags, Args&, CDispVariant* result) {
  if (IsPut(flags)) return S_OK;
  return PutLong(result, Get(c));
}

std::int32_t VexoVer(CAutomationCentre&) { return kVexoVer; }
std::int32_t StgyNum(CAutomationCentre& c);
std::int32_t MinusOne(CAutomationCentre&) { return -1; }
std::int32_t DataNum(CAutomationCentre& c);

// A placeholder member: its arguments are taken and a fixed value answered.
template <std::int32_t Value>
HRESULT Fixed(CAutomationCentre&, std::uint16_t, Args&, CDispVariant* result) {
  return PutLong(result, Value);
}

HRESULT EmptyText(CAutomationCentre&, std::uint16_t, Args&, CDispVariant* result) { return PutText(result, CString()); }

struct Entry {
  const char* name;
  Member member;
};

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
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, -1);
  return PutLong(r, c.SetValueFromID(id, a[1]));
}
HRESULT GetSaveDatName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.empty()) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.GetNames(a[0], c.Source().TimedSaveGroupNames()));
}
HRESULT GetAlmDatName(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.empty()) return DISP_E_BADPARAMCOUNT;
  return PutLong(r, c.GetNames(a[0], c.Source().AlarmObjectNames()));
}
HRESULT GetDataType(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, 0);
  return PutLong(r, c.Source().GetType(id));
}
HRESULT SetAlmValue(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, 1);
  return PutLong(r, c.Source().SetAlarmLimitByKind(id, Long(a, 2), Float(a, 1)) ? 0 : 1);
}
HRESULT SaveData(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  if (!c.Source().FindIdByName(Text(a, 0), false, id) || id < 0) return PutLong(r, 1);
  c.Source().SaveDataById(id);
  return PutLong(r, 0);
}
HRESULT SaveDataInit(CAutomationCentre& c, std::uint16_t, Args&, CDispVariant* r) {
  c.Source().RetainAll();
  return PutLong(r, 0);
}
HRESULT SetActiveX(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  c.Source().PostSetActiveX(Text(a, 0), Long(a, 1), Text(a, 2));
  return PutLong(r, 0);
}
HRESULT EnableAlm(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  std::int32_t id = 0;
  bool was = false;
  if (c.Source().FindIdByName(Text(a, 0), false, id) && id >= 0) was = c.Source().EnableAlarm(id, Long(a, 1) != 0);
  return PutFloat(r, was ? 1.0f : 0.0f);
}

HRESULT GetDbIDFromID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  const std::int32_t id = Long(a, 0);
  return PutLong(r, id >= 0 && id < c.Source().ObjectCount() ? c.Source().GetDbId(id) : -1);
}
HRESULT GetIDFromDbID(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  const std::int32_t db = Long(a, 0);
  return PutLong(r, db < 0 ? -1 : c.Source().FindIdByDbId(db));
}

// RunExpress (code bytes, size, result, kind): kind 2 a float expression, 3 a
// text expression; 1 for too few bytes, another kind or a failed run.
HRESULT RunExpress(CAutomationCentre& c, std::uint16_t, Args& a, CDispVariant* r) {
  if (a.size() < 4) return DISP_E_BADPARAMCOUNT;
  CDispVariant* out = OutVariant(a, 2);
  if (out && !out->IsEmpty()) out->Clear();
  CSafeArray* bytes = a[0].ArrayOf(VT_UI1);
  const std::int32_t size = Long(a, 1);
  if (!bytes || size < 0 || bytes->Count() < size) return PutLong(r, 1);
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

// The dispatch table: the ids are the positions plus one.
const Entry kMembers[] = {
    {"WinVer", LongProperty<&CAutomationCentre::m_winVer>},
    {"VexoVer", ReadOnly<VexoVer>},
    {"VexoSetName", TextProperty<&CAutomationCentre::m_setName>},
    {"VexoSaveName", TextProperty<&CAutomationCentre::m_saveName>},
    {"SvrDevice", DispatchProperty<&CAutomationCentre::m_svrDevice>},
    {"SvrPackage", DispatchProperty<&CAutomationCentre::m_svrPackage>},
    {"ParentDev", DispatchProperty<&CAutomationCentre::m_parentDev>},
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
    {"FileNameStore", EmptyText},
    {"FileNameRestore", EmptyText},
    {"SetDataProperty", Fixed<-1>},
};

std::int32_t StgyNum(CAutomationCentre& c) { return c.Source().StrategyCount(); }
std::int32_t DataNum(CAutomationCentre& c) { return c.Source().ObjectCount(); }

// An array large enough for `count` elements: upper - lower >= count - 1.
bool HoldsCount(const CSafeArray* a, std::int32_t count) {
  return a && static_cast<std::int64_t>(a->UpperBound()) - a->LowerBound() >= static_cast<std::int64_t>(count) - 1;
}

}  // namespace

CAutomationCentre::CAutomationCentre(IAutomationSource& source) : m_source(source) {}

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
  if (id < 1 || static_cast<size_t>(id) > sizeof kMembers / sizeof kMembers[0]) return DISP_E_MEMBERNOTFOUND;
  return kMembers[id - 1].member(*this, flags, args, result);
}

std::int32_t CAutomationCentre::GetDataID(const CString& name, std::int32_t type) {
  std::int32_t id = 0;
  if (!m_source.FindIdByName(name, false, id) || id < 0) return -1;
  if (type != 0 && type != m_source.GetType(id)) return -2;
  return id;
}

std::int32_t CAutomationCentre::GetValueFromID(std::int32_t id, CDispVariant& value) {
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
    default:
      return 0;
  }
}

// An event text too short to carry its own stamp sets nothing and answers
// -1, as any other set that failed.
std::int32_t CAutomationCentre::SetValueFromID(std::int32_t id, const CDispVariant& in) {
  if (id < 0 || id >= m_source.ObjectCount()) return -1;
  const CDispVariant& value = in.GetType() == (VT_BYREF | VT_VARIANT) && in.pvar ? *in.pvar : in;
  double number = 0.0;
  const bool isNumber = Number(value, number);
  const bool isText = value.GetType() == VT_BSTR || (value.GetType() == (VT_BYREF | VT_BSTR) && value.ptext);
  const CString text = value.GetType() == VT_BSTR ? value.text : (isText ? *value.ptext : CString());
  switch (m_source.GetType(id)) {
    case AUTO_TYPE_INT: {
      if (!isNumber) return -1;
      const double t = std::trunc(number);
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
  if (!HoldsCount(ids, count) || !HoldsCount(values, count)) return 1;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t id = ids->Longs()[i];
    float f = 0.0f;
    std::int32_t l = 0;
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
    if (m_source.SetFloatValue(id, v) != 0) {
      const double t = std::trunc(static_cast<double>(v));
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
  if (count > 0 && !HoldsCount(names, count)) return -1;
  for (std::int32_t i = 0; i < count; ++i) names->Texts()[i] = list[static_cast<size_t>(i)];
  return count;
}

bool RegisterAutomationCentre(IAutomationSource& source) {
  return RegisterClassFactory(AUTOMATION_PROG_ID, AUTOMATION_CLASS_ID,
                              [&source] { return std::make_shared<CAutomationCentre>(source); });
}

void RevokeAutomationCentre() { RevokeClassFactory(AUTOMATION_PROG_ID); }
