// The channel built-ins (226, 230, 231, 272 to 280) over the owner device's
// channel tables, and the data-object built-ins (250 to 252, 338 to 340)
// over the data objects of the real-time database.
#include <algorithm>

#include "devscript/DevScriptDeviceBuiltins.h"
#include "devscript/DevScriptDeviceStages.h"
#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptOwner.h"
#include "os/Encoding.h"
#include "rtdb/CenterData.h"
#include "script/ScriptValue.h"

namespace devscript {

namespace {

// The number of channels every table has: an index below it is valid in
// all of them.
std::int32_t UsableChannels(const IDevScriptChannels* channels) {
  // Without tables the count is 0, so IsUsable refuses every index. With 8 names, 6 kinds and 7
  // run entries the answer is 6, and channel 6 is refused although it has a name.
  if (!channels) return 0;
  return std::max(0, std::min({channels->GetNameCount(), channels->GetKindCount(), channels->GetRunCount()}));
}

// False for absent tables too, so callers may dereference channels once this holds. The index is
// 64 bits wide to take the result of number - 1 unchanged.
bool IsUsable(const IDevScriptChannels* channels, std::int64_t channel) {
  return channel >= 0 && channel < UsableChannels(channels);
}

bool IsNumericInput(const IDevScriptChannels& channels, std::int32_t channel) {
  const std::int32_t kind = channels.GetKind(channel);
  return kind == 1 || kind == 2;
}

// 272, 273: the first numeric input of that name (without case) takes the value.
std::int32_t SetNamedChannel(IDevScriptChannels* channels, const CString* name, float value) {
  if (!channels || !name || name->IsEmpty()) return -1;
  const std::int32_t count = UsableChannels(channels);
  for (std::int32_t i = 0; i < count; ++i) {
    // A channel that has the name but another kind is passed over, and the search goes on behind
    // it.
    if (channels->GetName(i).CompareNoCase(name->c_str()) == 0 && IsNumericInput(*channels, i)) {
      channels->SetChannelValue(i, value);
      return 0;
    }
  }
  return -1;
}

// 274, 275: the channel of a 1-based number.
std::int32_t SetNumberedChannel(IDevScriptChannels* channels, std::int32_t number, float value) {
  // Widened before the subtraction, because the lowest 32-bit number minus 1 would overflow.
  // Number 1 is channel 0.
  const std::int64_t channel = static_cast<std::int64_t>(number) - 1;
  if (!channels || number < 1 || !IsUsable(channels, channel)) return -1;
  const auto at = static_cast<std::int32_t>(channel);
  if (!IsNumericInput(*channels, at)) return -1;
  channels->SetChannelValue(at, value);
  return 0;
}

// Stores a channel value into an integer (truncated) or float variable.
std::int32_t StoreChannelValue(CDevScriptEngine& engine, const DsRef& target, float value) {
  // The reference chain is followed to its end, so a by-reference parameter writes the variable it
  // stands for.
  CDevScriptValue* cell = engine.ResolveScalarRef(target.kind, target.index);
  if (!cell) return -1;
  if (cell->m_nType == DSV_INT) {
    // A channel value of 3.9 is stored as 3.
    cell->m_nValue = TruncToInt32(value);
  } else if (cell->m_nType == DSV_FLOAT) {
    cell->m_fValue = value;
  } else {
    return -1;
  }
  return 0;
}

// 276, 277: the last numeric input of that name gives its value.
std::int32_t GetNamedChannel(CDevScriptEngine& engine, const CString* name, const DsRef& target) {
  IDevScriptChannels* channels = engine.Channels();
  if (!channels || !name || name->IsEmpty()) return -1;
  const std::int32_t count = UsableChannels(channels);
  bool found = false;
  float value = 0.0f;
  // There is no early exit, so a later match replaces an earlier one. With the same name on
  // numeric channels 2 and 5 a read gives channel 5, while SetNamedChannel writes channel 2.
  for (std::int32_t i = 0; i < count; ++i) {
    if (channels->GetName(i).CompareNoCase(name->c_str()) == 0 && IsNumericInput(*channels, i)) {
      value = channels->GetChannelValue(i);
      found = true;
    }
  }
  return found ? StoreChannelValue(engine, target, value) : -1;
}

// 278, 279: the channel of a 1-based number gives its value.
std::int32_t GetNumberedChannel(CDevScriptEngine& engine, std::int32_t number, const DsRef& target) {
  IDevScriptChannels* channels = engine.Channels();
  const std::int64_t channel = static_cast<std::int64_t>(number) - 1;
  // IsUsable also refuses number 0 and negative numbers, which arrive here as channel -1 and
  // below.
  if (!channels || !IsUsable(channels, channel)) return -1;
  const auto at = static_cast<std::int32_t>(channel);
  if (!IsNumericInput(*channels, at)) return -1;
  return StoreChannelValue(engine, target, channels->GetChannelValue(at));
}

}  // namespace

// Each case takes all its arguments off the stack before it looks at the tables, so the stack
// stays balanced when the tables are absent or the channel is bad. The script sees such a failure
// in the pushed result; the return value 0 just says that the number was handled.
int CallChannelBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack) {
  IDevScriptChannels* channels = engine.Channels();
  switch (n) {
    case 226: {
      const float value = stack.PopFloat();
      const std::int32_t channel = stack.PopInt();
      // The channel is 0-based here, unlike the number of 274 and 275. A nonzero answer of
      // SetChannelValue counts as success, the opposite of the 0 that is pushed for it.
      const bool stored = IsUsable(channels, channel) && channels->SetChannelValue(channel, value) != 0;
      if (!stored) engine.ReportError(GbkFromUtf8("!SetChannelValue执行错误"));
      stack.PushInt(stored ? 0 : -1);
      return 0;
    }
    case 230:
      // Gives the 1-based number that 274, 275, 278 and 279 expect: channel 0 gives 1. The
      // unsigned addition wraps at the largest value, where a signed one would be undefined.
      stack.PushInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(engine.m_nChannel) + 1u));
      return 0;
    case 231: {
      const std::int32_t channel = stack.PopInt();
      // An unusable channel reads as 0.0, which the script cannot tell from a stored 0.0.
      stack.PushFloat(IsUsable(channels, channel) ? channels->GetChannelValue(channel) : 0.0f);
      return 0;
    }
    case 272:
    case 273: {
      // The even number of the pair takes an integer and the odd one a float. The value was pushed
      // last, so it must come off before the name.
      const float value = n == 272 ? static_cast<float>(stack.PopInt()) : stack.PopFloat();
      const CString* name = stack.PopString();
      stack.PushInt(SetNamedChannel(channels, name, value));
      return 0;
    }
    case 274:
    case 275: {
      const float value = n == 274 ? static_cast<float>(stack.PopInt()) : stack.PopFloat();
      const std::int32_t number = stack.PopInt();
      stack.PushInt(SetNumberedChannel(channels, number, value));
      return 0;
    }
    case 276:
    case 277: {
      // The reference takes two stack entries, kind and index, and lies above the name.
      const DsRef target = PopRef(stack);
      const CString* name = stack.PopString();
      stack.PushInt(GetNamedChannel(engine, name, target));
      return 0;
    }
    case 278:
    case 279: {
      const DsRef target = PopRef(stack);
      const std::int32_t number = stack.PopInt();
      stack.PushInt(GetNumberedChannel(engine, number, target));
      return 0;
    }
    // Counts the names alone, so the result can be larger than UsableChannels.
    case 280: stack.PushInt(channels ? std::max(0, channels->GetNameCount()) : 0); return 0;
    default: return 1;
  }
}

