// The second and third built-in stages of the device-script engine: the
// dispatch over the families of device built-ins, the variable references
// they share, the time and system-figure built-ins and the disabled numbers
// that keep compiled code's stack in order.
#include <ctime>

#include "devscript/DevScriptBuiltinTable.h"
#include "devscript/DevScriptDeviceBuiltins.h"
#include "devscript/DevScriptDeviceStages.h"
#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOpCodes.h"
#include "devscript/DevScriptOwner.h"
#include "os/FileSystem.h"
#include "os/SystemServices.h"
#include "os/Time.h"

namespace devscript {

DsRef PopRef(CScriptStack& stack) {
  DsRef ref;
  ref.kind = static_cast<std::uint32_t>(stack.PopInt());
  ref.index = stack.PopInt();
  return ref;
}

namespace {

// The largest time value the calendar built-ins take (2038-01-16 16:00 UTC).
constexpr std::int64_t kLastCalendarTime = 2147270400;

std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// A calendar field (126 to 132) of a time value in local time; -1 outside
// the accepted range or when the time cannot be converted.
std::int32_t CalendarField(std::uint32_t n, std::int32_t t) {
  if (t < 0 || t > kLastCalendarTime) return -1;
  struct tm fields {};
  if (!CTime(t).GetLocalTm(&fields)) return -1;
  switch (n) {
    case 126: return fields.tm_year + 1900;
    case 127: return fields.tm_mon + 1;
    case 128: return fields.tm_wday + 1;
    case 129: return fields.tm_mday;
    case 130: return fields.tm_hour;
    case 131: return fields.tm_min;
    default: return fields.tm_sec;
  }
}

// Span parts (135 to 141); the divisions truncate toward zero.
std::int32_t SpanPart(std::uint32_t n, std::int32_t s) {
  switch (n) {
    case 135: return s / 86400;
    case 136: return s / 3600 - (s / 86400) * 24;
    case 137: return s / 60 - (s / 3600) * 60;
    case 138: return s - (s / 60) * 60;
    case 139: return s / 3600;
    case 140: return s / 60;
    default: return s;
  }
}

constexpr std::uint64_t kMiB = 1024u * 1024u;

// Whole MiB of available physical memory; 0 when it cannot be read.
float FreeMemoryMiB() {
  MemoryStatus status;
  if (!GetSystemServices().GetMemoryStatus(status)) return 0.0f;
  return static_cast<float>(status.availPhys / kMiB);
}

// Whole MiB free on the file system of the current directory; 0 when the
// figures cannot be read.
float FreeDiskMiB() {
  DiskSpace space;
  if (!GetDiskFreeSpaceEx(CString("."), space)) return 0.0f;
  return static_cast<float>(space.totalFreeBytes / kMiB);
}

}  // namespace

int CallTimeBuiltin(std::uint32_t n, CScriptStack& stack) {
  if (n >= 126 && n <= 132) {
    stack.PushInt(CalendarField(n, stack.PopInt()));
  } else if (n == 133) {
    stack.PushInt(Wrap(CTime::GetCurrentTime().GetTime()));
  } else if (n == 134) {
    const std::int64_t t2 = stack.PopInt();
    const std::int64_t t1 = stack.PopInt();
    stack.PushInt(Wrap(t1 - t2));
  } else if (n >= 135 && n <= 141) {
    stack.PushInt(SpanPart(n, stack.PopInt()));
  } else if (n == 179) {
    const std::int64_t s = stack.PopInt();
    const std::int64_t t = stack.PopInt();
    stack.PushInt(Wrap(t + s));
  } else if (n == 210) {
    stack.PushFloat(FreeMemoryMiB());
  } else if (n == 211) {
    stack.PushFloat(FreeDiskMiB());
  } else {
    return 1;
  }
  return 0;
}

namespace {

enum class Disabled : std::uint8_t {
  kIntZero,
  kIntMinusOne,
  kFloatZero,
  kEmptyText,
  kNothing,
  kAnswerThree,    // 217: nothing pushed, the stage answers 3
  kZeroIfText,     // 229: int 0 when the cell was a text, else nothing
  kZeroIfNamed,    // 249: int -1 when the first text is absent or empty, else 0
};

struct DisabledEntry {
  std::uint16_t number;
  std::uint8_t pops;
  Disabled result;
};

// Numbers of main-engine functions that mean nothing on a device: each pops
// its arguments and pushes its fixed result.
constexpr DisabledEntry kDisabled[] = {
    {180, 3, Disabled::kIntZero},     {182, 1, Disabled::kIntZero},     {183, 0, Disabled::kIntZero},
    {184, 0, Disabled::kFloatZero},   {185, 2, Disabled::kIntZero},     {186, 2, Disabled::kIntZero},
    {187, 2, Disabled::kIntZero},     {188, 1, Disabled::kIntZero},     {189, 1, Disabled::kIntZero},
    {190, 1, Disabled::kIntZero},     {191, 2, Disabled::kIntZero},     {192, 2, Disabled::kIntZero},
    {193, 2, Disabled::kIntZero},     {194, 1, Disabled::kIntZero},     {195, 1, Disabled::kIntZero},
    {196, 1, Disabled::kIntZero},     {197, 2, Disabled::kIntMinusOne}, {198, 2, Disabled::kIntMinusOne},
    {199, 2, Disabled::kIntMinusOne}, {200, 2, Disabled::kIntMinusOne}, {201, 1, Disabled::kIntMinusOne},
    {202, 1, Disabled::kIntMinusOne}, {203, 1, Disabled::kIntMinusOne}, {204, 1, Disabled::kIntMinusOne},
    {205, 2, Disabled::kIntMinusOne}, {206, 1, Disabled::kIntZero},     {207, 2, Disabled::kIntMinusOne},
    {208, 1, Disabled::kEmptyText},   {209, 1, Disabled::kIntMinusOne}, {214, 1, Disabled::kIntZero},
    {217, 0, Disabled::kAnswerThree}, {218, 2, Disabled::kIntZero},     {219, 2, Disabled::kFloatZero},
    {220, 3, Disabled::kIntZero},     {221, 0, Disabled::kNothing},     {222, 4, Disabled::kIntZero},
    {223, 2, Disabled::kIntZero},     {224, 2, Disabled::kIntZero},     {225, 0, Disabled::kIntZero},
    {229, 1, Disabled::kZeroIfText},  {249, 5, Disabled::kZeroIfNamed}, {257, 3, Disabled::kIntMinusOne},
    {258, 2, Disabled::kEmptyText},   {259, 2, Disabled::kIntMinusOne}, {260, 1, Disabled::kEmptyText},
    {266, 1, Disabled::kIntMinusOne}, {268, 2, Disabled::kEmptyText},   {269, 2, Disabled::kEmptyText},
    {270, 2, Disabled::kEmptyText},   {284, 0, Disabled::kNothing},
};

const DisabledEntry* FindDisabled(std::uint32_t n) {
  for (const DisabledEntry& e : kDisabled) {
    if (e.number == n) return &e;
  }
  return nullptr;
}

}  // namespace

int CallDisabledBuiltin(std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  const DisabledEntry* entry = FindDisabled(n);
  if (!entry) return 1;
  if (entry->pops > stack.GetDepth()) {
    stack.SetFault();  // broken code: fewer cells than arguments
    return 0;
  }
  // The cell that decides 229 is its only argument, that of 249 its first
  // (the deepest of its five).
  const CScriptValue decider = entry->pops > 0 ? stack.Peek(entry->pops - 1) : CScriptValue();
  CScriptValue cell;
  for (int i = 0; i < entry->pops; ++i) stack.Pop(cell);
  switch (entry->result) {
    case Disabled::kIntZero: stack.PushInt(0); break;
    case Disabled::kIntMinusOne: stack.PushInt(-1); break;
    case Disabled::kFloatZero: stack.PushFloat(0.0f); break;
    case Disabled::kEmptyText: stack.PushString(temps.New()); break;
    case Disabled::kNothing: break;
    case Disabled::kAnswerThree: return 3;
    case Disabled::kZeroIfText:
      if (decider.AsString()) stack.PushInt(0);
      break;
    case Disabled::kZeroIfNamed: {
      const CString* name = decider.AsString();
      stack.PushInt(name && !name->IsEmpty() ? 0 : -1);
      break;
    }
  }
  return 0;
}

}  // namespace devscript

