/*
 * Connects script calls to CScriptTimers: each handler pops its arguments, last one first, calls
 * one timer method and pushes one result. The timers object travels as the context given at
 * registration, and range checks on the timer number are left to its methods.
 */
#include "script/ScriptTimersBuiltins.h"

#include "os/CString.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"
#include "script/ScriptTimers.h"

namespace {

// The cast is unchecked and relies on registration passing a CScriptTimers pointer.
CScriptTimers& Timers(CBuiltinCall& call) { return *static_cast<CScriptTimers*>(call.context); }
int Number(CBuiltinCall& call) { return TruncateArgument(call.PopFloat()); }

// Calls without a value of their own still leave a 0 on the stack, even when the timer number was
// bad.
BuiltinResult Done(CBuiltinCall& call) {
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult TimerRun(CBuiltinCall& call) {
  Timers(call).Start(Number(call));
  return Done(call);
}

BuiltinResult TimerStop(CBuiltinCall& call) {
  Timers(call).Stop(Number(call));
  return Done(call);
}

BuiltinResult TimerAdd(CBuiltinCall& call) {
  // Popped in its own statement because C++ doesn't fix the order in which arguments are
  // evaluated; two pops in one call could swap seconds and number.
  const float seconds = call.PopFloat();
  Timers(call).Add(Number(call), seconds);
  return Done(call);
}

BuiltinResult TimerSet(CBuiltinCall& call) {
  const float seconds = call.PopFloat();
  Timers(call).SetValue(Number(call), seconds);
  return Done(call);
}

BuiltinResult TimerValue(CBuiltinCall& call) {
  const int unit = TruncateArgument(call.PopFloat());
  call.PushFloat(Timers(call).GetValue(Number(call), unit));
  return BUILTIN_DONE;
}

BuiltinResult TimerStr(CBuiltinCall& call) {
  const int format = TruncateArgument(call.PopFloat());
  // Stays empty for a bad timer number, so the script then gets an empty string.
  CString text;
  Timers(call).GetText(Number(call), format, text);
  call.PushNewString(text);
  return BUILTIN_DONE;
}

BuiltinResult TimerState(CBuiltinCall& call) {
  call.PushFloat(Timers(call).IsRunning(Number(call)) ? 1.0f : 0.0f);
  return BUILTIN_DONE;
}

BuiltinResult TimerSetLimit(CBuiltinCall& call) {
  const float stop = call.PopFloat();
  const float limit = call.PopFloat();
  Timers(call).SetLimit(Number(call), limit, stop);
  return Done(call);
}

BuiltinResult TimerSetOutput(CBuiltinCall& call) {
  CByteArray path;
  call.PopObjectPath(path);
  // A cell lies between the path and the timer number; without this drop, Number would read it
  // instead.
  call.Stack().Drop();
  Timers(call).Bind(Number(call), path);
  return Done(call);
}

BuiltinResult TimerWait(CBuiltinCall& call) {
  const float seconds = call.PopFloat();
  // Blocks the script until the wait ends; reaching the time and being stopped both give 0.
  Timers(call).WaitFor(Number(call), seconds, call.frame.uiThread);
  return Done(call);
}

BuiltinResult TimerClearOutput(CBuiltinCall& call) {
  Timers(call).Unbind(Number(call));
  return Done(call);
}

}  // namespace

void RegisterScriptTimerBuiltins(CBuiltinTable& table, CScriptTimers& timers) {
  const BuiltinHandler handlers[] = {TimerRun, TimerStop,     TimerAdd,       TimerSet,  TimerValue,      TimerStr,
                                     TimerState, TimerSetLimit, TimerSetOutput, TimerWait, TimerClearOutput};
  // The position in the array sets the number, TimerRun 67 to TimerClearOutput 77, so new handlers
  // belong at the end.
  std::int32_t n = 67;
  for (BuiltinHandler h : handlers) table.Register(n++, h, &timers);
}
