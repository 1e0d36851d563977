// The table of the device-script built-ins: built-in number -> stage and
// function, the one place that says which numbers exist. The engine's first
// stage serves its own numbers; every other number goes to the later stages
// the script device installs, which serve the second and third stage numbers
// from the same table. A number no stage serves answers 1 (unknown) with the
// stack untouched.
#pragma once

#include <cstdint>

class CDevScriptEngine;
class CScriptStack;
class CScriptTemps;

enum class DevScriptStage : std::uint8_t {
  kNone,    // no built-in has the number
  kFirst,   // the engine's own: 0 to 125, 181, 215, 216, 800, 801
  kSecond,  // time, system figures and disabled numbers: 126 to 225
  kThird,   // the device families: 226 to 340
};

// A built-in: 0 done, 2 wait-until requested, 3 replace two integers by 1,
// 1 not taken (nothing popped or pushed).
using DevScriptBuiltinFn = int (*)(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack,
                                   CScriptTemps& temps);

struct DevScriptBuiltinEntry {
  DevScriptStage stage = DevScriptStage::kNone;
  DevScriptBuiltinFn fn = nullptr;
};

// The entry of number n (the code word less 0xF0000000); a kNone entry
// without function for a number no stage serves. Constant time.
const DevScriptBuiltinEntry& DevScriptBuiltinOf(std::uint32_t n);
