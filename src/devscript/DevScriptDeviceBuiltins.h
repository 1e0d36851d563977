// The families of the device built-ins of the second and third stages. Each
// answers 0 when it took the number and 1 when the number is not its own
// (nothing popped or pushed). Arguments are popped last first without type
// checks; results are pushed in their own type whatever the mode; new texts
// belong to the run's temporaries.
#pragma once

#include <cstdint>

#include "devscript/DevScriptValue.h"

class CDevScriptEngine;
class CScriptStack;
class CScriptTemps;

namespace devscript {

// A variable reference as the built-ins pop it: the kind word, then the index.
struct DsRef {
  std::uint32_t kind = 0;
  std::int32_t index = 0;
};
DsRef PopRef(CScriptStack& stack);

// Texts that the built-ins make never grow beyond this many bytes.
constexpr std::int64_t kMaxBuiltText = 65535;

int CallTimeBuiltin(std::uint32_t n, CScriptStack& stack);
int CallDisabledBuiltin(std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallChannelBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack);
int CallDataBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack);
int CallArrayBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack);
int CallByteFieldBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallPortBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack);

}  // namespace devscript
