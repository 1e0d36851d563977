/*
 * Connects script calls to the data services and the main window. Register enters the handlers in
 * the built-in table with the CDataBuiltins object as context, and Self turns that context back
 * into the object during a call. Each handler pops its arguments, the last one first, converts
 * them, passes the request on and pushes exactly one result. The order of the pops is thus part of
 * a built-in's calling form: changing it would hand the wrong values to the services.
 */
#include "script/DataBuiltins.h"

#include "common/MainWindowMessages.h"
#include "os/CString.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"
#include "script/ScriptEngine.h"
#include "script/ScriptObjectModel.h"

namespace {

constexpr float kDone = 0.0f;
constexpr float kFailed = 1.0f;

// The cast holds only because Register passes a CDataBuiltins as the context of each row.
CDataBuiltins& Self(CBuiltinCall& call) { return *static_cast<CDataBuiltins*>(call.context); }

// With 10 objects, ids 0 to 9 pass; -1 and 10 fail before the service is asked.
bool ValidId(CDataBuiltins& self, std::int32_t id) { return id >= 0 && id < self.Data().ObjectCount(); }

BuiltinResult GetEventInterval(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  double seconds = 0.0;
  const bool ok = Self(call).Data().GetEventInterval(id, seconds);
  call.PushFloat(ok ? static_cast<float>(seconds) : -1.0f);
  return BUILTIN_DONE;
}

// A data id that is no valid event object gives -1.0, as the interval does,
// instead of whatever the output held before.
BuiltinResult GetEventTime(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  double seconds = 0.0;
  const bool ok = Self(call).Data().GetEventSeconds(id, seconds);
  call.PushFloat(ok ? static_cast<float>(seconds) : -1.0f);
  return BUILTIN_DONE;
}

BuiltinResult GetEventText(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  CString text;
  // A failed read gives the script an empty string, whatever the service left in the text.
  if (!Self(call).Data().GetEventText(id, text)) text.Empty();
  call.PushNewString(text);
  return BUILTIN_DONE;
}

bool ValidKind(std::int32_t kind) { return kind >= 1 && kind <= 7; }

BuiltinResult SetAlarmLimit(CBuiltinCall& call) {
  // The kind arrives as a float and is cut: 3.9 selects kind 3, while 0.9 becomes 0 and fails
  // ValidKind.
  const std::int32_t kind = TruncateArgument(call.PopFloat());
  const float value = call.PopFloat();
  const std::int32_t id = call.PopInt();
  CDataBuiltins& self = Self(call);
  const bool ok = ValidId(self, id) && ValidKind(kind) && self.Data().SetAlarmLimitByKind(id, kind, value);
  call.PushFloat(ok ? kDone : kFailed);
  return BUILTIN_DONE;
}

// The variable always receives a number: the limit read, or 0.0 when the read
// failed.
BuiltinResult GetAlarmLimit(CBuiltinCall& call) {
  const std::int32_t kind = TruncateArgument(call.PopFloat());
  CByteArray path;
  call.PopObjectPath(path);
  // One more stack entry lies between the path and the id; without the Drop, PopInt would take
  // that entry for the id.
  call.Stack().Drop();
  const std::int32_t id = call.PopInt();
  CDataBuiltins& self = Self(call);
  float value = 0.0f;
  bool ok = ValidId(self, id) && ValidKind(kind) && self.Data().GetAlarmLimitByKind(id, kind, value);
  if (!ok) value = 0.0f;
  // The variable gets both forms of the number: a limit of 12.7 is written as 12.7 with the
  // integer 12.
  call.engine.SetObjectProperty(path, value, TruncateArgument(value), CString(), SCRIPT_PROP_FLOAT);
  call.PushFloat(ok ? kDone : kFailed);
  return BUILTIN_DONE;
}

// The hours go on as a float: truncated, a fraction below one hour would
// become 0, which deletes all of the group's history. NaN is refused with
// the negative hours.
BuiltinResult DeleteSaved(CBuiltinCall& call, std::int32_t id, float hours) {
  CDataBuiltins& self = Self(call);
  // Success means that the deletion was queued, not that the data is already gone.
  const bool ok = hours >= 0.0f && ValidId(self, id) && self.Data().RequestHistoryDelete(id, hours);
  call.PushFloat(ok ? kDone : kFailed);
  return BUILTIN_DONE;
}

BuiltinResult DelSaveDat(CBuiltinCall& call) {
  const float hours = call.PopFloat();
  const std::int32_t id = call.PopInt();
  return DeleteSaved(call, id, hours);
}

BuiltinResult DelAllSaveDat(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  return DeleteSaved(call, id, 0.0f);
}

BuiltinResult SaveData(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  // Only a service result of 0 becomes 1.0; both 1 (queued) and 2 (invalid id) give 0.0.
  call.PushFloat(Self(call).Data().SaveDataById(id) == 0 ? kFailed : kDone);
  return BUILTIN_DONE;
}

BuiltinResult SaveDataInit(CBuiltinCall& call) {
  // Sent, not posted: the script goes on only after the main window has handled the request.
  Self(call).MainWindow().Send(WMU_RETAIN_ALL_VALUES, 0, 0);
  call.PushFloat(kDone);
  return BUILTIN_DONE;
}

BuiltinResult AckAlarm(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  // The service checks the id itself, and its codes 0, 2 and 5 reach the script unchanged.
  call.PushFloat(static_cast<float>(Self(call).Data().AckAlarm(id)));
  return BUILTIN_DONE;
}

BuiltinResult EnableAlm(CBuiltinCall& call) {
  const bool on = TruncateArgument(call.PopFloat()) != 0;
  const std::int32_t id = call.PopInt();
  CDataBuiltins& self = Self(call);
  // The result is the state before the switch, so 0.0 can mean switched off, an invalid id or no
  // alarm information.
  const bool was = ValidId(self, id) && self.Data().EnableAlarm(id, on);
  call.PushFloat(was ? 1.0f : 0.0f);
  return BUILTIN_DONE;
}

BuiltinResult RetainValue(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  // The step through unsigned 32 bits keeps a negative id from being sign-extended in a 64-bit
  // WPARAM: -1 travels as 0xFFFFFFFF. The 0.0 pushed next says only that the request was made.
  Self(call).MainWindow().Post(WMU_RETAIN_VALUE, static_cast<WPARAM>(static_cast<std::uint32_t>(id)), 0);
  call.PushFloat(kDone);
  return BUILTIN_DONE;
}

BuiltinResult SetSaveFlag(CBuiltinCall& call) {
  const bool on = TruncateArgument(call.PopFloat()) != 0;
  const std::int32_t id = call.PopInt();
  CDataBuiltins& self = Self(call);
  // The script names the object by its id field, while the flag is set by index. An unknown id
  // changes nothing and still gives 0.0.
  const std::int32_t index = self.Data().FindIndexById(id);
  if (index >= 0) self.Data().SetHistoryFlag(index, on);
  call.PushFloat(kDone);
  return BUILTIN_DONE;
}

BuiltinResult SetSaveTime(CBuiltinCall& call) {
  // Times beyond the signed 32-bit range are held at its limits before they widen to the service's
  // 64-bit value.
  const std::int32_t seconds = TruncateArgument(call.PopFloat());
  const std::int32_t id = call.PopInt();
  Self(call).Data().SetAutoSaveTime(id, seconds);
  call.PushFloat(kDone);
  return BUILTIN_DONE;
}

// The milliseconds beyond a second move into the seconds, on the unsigned
// 32-bit values.
BuiltinResult SaveDataOnTime(CBuiltinCall& call) {
  const std::int32_t id = call.PopInt();
  const auto milliseconds = static_cast<std::uint32_t>(call.PopInt());
  const auto seconds = static_cast<std::uint32_t>(call.PopInt());
  // 10 seconds and 2500 milliseconds become 12 and 500. A millisecond argument of -1 counts as
  // 4294967295 and adds 4294967 seconds and 295 milliseconds.
  const std::uint32_t s = seconds + milliseconds / 1000u;
  const std::uint32_t ms = milliseconds % 1000u;
  // This result is an integer, unlike the float results of the other saves: 1 for a service result
  // of 0, otherwise 0.
  call.PushInt(Self(call).Data().SaveDataAtTime(id, s, ms) == 0 ? 1 : 0);
  return BUILTIN_DONE;
}

BuiltinResult SaveRetainedValues(CBuiltinCall& call) {
  Self(call).MainWindow().Post(WMU_SAVE_RETAINED, 0, 0);
  call.PushFloat(kDone);
  return BUILTIN_DONE;
}

BuiltinResult FlushStorage(CBuiltinCall& call) {
  Self(call).MainWindow().Post(WMU_FLUSH_STORAGE, 0, 0);
  call.PushFloat(kDone);
  return BUILTIN_DONE;
}

}  // namespace

void CDataBuiltins::Register(CBuiltinTable& table) {
  struct Row {
    std::int32_t number;
    BuiltinHandler handler;
  };
  static constexpr Row kRows[] = {
      {29, GetEventInterval}, {30, GetEventTime},  {31, GetEventText},       {36, SetAlarmLimit},
      {37, GetAlarmLimit},    {38, DelSaveDat},    {39, DelAllSaveDat},      {42, SaveData},
      {43, SaveDataInit},     {44, AckAlarm},      {60, EnableAlm},          {66, RetainValue},
      {80, SetSaveFlag},      {81, SetSaveTime},   {106, SaveDataOnTime},    {800, SaveRetainedValues},
      {801, FlushStorage},
  };
  // Every row shares this object as its context, which is what Self relies on.
  for (const Row& row : kRows) table.Register(row.number, row.handler, this);
}
