// The opcodes of the bytecode engine, described once. The word of opcode n is
// 0xFF000001 + n; the engine finds n by adding 0x00FFFFFF to the word.
//
// Each row: number, name, the operand words that follow the opcode word, and
// whether only the argument-taking run knows it. The engine's dispatch, the
// enum and the lookup table below are all made from this one list; numbers
// that are not in it are invalid words that end a run with 7.
#pragma once

#include <cstdint>

// Operand forms that follow an opcode word.
enum class ScriptOperands : std::uint8_t {
  kNone,
  kIdField,    // a data id, then a field selector
  kInt,        // an integer constant
  kFloat,      // a float constant (IEEE single bits)
  kText,       // zero-terminated bytes in floor(length / 4) + 1 words
  kOffset,     // a jump distance in words, counted from the offset word
  kBuiltin,    // a built-in word 0xF0000000 + n
  kObjectRef,  // a byte block: int32 count L, then L bytes
  kArgIndex,   // an argument index k
};

#define VEXO_SCRIPT_OPCODES(X)                    \
  X(0, GetIntObject, kIdField, false)             \
  X(1, GetFloatObject, kIdField, false)           \
  X(2, AppendObjectText, kIdField, false)         \
  X(7, PushIntAsMode, kInt, false)                \
  X(8, PushFloatAsMode, kFloat, false)            \
  X(9, AppendText, kText, false)                  \
  X(14, ModeInt, kNone, false)                    \
  X(15, ModeFloat, kNone, false)                  \
  X(16, ModeString, kNone, false)                 \
  X(17, ModeString2, kNone, false)                \
  X(19, Add, kNone, false)                        \
  X(20, Sub, kNone, false)                        \
  X(21, Mul, kNone, false)                        \
  X(22, Div, kNone, false)                        \
  X(23, IntDiv, kNone, false)                     \
  X(24, Pow, kNone, false)                        \
  X(25, Mod, kNone, false)                        \
  X(26, LogicXor, kNone, false)                   \
  X(27, LogicOr, kNone, false)                    \
  X(28, LogicAnd, kNone, false)                   \
  X(29, LogicNot, kNone, false)                   \
  X(30, Greater, kNone, false)                    \
  X(31, GreaterEqual, kNone, false)               \
  X(32, Less, kNone, false)                       \
  X(33, LessEqual, kNone, false)                  \
  X(34, Equal, kNone, false)                      \
  X(35, NotEqual, kNone, false)                   \
  X(36, SetIntObject, kIdField, false)            \
  X(37, SetFloatObject, kIdField, false)          \
  X(38, SetStringObject, kIdField, false)         \
  X(39, SetEventObject, kIdField, false)          \
  X(48, Jump, kOffset, false)                     \
  X(49, JumpIfFalse, kOffset, false)              \
  X(51, CallBuiltin, kBuiltin, false)             \
  X(52, PushInt, kInt, false)                     \
  X(53, End, kNone, false)                        \
  X(55, ConvertInt, kNone, false)                 \
  X(56, ConvertFloat, kNone, false)               \
  X(57, ConvertString, kNone, false)              \
  X(60, SetMode, kNone, false)                    \
  X(61, Discard, kNone, false)                    \
  X(62, PushMode, kNone, false)                   \
  X(63, SetPropertyInt, kObjectRef, false)        \
  X(64, SetPropertyFloat, kObjectRef, false)      \
  X(65, SetPropertyString, kObjectRef, false)     \
  X(66, SetPropertyString2, kObjectRef, false)    \
  X(67, GetPropertyNumber, kObjectRef, false)     \
  X(68, GetPropertyNumber2, kObjectRef, false)    \
  X(69, GetPropertyText, kObjectRef, false)       \
  X(70, GetPropertyText2, kObjectRef, false)      \
  X(71, CallMethod, kObjectRef, false)            \
  X(72, PushObjectPath, kObjectRef, false)        \
  X(73, PushObjectPath2, kObjectRef, false)       \
  X(74, PushObjectPath3, kObjectRef, false)       \
  X(110, PushArgument, kArgIndex, true)

enum ScriptOp : std::uint32_t {
#define VEXO_SCRIPT_OP_ENUM(n, name, operands, argsOnly) OP_##name = n,
  VEXO_SCRIPT_OPCODES(VEXO_SCRIPT_OP_ENUM)
#undef VEXO_SCRIPT_OP_ENUM
};

// The highest opcode of the plain run; 110 exists only in the argument run.
constexpr std::uint32_t SCRIPT_MAX_OPCODE = 74;

struct ScriptOpInfo {
  std::uint32_t number;
  const char* name;
  ScriptOperands operands;
  bool argsOnly;
};

// Every opcode in ascending order, and their count.
const ScriptOpInfo* GetScriptOps(int& count);
// The opcode of number n, or none when n is not an opcode.
const ScriptOpInfo* FindScriptOp(std::uint32_t n);

inline constexpr std::uint32_t ScriptOpWord(std::uint32_t n) { return 0xFF000001u + n; }
