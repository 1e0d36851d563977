// Result codes of a script run and of the expression entries, and the result
// codes of a built-in call. A run result other than the ones named here is the
// unchanged code of a failed data access of the data centre.
#pragma once

#include <cstdint>

using ScriptResult = std::uint32_t;

constexpr ScriptResult SCRIPT_OK = 0;
// An opcode outside the engine's set, the script exit flag, or code that
// breaks the block's bounds (a stray jump, a truncated operand, a stack
// overflow or a pop from an empty stack, runs nested deeper than the bound).
constexpr ScriptResult SCRIPT_INVALID_CODE = 7;
// The last word of the block is not the end word.
constexpr ScriptResult SCRIPT_NO_END_WORD = 8;
// The byte size is not a multiple of 4, or an expression's first word is not
// the mark the entry expects.
constexpr ScriptResult SCRIPT_BAD_BLOCK = 9;
// An object property or method access failed.
constexpr ScriptResult SCRIPT_OBJECT_FAILED = 13;
// The block is empty.
constexpr ScriptResult SCRIPT_EMPTY_CODE = 0x10000;

// What a built-in call answers to its caller (the engine ignores it; the
// object model's method call passes it on to the method opcode).
using BuiltinResult = std::int32_t;

constexpr BuiltinResult BUILTIN_DONE = 0;
// No built-in has this number: the stack is unchanged.
constexpr BuiltinResult BUILTIN_UNKNOWN = 1;
// The number is the wait-until, which only the caller can run: the stack is
// unchanged.
constexpr BuiltinResult BUILTIN_WAIT_UNTIL = 2;
// The caller drops two cells and pushes the integer 1.
constexpr BuiltinResult BUILTIN_DROP_TWO_PUSH_ONE = 3;
