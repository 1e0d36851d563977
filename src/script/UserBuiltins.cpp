/*
 * Answers script calls about the logged-in user and the main window. Each handler takes its
 * arguments off the call's stack, last one first, and leaves exactly one result. Register stores
 * the CUserBuiltins pointer beside every handler; it comes back as the call's context, through
 * which Self reaches the services and the window, so that object must outlive the table's use of
 * it.
 */
#include "script/UserBuiltins.h"

#include <memory>

#include "common/MainWindowMessages.h"
#include "os/CString.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"

namespace {

CUserBuiltins& Self(CBuiltinCall& call) { return *static_cast<CUserBuiltins*>(call.context); }

BuiltinResult CheckUserGroup(CBuiltinCall& call) {
  CString* group = call.PopString();
  // A missing group text counts as no membership. The script sees 0 for a member and 1 otherwise,
  // the reverse of the bool.
  const bool member = group && Self(call).Users().CheckRightByGroupName(*group);
  call.PushFloat(member ? 0.0f : 1.0f);
  return BUILTIN_DONE;
}

// The login dialog runs on the user-interface thread: a strategy thread that
// showed it would own a window no message loop serves.
BuiltinResult LogIn(CBuiltinCall& call) {
  CUserBuiltins& self = Self(call);
  self.MainWindow().Send(WMU_LOGIN, 0, 0);
  // Read only after Send, because these are what the dialog leaves behind. An accepted login
  // without a current user name still gives -1.
  const bool in = self.Users().LoginAccepted() && !self.Users().CurrentUserName().IsEmpty();
  call.PushFloat(in ? 0.0f : -1.0f);
  return BUILTIN_DONE;
}

BuiltinResult LogOff(CBuiltinCall& call) {
  CUserBuiltins& self = Self(call);
  self.MainWindow().Send(WMU_LOGOUT, 0, 0);
  call.PushFloat(self.Users().LogoutDone() ? 0.0f : -1.0f);
  return BUILTIN_DONE;
}

template <UINT Message>
BuiltinResult SendDialog(CBuiltinCall& call) {
  Self(call).MainWindow().Send(Message, 0, 0);
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult NotifyServer(CBuiltinCall& call) {
  const std::int32_t n = TruncateArgument(call.PopFloat());
  // The step through 32 unsigned bits stops sign extension where WPARAM has 64 bits: -1 travels as
  // 0xFFFFFFFF.
  Self(call).MainWindow().Send(WMU_NOTIFY_SERVER, static_cast<WPARAM>(static_cast<std::uint32_t>(n)), 0);
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult Beep(CBuiltinCall& call) {
  Self(call).Users().Beep();
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult GetUserName(CBuiltinCall& call) {
  call.PushNewString(Self(call).Users().CurrentUserName());
  return BUILTIN_DONE;
}

BuiltinResult GetUserGroup(CBuiltinCall& call) {
  call.PushNewString(Self(call).Users().CurrentFirstGroup());
  return BUILTIN_DONE;
}

// Pushes the old flag before storing the new one. With the flag off and an argument of 1, the
// script gets 0 and the flag is on; 0.5 would switch it on too.
BuiltinResult SwapFlag(CBuiltinCall& call, bool& flag) {
  const bool on = call.PopFloat() != 0.0f;
  call.PushFloat(flag ? 1.0f : 0.0f);
  flag = on;
  return BUILTIN_DONE;
}

BuiltinResult SetExitRightCheck(CBuiltinCall& call) { return SwapFlag(call, Self(call).Users().ExitRightCheck()); }
BuiltinResult SetExitConfirm(CBuiltinCall& call) { return SwapFlag(call, Self(call).Users().ExitConfirm()); }

// The main window owns the copy from the post on and discards it.
BuiltinResult PostTextToFrame(CBuiltinCall& call) {
  CString* text = call.PopString();
  // A posted message is handled later, when the popped string may be gone, so it carries its own
  // heap copy. A null string travels as an empty text.
  auto copy = std::make_unique<CString>(text ? *text : CString());
  Self(call).MainWindow().Post(WMU_DATA_TEXT, 0, reinterpret_cast<LPARAM>(copy.release()));
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

template <int Offset>
BuiltinResult ScriptNotice(CBuiltinCall& call) {
  const std::int32_t b = TruncateArgument(call.PopFloat());
  const std::int32_t a = call.PopInt();
  // The first argument is widened without its sign, the second with it, so a second argument of -1
  // is still -1 as LPARAM.
  Self(call).MainWindow().Post(WMU_SCRIPT_NOTICE + Offset, static_cast<WPARAM>(static_cast<std::uint32_t>(a)),
                               static_cast<LPARAM>(b));
  call.PushInt(0);
  return BUILTIN_DONE;
}

// Reserved numbers: pop `Cells` arguments, push a constant.
template <int Cells, int Value, bool Float>
BuiltinResult Reserved(CBuiltinCall& call) {
  // Cells must equal the number of arguments the script pushes, or the caller's stack is left
  // shifted. Number 33 drops two and pushes 1.0.
  for (int i = 0; i < Cells; ++i) call.Stack().Drop();
  if (Float)
    call.PushFloat(static_cast<float>(Value));
  else
    call.PushInt(Value);
  return BUILTIN_DONE;
}

}  // namespace

void CUserBuiltins::Register(CBuiltinTable& table) {
  struct Row {
    std::int32_t number;
    BuiltinHandler handler;
  };
  static constexpr Row kRows[] = {
      {32, NotifyServer},
      {33, Reserved<2, 1, true>},
      {34, Reserved<1, 1, true>},
      {35, Reserved<5, 0, true>},
      {40, Reserved<3, 0, true>},
      {41, Reserved<5, 0, true>},
      {45, CheckUserGroup},
      {46, LogIn},
      {47, LogOff},
      {48, SendDialog<WMU_USER_MANAGER>},
      {49, SendDialog<WMU_CHANGE_PASSWORD>},
      {50, SendDialog<WMU_WINDOW_MANAGER>},
      {53, Reserved<1, 0, true>},
      {54, Beep},
      {56, GetUserName},
      {57, GetUserGroup},
      {62, Reserved<1, 0, true>},
      {63, PostTextToFrame},
      {83, SetExitRightCheck},
      {84, SetExitConfirm},
      {85, ScriptNotice<0>},
      {86, ScriptNotice<1>},
      {87, ScriptNotice<2>},
      {105, Reserved<2, 1, false>},
      {181, Reserved<5, 0, false>},
  };
  for (const Row& row : kRows) table.Register(row.number, row.handler, this);
}
