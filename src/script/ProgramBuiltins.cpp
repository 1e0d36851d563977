/*
 * Lets scripts type keys, start a program and close the owner of a titled window. A handler pops
 * its arguments last one first, finds the system services through the context it was registered
 * with, does the work through them and pushes a float result. Closing first turns the seconds into
 * a bounded time-out, then looks up the process by window title and asks the services to end it.
 */
#include "script/ProgramBuiltins.h"

#include "os/CString.h"
#include "os/SystemServices.h"
#include "script/BuiltinTable.h"
#include "script/EngineServices.h"
#include "script/FileBuiltinSupport.h"
#include "script/KeySender.h"

namespace {

constexpr std::int64_t kShortestCloseWait = 50;
constexpr std::int64_t kLongestCloseWait = 60000;

// The cast takes back the ISystemServices pointer handed to Register below, so the context of
// these numbers must stay of exactly that type.
ISystemServices& ServicesOf(const CBuiltinCall& call) {
  auto* services = static_cast<ISystemServices*>(call.context);
  return services ? *services : GetSystemServices();
}

BuiltinResult SendKeys(CBuiltinCall& call) {
  const CString& keys = TextOrEmpty(call.PopString());
  call.PushFloat(CKeySender::SendKeys(keys, ServicesOf(call)));
  return BUILTIN_DONE;
}

BuiltinResult Exec(CBuiltinCall& call) {
  const std::int32_t show = TruncToInt32(call.PopFloat());
  const CString& command = TextOrEmpty(call.PopString());
  call.PushFloat(CEngineServices::ExecProgram(command, show, ServicesOf(call)));
  return BUILTIN_DONE;
}

BuiltinResult CloseProgramBuiltin(CBuiltinCall& call) {
  const std::int32_t seconds = call.PopInt();
  const CString& title = TextOrEmpty(call.PopString());
  call.PushFloat(CloseProgram(title, seconds, ServicesOf(call)));
  return BUILTIN_DONE;
}

}  // namespace

std::uint32_t CloseProgramTimeout(std::int32_t seconds) {
  // Multiplied in 64 bits, since 3,000,000 s gives 3,000,000,000 ms, beyond a 32-bit int. The
  // limits then turn 90 s into 60,000 ms, and 0 or a negative number into 50 ms.
  std::int64_t ms = std::int64_t{seconds} * 1000;
  if (ms > kLongestCloseWait) ms = kLongestCloseWait;
  if (ms <= kShortestCloseWait) ms = kShortestCloseWait;
  return static_cast<std::uint32_t>(ms);
}

float CloseProgram(const CString& title, std::int32_t seconds, ISystemServices& services) {
  const std::uint32_t timeout = CloseProgramTimeout(seconds);
  DWORD processId = 0;
  // A process id of 0 counts as no window, so nothing is asked to close.
  if (!services.FindWindowProcess(title, processId) || processId == 0) return 1.0f;
  return services.CloseProcessGently(processId, timeout) == CLOSE_PROCESS_ENDED ? 0.0f : 1.0f;
}

void RegisterProgramBuiltins(CBuiltinTable& table, ISystemServices* services) {
  table.Register(51, SendKeys, services);
  table.Register(52, Exec, services);
  table.Register(123, CloseProgramBuiltin, services);
}
