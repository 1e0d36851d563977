// A device-script procedure (its locals, then its code) run by the
// device-script engine, with one callable procedure beside it made of the
// same bytes. Runs that loop for ever end through the stop token.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "devscript/DsTestOwner.h"

namespace {
fuzz::Watchdog& Dog() {
  static fuzz::Watchdog dog{std::chrono::milliseconds(200)};
  return dog;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DsTestOwner owner;
  owner.constants = {CString("c0"), CString("%d")};
  CDevScriptProc proc;
  proc.m_strName = "Sub";
  proc.m_code = fuzz::ToArray(data, size);
  owner.procs.push_back(std::move(proc));
  Dog().RunStarts([&owner] { owner.stop = true; });
  owner.Run(fuzz::ToArray(data, size));
  Dog().RunEnds();
  return 0;
}
