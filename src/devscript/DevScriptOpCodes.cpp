/*
 * Expands the opcode list into one constant table and searches it front to back, by number or by
 * exact, case-sensitive mnemonic; its rows have static lifetime, so a returned pointer stays
 * valid.
 */
#include "devscript/DevScriptOpCodes.h"

#include <cstring>

namespace {

constexpr DevScriptOpInfo kOps[] = {
#define VEXO_DEVSCRIPT_OP_INFO(n, name, operands) {n, #name, DsOperands::operands},
    VEXO_DEVSCRIPT_OPCODES(VEXO_DEVSCRIPT_OP_INFO)
#undef VEXO_DEVSCRIPT_OP_INFO
};

}  // namespace

const DevScriptOpInfo* FindDevScriptOp(std::uint32_t n) {
  for (const DevScriptOpInfo& op : kOps) {
    if (op.number == n) return &op;
  }
  return nullptr;
}

const DevScriptOpInfo* FindDevScriptOp(const char* mnemonic) {
  if (!mnemonic) return nullptr;
  for (const DevScriptOpInfo& op : kOps) {
    if (std::strcmp(op.mnemonic, mnemonic) == 0) return &op;
  }
  return nullptr;
}
