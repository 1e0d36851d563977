// The built-ins of the device-script engine's first stage, as the built-in
// table names them. Each takes its arguments (popped last first) and pushes
// its result; n is the built-in number when one function serves several.
#pragma once

#include <cstdint>

// Declares one handler for each group of script built-ins, from arithmetic and text work to
// waiting, files and clock setting. The handlers share one signature, so one table of function
// pointers can hold them. Operands and results travel over the script stack, and n lets one
// handler serve several table entries. The engine, stack and temps come in by reference, so
// forward declarations are enough and this header pulls in no engine headers.
class CDevScriptEngine;
class CScriptStack;
class CScriptTemps;

namespace devscript {

// The parameter list has to stay identical in all these declarations, because the entries of a
// function table have one type; a handler that needs no n or temps still takes them.
int CallMathBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallCutTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallTextLengthBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallChangeTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallCompareTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallFindTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallTextToNumberBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallNumberToTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallFormatBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallBitBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallFixedBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallBeepBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallSleepBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
// The instruction loop deals with the call word DEVSCRIPT_WAIT_UNTIL itself, ahead of CallBuiltin,
// because that form has a length word behind it in the code that must be read and stepped over.
int CallWaitUntilBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallSetClockBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallRandomBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallFileBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallWindowTestBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallTimeTextBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallSaveRetainedBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);
int CallFlushStorageBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps);

}  // namespace devscript
