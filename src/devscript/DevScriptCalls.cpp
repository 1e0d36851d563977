// Calls through reference blocks: built-ins of the object model's method
// list (kind 1) and the device's callable procedures (kind 3).
#include <cstring>

#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOwner.h"
#include "os/Encoding.h"

namespace {

// The last three words of a block: the kind at trailer byte 0, a word that is not read here at
// byte 4, the index at byte 8.
constexpr std::uint32_t kTrailerBytes = 12;
constexpr std::uint32_t kKindBuiltin = 1;
constexpr std::uint32_t kKindProcedure = 3;

// Puts the word together from single bytes, lowest first, so the block needs no alignment: bytes
// 01 02 00 00 give 0x201 = 513.
std::uint32_t ReadWordAt(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

int CDevScriptEngine::CallByReference(const BYTE* block, std::uint32_t length, CScriptStack& stack,
                                      CScriptTemps& temps) {
  if (!block || length < kTrailerBytes) return 1;
  // The length test above keeps this unsigned subtraction from wrapping; a 20-byte block has its
  // trailer at byte 8.
  const BYTE* trailer = block + (length - kTrailerBytes);
  const std::uint32_t kind = ReadWordAt(trailer);
  const auto index = static_cast<std::int32_t>(ReadWordAt(trailer + 8));
  if (kind == kKindBuiltin) {
    // Services() goes through m_pOwner, so the owner is tested first.
    const IDevScriptMethodList* methods = m_pOwner ? Services().methods : nullptr;
    std::uint32_t word = 0;
    if (!methods || !methods->GetMethodWord(index, word)) return 1;
    return CallBuiltin(word, stack, temps);
  }
  if (kind == kKindProcedure) return CallProcedure(index, stack);
  return 1;
}

int CDevScriptEngine::CallProcedure(std::int32_t index, CScriptStack& stack) {
  if (!m_pOwner) return 1;
  return m_pOwner->CallProcedure(*this, index, stack);
}

namespace {

// A by-value parameter from the stack into its local, by its VARTYPE.
void BindByValue(CDevScriptValue& local, std::uint16_t varType, CScriptStack& stack) {
  // The parameter's type replaces the type word that LoadLocals gave the local. An absent string
  // becomes an empty one.
  switch (varType) {
    case DS_VT_I4:
      local.m_nType = DSV_INT;
      local.m_nValue = stack.PopInt();
      break;
    case DS_VT_R4:
      local.m_nType = DSV_FLOAT;
      local.m_fValue = stack.PopFloat();
      break;
    case DS_VT_BSTR: {
      const CString* s = stack.PopString();
      local.m_nType = DSV_STRING;
      local.m_strValue = s ? *s : CString();
      break;
    }
    case DS_VT_I1:
      local.m_nType = DSV_BYTE;
      local.m_byValue = stack.PopByte();
      break;
    default: break;
  }
}

}  // namespace

// Makes the callee's frame current and moves the arguments from the stack into its locals; the
// body is not run here.
int CDevScriptGlobals::CallProcedure(CDevScriptEngine& engine, const std::vector<CDevScriptProc>& procs,
                                     std::int32_t index, CScriptStack& stack) {
  if (index < 0 || static_cast<std::size_t>(index) >= procs.size()) return 1;
  const CDevScriptProc& proc = procs[static_cast<std::size_t>(index)];
  CDevScriptFrame* caller = engine.CurrentFrame();
  if (!caller) return 1;
  // A caller at depth 20 passes and its callee gets depth 21; a call from depth 21 is refused.
  if (caller->m_depth > DEVSCRIPT_MAX_CALL_DEPTH) {
    CString text;
    text.Format(GbkFromUtf8("函数调用层次太深!函数%s调用取消").c_str(), proc.m_strName.c_str());
    engine.ReportError(text);
    return 1;
  }
  auto frame = std::make_unique<CDevScriptFrame>();
  frame->m_code = CCodeView(proc.m_code);
  frame->m_strName = proc.m_strName;
  frame->m_hasReturn = proc.m_nReturnType != DS_VT_VOID ? 1 : 0;
  frame->m_subCall = 1;
  frame->m_depth = caller->m_depth + 1;
  CDevScriptFrame& callee = *frame;
  // The frame is current before the checks below, so a refusal after this point leaves it on the
  // chain until ClearRun. The callee reference and the caller pointer stay valid, because the move
  // changes the owner and not the frame's address.
  engine.PushFrame(std::move(frame));
  if (!IsDevScriptCodeWellFormed(proc.m_code) || !callee.LoadLocals()) return 1;
  const std::size_t count = proc.m_params.size();
  // A return value takes local 0 and shifts the parameters up by one: two parameters with a return
  // value need at least three locals.
  if (callee.m_locals.size() < static_cast<std::size_t>(callee.m_hasReturn) + count) return 1;
  // The last parameter is on top of the stack, so binding runs backwards; with two parameters p is
  // 1, then 0.
  for (std::size_t p = count; p-- > 0;) {
    const CDevScriptParam& param = proc.m_params[p];
    CDevScriptValue& local = callee.m_locals[p + static_cast<std::size_t>(callee.m_hasReturn)];
    if (!param.m_bByRef) {
      BindByValue(local, param.m_nVarType, stack);
      continue;
    }
    // The kind lies above the index. Kind 1 must be looked up in the caller, since the current
    // frame is already the callee.
    const std::int32_t kind = stack.PopInt();
    const std::int32_t at = stack.PopInt();
    // An index outside the caller's locals or the globals binds nothing.
    local.m_pRef = kind == 1 ? caller->Local(static_cast<std::uint32_t>(at)) : Cell(at);
    if (!local.m_pRef) {
      CString text;
      text.Format(GbkFromUtf8("调用子函数%s错误，参数%d传引用失败").c_str(), proc.m_strName.c_str(),
                  static_cast<int>(p + 1));
      // The loop goes on after the report, so the arguments of the remaining parameters are still
      // popped. The number in the text is 1-based.
      engine.ReportError(text);
    }
  }
  return 0;
}