namespace {

// The one answer of the data accessors that makes the numeric reads and writes below try again
// with the other numeric type.
constexpr int kWrongType = 1;

// The data id of a name: negative for an absent or empty name, a name not
// found and the system variables.
std::int32_t DataIdOf(IDevScriptDataObjects& data, const CString* name) {
  if (!name || name->IsEmpty()) return -1;
  return data.FindDataId(*name);
}

// 250 to 252: the object's value into a variable of the matching type.
std::int32_t ReadDataObject(CDevScriptEngine& engine, IDevScriptDataObjects& data, std::uint32_t n,
                            const CString* name, const DsRef& target) {
  // An unknown object leaves the target variable untouched. Once the id is found, a failed read
  // still stores 0, 0.0 or an empty text and answers 0.
  const std::int32_t id = DataIdOf(data, name);
  if (id < 0) return -1;
  CDevScriptValue* cell = engine.ResolveScalarRef(target.kind, target.index);
  if (n == 250) {
    float f = 0.0f;
    std::int32_t i = 0;
    // Another failure than the wrong type leaves the value at 0.0.
    if (data.GetFloatValue(id, f) == kWrongType) f = data.GetIntValue(id, i) == 0 ? static_cast<float>(i) : 0.0f;
    // The variable's type must match the built-in exactly. Conversion happens on the object's side
    // alone: 250 turns an integer object's 5 into 5.0, but never writes an integer variable.
    if (!cell || cell->m_nType != DSV_FLOAT) return -1;
    cell->m_fValue = f;
  } else if (n == 251) {
    std::int32_t i = 0;
    float f = 0.0f;
    // A float object holding 7.8 is read as 7.
    if (data.GetIntValue(id, i) == kWrongType) i = data.GetFloatValue(id, f) == 0 ? TruncToInt32(f) : 0;
    if (!cell || cell->m_nType != DSV_INT) return -1;
    cell->m_nValue = i;
  } else {
    CString text;
    if (data.GetStringValue(id, text) != 0) text.Empty();
    if (!cell || cell->m_nType != DSV_STRING) return -1;
    cell->m_strValue = text;
  }
  return 0;
}

// 338 to 340: refused for objects linked to this device's own channels.
std::int32_t WriteDataObject(CDevScriptEngine& engine, IDevScriptDataObjects& data, std::uint32_t n,
                             const CString* name, std::int32_t i, float f, const CString* text) {
  const std::int32_t id = DataIdOf(data, name);
  if (id < 0) return -1;
  const IDevScriptChannels* channels = engine.Channels();
  // Tested before the first setter call, so a refused object keeps its value.
  if (channels && channels->IsLinkedData(id)) return -1;
  int r = 0;
  if (n == 338) {
    r = data.SetIntValue(id, i);
    // Writing 5 to an object that refuses integers as the wrong type sets 5.0; any other failure
    // is not retried.
    if (r == kWrongType) r = data.SetFloatValue(id, static_cast<float>(i));
  } else if (n == 339) {
    r = data.SetFloatValue(id, f);
    if (r == kWrongType) r = data.SetIntValue(id, TruncToInt32(f));
  } else {
    // An absent text is written as an empty one.
    r = data.SetStringValue(id, text ? *text : CString());
  }
  // The script gets -1 for every failure; the accessor's own code is dropped.
  return r == 0 ? 0 : -1;
}

}  // namespace

int CallDataBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack) {
  const bool read = n >= 250 && n <= 252;
  // The range is tested before the first pop, so a number of another family leaves the stack as it
  // was.
  if (!read && (n < 338 || n > 340)) return 1;
  // Declared outside the choice below because data may refer to it until the function returns.
  // Installed data objects take precedence over it.
  CDevScriptCenterData center(GetCenterData());
  IDevScriptDataObjects* installed = engine.InstalledDataObjects();
  IDevScriptDataObjects& data = installed ? *installed : center;
  if (read) {
    const DsRef target = PopRef(stack);
    const CString* name = stack.PopString();
    stack.PushInt(ReadDataObject(engine, data, n, name, target));
    return 0;
  }
  std::int32_t i = 0;
  float f = 0.0f;
  const CString* text = nullptr;
  // The three writes differ in the type of their top entry, and the name lies below it in each
  // case.
  if (n == 338) i = stack.PopInt();
  if (n == 339) f = stack.PopFloat();
  if (n == 340) text = stack.PopString();
  const CString* name = stack.PopString();
  stack.PushInt(WriteDataObject(engine, data, n, name, i, f, text));
  return 0;
}

}  // namespace devscript

std::int32_t CDevScriptCenterData::FindDataId(const CString& name) {
  // Any negative id would do for DataIdOf's callers, which test just the sign.
  return m_pCenter ? m_pCenter->FindDataId(name) : -260;
}

int CDevScriptCenterData::GetIntValue(std::int32_t id, std::int32_t& value) {
  // Without a centre this accessor and the five below answer 2. It must differ from kWrongType, or
  // the numeric built-ins would try the other type as well.
  return m_pCenter ? static_cast<int>(m_pCenter->GetIntValue(id, value)) : 2;
}

int CDevScriptCenterData::GetFloatValue(std::int32_t id, float& value) {
  return m_pCenter ? static_cast<int>(m_pCenter->GetFloatValue(id, value)) : 2;
}

int CDevScriptCenterData::GetStringValue(std::int32_t id, CString& value) {
  return m_pCenter ? static_cast<int>(m_pCenter->GetStringValue(id, value)) : 2;
}

int CDevScriptCenterData::SetIntValue(std::int32_t id, std::int32_t value) {
  return m_pCenter ? static_cast<int>(m_pCenter->SetIntValue(id, value)) : 2;
}

int CDevScriptCenterData::SetFloatValue(std::int32_t id, float value) {
  return m_pCenter ? static_cast<int>(m_pCenter->SetFloatValue(id, value)) : 2;
}

int CDevScriptCenterData::SetStringValue(std::int32_t id, const CString& value) {
  return m_pCenter ? static_cast<int>(m_pCenter->SetStringValue(id, value)) : 2;
}
