/*
 * Expands the shared opcode list into one constant table, handed out whole or searched by number.
 */
#include "script/OpCodes.h"

namespace {

constexpr ScriptOpInfo kOps[] = {
#define VEXO_SCRIPT_OP_INFO(n, name, operands, argsOnly) {n, #name, ScriptOperands::operands, argsOnly},
    VEXO_SCRIPT_OPCODES(VEXO_SCRIPT_OP_INFO)
#undef VEXO_SCRIPT_OP_INFO
};

constexpr int kOpCount = static_cast<int>(sizeof kOps / sizeof kOps[0]);

}  // namespace

const ScriptOpInfo* GetScriptOps(int& count) {
  count = kOpCount;
  return kOps;
}

const ScriptOpInfo* FindScriptOp(std::uint32_t n) {
  // Numbers have gaps, such as 3 to 6, so they cannot index the table.
  for (const ScriptOpInfo& op : kOps) {
    if (op.number == n) return &op;
  }
  return nullptr;
}
