// The opcodes of the device-script engine, described once. The word of
// opcode n is 0xFF000001 + n, as in the bytecode engine, but many numbers
// mean other things here (locals, device globals, arrays, references).
//
// Each row: number, mnemonic, the operands that follow the opcode word. The
// enum, the lookup table and the interpreter's dispatch are made from this
// list; numbers that are not in it (10-13, 50, 54, 58, 63-70, 84-88 and all
// beyond 109) end a run with -1.
#pragma once

#include <cstdint>

enum class DsOperands : std::uint8_t {
  kNone,
  kWord,     // one operand word (a local or global index, a constant, a jump distance)
  kTwo,      // two operand words
  kText,     // zero-terminated bytes in strlen / 4 + 1 words
  kBlock,    // a byte length L, then L bytes; the pc steps L / 4 words
  kBuiltin,  // a built-in word 0xF0000000 + n
};

#define VEXO_DEVSCRIPT_OPCODES(X) \
  X(0, LDDATA, kTwo)              \
  X(1, LDDATAF, kTwo)             \
  X(2, APPDATA, kTwo)             \
  X(3, LDLOC, kWord)              \
  X(4, LDLOC2, kWord)             \
  X(5, APPLOC, kWord)             \
  X(6, LDLOCB, kWord)             \
  X(7, LDCI, kWord)               \
  X(8, LDCF, kWord)               \
  X(9, APPSTR, kText)             \
  X(14, MODEI, kNone)             \
  X(15, MODEF, kNone)             \
  X(16, MODES, kNone)             \
  X(17, MODES2, kNone)            \
  X(18, MODEB, kNone)             \
  X(19, ADD, kNone)               \
  X(20, SUB, kNone)               \
  X(21, MUL, kNone)               \
  X(22, DIV, kNone)               \
  X(23, IDIV, kNone)              \
  X(24, POW, kNone)               \
  X(25, MOD, kNone)               \
  X(26, LXOR, kNone)              \
  X(27, LOR, kNone)               \
  X(28, LAND, kNone)              \
  X(29, LNOT, kNone)              \
  X(30, GT, kNone)                \
  X(31, GE, kNone)                \
  X(32, LT, kNone)                \
  X(33, LE, kNone)                \
  X(34, EQ, kNone)                \
  X(35, NE, kNone)                \
  X(36, STDATAI, kTwo)            \
  X(37, STDATAF, kTwo)            \
  X(38, STDATAS, kTwo)            \
  X(39, STEVENT, kTwo)            \
  X(40, STLOCI, kWord)            \
  X(41, STLOCF, kWord)            \
  X(42, STLOCS, kWord)            \
  X(43, STLOCB, kWord)            \
  X(44, STGLBI, kWord)            \
  X(45, STGLBF, kWord)            \
  X(46, STGLBS, kWord)            \
  X(47, STGLBB, kWord)            \
  X(48, JMP, kWord)               \
  X(49, JZ, kWord)                \
  X(51, CALLB, kBuiltin)          \
  X(52, LDCINT, kWord)            \
  X(53, END, kNone)               \
  X(55, RESTI, kNone)             \
  X(56, RESTF, kNone)             \
  X(57, RESTS, kNone)             \
  X(59, RESTB, kNone)             \
  X(60, SETMODE, kNone)           \
  X(61, DROP, kNone)              \
  X(62, PUSHMODE, kNone)          \
  X(71, CALLREF, kBlock)          \
  X(72, PAIR, kTwo)               \
  X(73, PAIR2, kTwo)              \
  X(74, PAIR3, kTwo)              \
  X(75, LDSTRC, kWord)            \
  X(76, LDSTRCX, kWord)           \
  X(77, LDSTRC2, kWord)           \
  X(78, APPSTRC, kWord)           \
  X(79, LDSTRC3, kWord)           \
  X(80, LDGLBI, kWord)            \
  X(81, LDGLBF, kWord)            \
  X(82, APPGLBS, kWord)           \
  X(83, LDGLBB, kWord)            \
  X(89, STLAI, kWord)             \
  X(90, STLAF, kWord)             \
  X(91, STLAB, kWord)             \
  X(92, STLAS, kWord)             \
  X(93, STGAI, kWord)             \
  X(94, STGAF, kWord)             \
  X(95, STGAB, kWord)             \
  X(96, STGAS, kWord)             \
  X(97, LDLAI, kWord)             \
  X(98, LDLAF, kWord)             \
  X(99, APPLAS, kWord)            \
  X(100, LDLAB, kWord)            \
  X(101, LDGAI, kWord)            \
  X(102, LDGAF, kWord)            \
  X(103, APPGAS, kWord)           \
  X(104, LDGAB, kWord)            \
  X(105, PUSHMODE2, kNone)        \
  X(106, REFLOC, kWord)           \
  X(107, REFGLB, kWord)           \
  X(108, MARK, kWord)             \
  X(109, PAIR4, kTwo)

enum DevScriptOp : std::uint32_t {
#define VEXO_DEVSCRIPT_OP_ENUM(n, name, operands) DSOP_##name = n,
  VEXO_DEVSCRIPT_OPCODES(VEXO_DEVSCRIPT_OP_ENUM)
#undef VEXO_DEVSCRIPT_OP_ENUM
};

constexpr std::uint32_t DEVSCRIPT_MAX_OPCODE = 109;
constexpr std::uint32_t DEVSCRIPT_OPCODE_BASE = 0xFF000001u;
constexpr std::uint32_t DEVSCRIPT_END = 0xFF000036u;
constexpr std::uint32_t DEVSCRIPT_REF_LOCAL = 0xFF00006Bu;
constexpr std::uint32_t DEVSCRIPT_REF_GLOBAL = 0xFF00006Cu;
constexpr std::uint32_t DEVSCRIPT_BUILTIN_BASE = 0xF0000000u;
constexpr std::uint32_t DEVSCRIPT_WAIT_UNTIL = 0xF000003Au;

inline constexpr std::uint32_t DevScriptOpWord(std::uint32_t n) { return DEVSCRIPT_OPCODE_BASE + n; }

struct DevScriptOpInfo {
  std::uint32_t number;
  const char* mnemonic;
  DsOperands operands;
};

// The opcode of number n, or none when n is not a valid opcode.
const DevScriptOpInfo* FindDevScriptOp(std::uint32_t n);
// The opcode of the mnemonic, or none.
const DevScriptOpInfo* FindDevScriptOp(const char* mnemonic);