using namespace devscript;

int CDevScriptEngine::CallBuiltin2(std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) {
  const std::uint32_t n = word - DEVSCRIPT_BUILTIN_BASE;
  const DevScriptBuiltinEntry& entry = DevScriptBuiltinOf(n);
  if (entry.stage == DevScriptStage::kSecond) return entry.fn(*this, n, stack, temps);
  return CallDeviceBuiltin(word, stack, temps);
}

int CDevScriptEngine::CallDeviceBuiltin(std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) {
  const std::uint32_t n = word - DEVSCRIPT_BUILTIN_BASE;
  const DevScriptBuiltinEntry& entry = DevScriptBuiltinOf(n);
  return entry.stage == DevScriptStage::kThird ? entry.fn(*this, n, stack, temps) : 1;
}

CDevScriptValue* CDevScriptEngine::ResolveArrayRef(std::uint32_t kind, std::int32_t index) {
  if (kind == DEVSCRIPT_REF_LOCAL) return m_pFrame ? m_pFrame->Local(static_cast<std::uint32_t>(index)) : nullptr;
  return m_pOwner ? m_pOwner->Globals().Cell(index) : nullptr;
}

CDevScriptValue* CDevScriptEngine::ResolveArrayRefStrict(std::uint32_t kind, std::int32_t index) {
  if (kind != DEVSCRIPT_REF_LOCAL && kind != DEVSCRIPT_REF_GLOBAL) return nullptr;
  return ResolveArrayRef(kind, index);
}

CDevScriptValue* CDevScriptEngine::ResolveScalarRef(std::uint32_t kind, std::int32_t index) {
  if (kind == 1) return ResolveLocal(m_pFrame.get(), static_cast<std::uint32_t>(index));
  CDevScriptValue* global = m_pOwner ? m_pOwner->Globals().Cell(index) : nullptr;
  return global ? global->Resolve() : nullptr;
}

IDevScriptChannels* CDevScriptEngine::Channels() { return m_pOwner ? m_pOwner->Channels() : nullptr; }

IDevScriptDataObjects* CDevScriptEngine::InstalledDataObjects() const {
  return m_pOwner ? Services().dataObjects : nullptr;
}
