/*
 * Implements script builtins for memory and disk figures, arrays, a library call and main-window
 * messages, plus reserved numbers that mostly answer 0. Register enters the handlers with the
 * CSysBuiltins object as their context, and Self turns that context back into the object to reach
 * its services. Apart from 217, which leaves the stack to its return code, a handler takes its
 * arguments off the stack, last one first, and pushes one result, also when the work fails.
 */
#include "script/SysBuiltins.h"

#include <filesystem>

#include "common/MainWindowMessages.h"
#include "os/CString.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "os/SystemServices.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"
#include "script/LibraryCall.h"
#include "script/ScriptArrays.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"

namespace {

constexpr UINT kPrintSetupCommand = 0xE106;
constexpr char kAddnumName[] = "highspeed.dll:Addnum";

// The cast checks nothing and holds only because Register passes a CSysBuiltins pointer; a handler
// registered with another context must not use it.
CSysBuiltins& Self(CBuiltinCall& call) { return *static_cast<CSysBuiltins*>(call.context); }

BuiltinResult FreeMemory(CBuiltinCall& call) {
  MemoryStatus status;
  const bool ok = Self(call).System().GetMemoryStatus(status);
  call.PushFloat(ok ? static_cast<float>(status.availPhys / 1024 / 1024) : 0.0f);
  return BUILTIN_DONE;
}

BuiltinResult FreeDiskSpace(CBuiltinCall& call) {
  std::error_code ec;
  // The error_code form reports a failure without throwing; then, as when the disk query fails, 0
  // is pushed.
  const std::filesystem::path here = std::filesystem::current_path(ec);
  DiskSpace space;
  float mib = 0.0f;
  if (!ec && GetDiskFreeSpaceEx(ToSystemPath(here.string()), space)) {
    const auto low = static_cast<std::uint32_t>(space.totalFreeBytes);
    const auto high = static_cast<std::uint32_t>(space.totalFreeBytes >> 32);
    // One unit of the high half is 4294967296 bytes, or 4096 MiB. For 5 GiB free, high is 1 and
    // low is 1073741824, giving 4096 + 1024 = 5120.
    mib = static_cast<float>(static_cast<double>(low) / 1048576.0 + static_cast<double>(high) * 4096.0);
  }
  call.PushFloat(mib);
  return BUILTIN_DONE;
}

BuiltinResult PrintSetup(CBuiltinCall& call) {
  Self(call).MainWindow().Post(WM_COMMAND, kPrintSetupCommand, 0);
  call.PushInt(0);
  return BUILTIN_DONE;
}

BuiltinResult ArraySetSize(CBuiltinCall& call) {
  // The size was pushed last and so comes off first; swapping the two pops would swap array number
  // and size.
  const std::int32_t size = call.PopInt();
  const std::int32_t n = call.PopInt();
  call.PushInt(Self(call).Arrays().SetArraySize(n, size));
  return BUILTIN_DONE;
}

BuiltinResult ArrayGet(CBuiltinCall& call) {
  const std::int32_t index = call.PopInt();
  const std::int32_t n = call.PopInt();
  call.PushFloat(Self(call).Arrays().GetArrayFloat(n, index));
  return BUILTIN_DONE;
}

BuiltinResult ArraySet(CBuiltinCall& call) {
  const float value = call.PopFloat();
  const std::int32_t index = call.PopInt();
  const std::int32_t n = call.PopInt();
  call.PushInt(Self(call).Arrays().SetArrayFloat(n, index, value));
  return BUILTIN_DONE;
}

BuiltinResult ArraySave(CBuiltinCall& call) {
  CString* file = call.PopString();
  const std::int32_t n = call.PopInt();
  // Both arguments are popped by now, so a null file name skips the save but keeps the stack
  // balanced. The 0 pushed below says nothing about success.
  if (file) Self(call).Arrays().SaveArray(n, *file);
  call.PushInt(0);
  return BUILTIN_DONE;
}

BuiltinResult ArrayLoad(CBuiltinCall& call) {
  CString* file = call.PopString();
  const std::int32_t n = call.PopInt();
  if (file) Self(call).Arrays().LoadArray(n, *file);
  call.PushInt(0);
  return BUILTIN_DONE;
}

float ReadAsFloat(IScriptDataAccess& data, std::int32_t id) {
  float f = 0.0f;
  // A return of 0 means the value was read. An integer beyond 16777216 may be rounded, as 16777217
  // becomes 16777216; an object that yields neither type counts as 0.
  if (data.GetFloatValue(id, f) == 0) return f;
  std::int32_t i = 0;
  if (data.GetIntValue(id, i) == 0) return static_cast<float>(i);
  return 0.0f;
}

// The block holds the objects in reverse script order; only values the
// function changed are written back.
BuiltinResult CallAddnum(CBuiltinCall& call) {
  std::int32_t ids[4];
  // For script arguments a, b, c, d the pops give the ids d, c, b, a, and block keeps that order
  // for the library function.
  for (std::int32_t& id : ids) id = call.PopInt();
  IScriptDataAccess& data = call.engine.Data();
  float block[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float copy[4];
  for (int i = 3; i >= 0; --i) block[i] = ReadAsFloat(data, ids[i]);
  for (int i = 0; i < 4; ++i) copy[i] = block[i];
  CString name(kAddnumName);
  const std::int32_t result = Self(call).Libraries().Call(name, reinterpret_cast<std::intptr_t>(block), 4);
  // The function changes block in place. A negative result leaves the data objects as they were
  // but is still pushed.
  if (result >= 0) {
    // Going down from index 3 writes the first script argument first; if two arguments name the
    // same object and both changed, the later argument's value is written last.
    for (int i = 3; i >= 0; --i) {
      if (block[i] == copy[i]) continue;
      // When the float write is refused with a non-zero code, the value is written as an integer
      // instead.
      if (data.SetFloatValue(ids[i], block[i]) != 0) data.SetIntValue(ids[i], TruncateArgument(block[i]));
    }
  }
  call.PushInt(result);
  return BUILTIN_DONE;
}

// Cells is the number of stack cells to discard unread, whatever their types. ReservedInt<3> drops
// three and pushes one, so the stack ends two cells lower.
template <int Cells>
BuiltinResult ReservedInt(CBuiltinCall& call) {
  for (int i = 0; i < Cells; ++i) call.Stack().Drop();
  call.PushInt(0);
  return BUILTIN_DONE;
}

BuiltinResult Reserved183(CBuiltinCall& call) {
  Self(call).MainWindow().Post(WMU_RUN_STARTED, 0, 0);
  call.PushInt(0);
  return BUILTIN_DONE;
}

BuiltinResult Reserved184(CBuiltinCall& call) {
  Self(call).MainWindow().Send(WMU_EMPTY_REQUEST, 0, 0);
  // The result is a float here, whereas 183 and the ReservedInt numbers push an integer.
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

BuiltinResult Reserved214(CBuiltinCall& call) {
  // The argument has to be popped although the script gets 0 whatever the lookup finds.
  Self(call).Scheduler().LookUpStrategy(call.PopInt());
  call.PushInt(0);
  return BUILTIN_DONE;
}

// Touches no cell itself; the drop and the push are requested through the return code.
BuiltinResult Reserved217(CBuiltinCall&) { return BUILTIN_DROP_TWO_PUSH_ONE; }

// Compiled code expects a result after every call: 221 pushes the integer 0.
BuiltinResult Reserved221(CBuiltinCall& call) {
  call.PushInt(0);
  return BUILTIN_DONE;
}

}  // namespace

void CSysBuiltins::Register(CBuiltinTable& table) {
  struct Row {
    std::int32_t number;
    BuiltinHandler handler;
  };
  // Numbers absent here, such as 181 and 212, are not registered by this class. The count given to
  // ReservedInt must match the cells that compiled code pushes for that number, or the stack is
  // left uneven.
  static constexpr Row kRows[] = {
      {180, ReservedInt<3>}, {182, ReservedInt<1>}, {183, Reserved183},    {184, Reserved184},
      {185, ReservedInt<2>}, {186, ReservedInt<2>}, {187, ReservedInt<2>}, {188, ReservedInt<1>},
      {189, ReservedInt<1>}, {190, ReservedInt<1>}, {191, ReservedInt<2>}, {192, ReservedInt<2>},
      {193, ReservedInt<2>}, {194, ReservedInt<1>}, {195, ReservedInt<1>}, {196, ReservedInt<1>},
      {210, FreeMemory},     {211, FreeDiskSpace},  {214, Reserved214},    {217, Reserved217},
      {218, ArraySetSize},   {219, ArrayGet},       {220, ArraySet},       {221, Reserved221},
      {222, CallAddnum},     {223, ArraySave},      {224, ArrayLoad},      {225, PrintSetup},
  };
  // The handlers reach this object through the context, so it must outlive every call made through
  // the table.
  for (const Row& row : kRows) table.Register(row.number, row.handler, this);
}
