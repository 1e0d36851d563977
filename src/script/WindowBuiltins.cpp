/*
 * Lets scripts drive windows, strategies and devices. The handlers pop their arguments last first,
 * pass the work to the services or, in SetWindow, to the main window as messages, and push one
 * result. Register binds them to their numbers with this object as context, so it must stay alive
 * while the table can call them.
 */
#include "script/WindowBuiltins.h"

#include "common/MainWindowMessages.h"
#include "os/CString.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"

namespace {

CWindowBuiltins& Self(CBuiltinCall& call) { return *static_cast<CWindowBuiltins*>(call.context); }

BuiltinResult GetWindowState(CBuiltinCall& call) {
  const std::int32_t window = call.PopInt();
  float state = 0.0f;
  std::int32_t word = 0;
  // State word 0 becomes 1 and word 2 stays 2. Any other word gives 0, the same answer as for a
  // negative or unknown window number.
  if (window >= 0 && Self(call).Services().GetWindowTableFlag(window, word)) {
    if (word == 0) state = 1.0f;
    if (word == 2) state = 2.0f;
  }
  call.PushFloat(state);
  return BUILTIN_DONE;
}

BuiltinResult SetWindow(CBuiltinCall& call) {
  const std::int32_t operation = TruncateArgument(call.PopFloat());
  const std::int32_t window = call.PopInt();
  // Refuses bad input with 1 before anything reaches the main window. It also leaves 5 as the one
  // operation that can arrive at the switch's default.
  if (window < 0 || operation < 1 || operation > 5) {
    call.PushFloat(1.0f);
    return BUILTIN_DONE;
  }
  IBuiltinMainWindow& main = Self(call).MainWindow();
  const auto w = static_cast<WPARAM>(static_cast<std::uint32_t>(window));
  // Opening and closing are posted, so the 0 pushed below only tells that the request was made,
  // not that the window has changed yet.
  switch (operation) {
    case 1: main.Post(WMU_OPEN_WINDOW, w, 0); break;
    case 2: main.Send(WMU_HIDE_WINDOW, w, 0); break;
    case 3: main.Post(WMU_CLOSE_WINDOW, w, 0); break;
    case 4: main.Send(WMU_PRINT_WINDOW, w, 0); break;
    default: main.Send(WMU_REFRESH_WINDOW, w, 0); break;
  }
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult GetWindowName(CBuiltinCall& call) {
  call.PushNewString(Self(call).Services().GetWindowName(call.PopInt()));
  return BUILTIN_DONE;
}

BuiltinResult SwitchWindow(CBuiltinCall& call) {
  CString* name = call.PopString();
  CString& text = call.InPlaceText(name);
  // Trimmed before the search, so that a name padded with blanks still matches. The script gets 0
  // whether or not a window was found.
  text.Trim();
  Self(call).Services().OpenWindowsByName(text);
  call.PushInt(0);
  return BUILTIN_DONE;
}

BuiltinResult SetActiveX(CBuiltinCall& call) {
  CString* second = call.PopString();
  const std::int32_t number = TruncateArgument(call.PopFloat());
  CString* first = call.PopString();
  Self(call).Services().PostSetActiveX(first ? *first : CString(), number, second ? *second : CString());
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult RunStrategy(CBuiltinCall& call) {
  // The service reports nothing back, so the 0 does not tell whether the strategy ran.
  Self(call).Services().RunStrategyByNumber(call.PopInt());
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult GetStgyName(CBuiltinCall& call) {
  call.PushNewString(Self(call).Services().GetStgyName(call.PopInt()));
  return BUILTIN_DONE;
}

BuiltinResult EnableStgy(CBuiltinCall& call) {
  const bool on = TruncateArgument(call.PopFloat()) != 0;
  Self(call).Services().EnableStrategy(call.PopInt(), on);
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult SetStgyPeriod(CBuiltinCall& call) {
  // Popped in a statement of its own: C++ leaves the evaluation order of call arguments open, and
  // two pops inside one call could swap period and strategy number.
  const std::int32_t period = TruncateArgument(call.PopFloat());
  const int r = Self(call).Services().SetStrategyPeriod(call.PopInt(), period);
  // Turns the service's 1 for done into the script's 0 for success; every other answer becomes 1.
  call.PushFloat(r == 1 ? 0.0f : 1.0f);
  return BUILTIN_DONE;
}

BuiltinResult GetDeviceState(CBuiltinCall& call) {
  CString* device = call.PopString();
  call.PushFloat(device ? static_cast<float>(Self(call).Services().GetDeviceState(*device)) : 0.0f);
  return BUILTIN_DONE;
}

// Both texts are checked before any device operation runs.
BuiltinResult SetDevice(CBuiltinCall& call) {
  CString* parameter = call.PopString();
  const std::int32_t operation = call.PopInt();
  CString* device = call.PopString();
  float r = 0.0f;
  // With either text missing the service is not called and the script gets 0.
  if (device && parameter) r = static_cast<float>(Self(call).Services().SetDevice(*device, operation, *parameter));
  call.PushFloat(r);
  return BUILTIN_DONE;
}

BuiltinResult GetDeviceName(CBuiltinCall& call) {
  call.PushNewString(Self(call).Services().GetDeviceName(call.PopInt()));
  return BUILTIN_DONE;
}

}  // namespace

void CWindowBuiltins::Register(CBuiltinTable& table) {
  struct Row {
    std::int32_t number;
    BuiltinHandler handler;
  };
  static constexpr Row kRows[] = {
      {21, GetWindowState}, {22, SetWindow},  {23, GetDeviceState}, {24, SetDevice},     {25, RunStrategy},
      {26, GetWindowName},  {27, GetDeviceName}, {28, GetStgyName}, {59, SetActiveX},    {78, EnableStgy},
      {79, SetStgyPeriod},  {108, SwitchWindow},
  };
  for (const Row& row : kRows) table.Register(row.number, row.handler, this);
}
