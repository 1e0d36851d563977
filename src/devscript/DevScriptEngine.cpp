/*
 * Sets up and tears down a device-procedure run. Run checks the code, builds the top frame, fills
 * its locals from the argument cells, starts the globals and hands over to Interpret; ClearRun
 * then drops all that the run held. Frames form a chain in which each owns its caller, with the
 * running one at the head. References are plain pointers into the locals of frames, so a frame
 * must outlive the aliases to its variables.
 */
#include "devscript/DevScriptEngine.h"

#include <algorithm>

#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOpCodes.h"
#include "devscript/DevScriptOwner.h"

// Also destroys the callers, one inside the other, through m_caller; the depth limit on procedure
// calls keeps that recursion short.
CDevScriptFrame::~CDevScriptFrame() = default;

bool CDevScriptFrame::LoadLocals() {
  std::uint32_t count = 0;
  if (!m_code.Read(m_pc, count)) return false;
  // Every local takes at least its type word: a count beyond the words left
  // is refused before anything is allocated.
  if (count > m_code.WordCount() - m_pc) return false;
  m_locals.clear();
  // Reserved in full so that adding locals never moves the ones already built.
  m_locals.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0;
    if (!m_code.Read(m_pc, type)) return false;
    m_locals.emplace_back(static_cast<std::int32_t>(type));
    CDevScriptValue& local = m_locals.back();
    if (IsDevScriptArrayType(local.m_nType)) {
      std::uint32_t bound = 0;
      if (!m_code.Read(m_pc, bound)) return false;
      // A bound outside 0..65535 leaves the array without elements.
      local.m_nBound = bound <= static_cast<std::uint32_t>(DSV_MAX_BOUND) ? static_cast<std::int32_t>(bound) : 0;
    }
    local.InitStorage();
  }
  // After this word pc stands on the first instruction.
  std::uint32_t skipped = 0;
  return m_code.Read(m_pc, skipped);
}

bool IsDevScriptCodeWellFormed(const CByteArray& code) {
  if (code.IsEmpty() || code.GetSize() % 4 != 0) return false;
  const CCodeView view(code);
  // The size test above guarantees at least one word, so the index cannot wrap.
  return view.WordAt(view.WordCount() - 1) == DEVSCRIPT_END;
}

CDevScriptEngine::CDevScriptEngine(IDevScriptOwner* owner) : m_pOwner(owner) {}

CDevScriptEngine::~CDevScriptEngine() { ClearRun(); }

void CDevScriptEngine::ClearRun() {
  // Cells on the stack may point at texts of the list: empty both.
  CScriptStack& stack = m_stack.Stack();
  while (!stack.IsEmpty()) stack.Drop();
  stack.ClearFault();
  m_temps.Clear();
  m_pFrame.reset();
  m_args.clear();
}

const CDevScriptServices& CDevScriptEngine::Services() const { return m_pOwner->Services(); }

void CDevScriptEngine::PushFrame(std::unique_ptr<CDevScriptFrame> frame) {
  if (!frame) return;
  // The old head must move into the new frame first; assigning m_pFrame before that would destroy
  // the caller.
  frame->m_caller = std::move(m_pFrame);
  m_pFrame = std::move(frame);
}

CDevScriptValue* CDevScriptEngine::ResolveLocal(CDevScriptFrame* frame, std::uint32_t index) {
  if (!frame) return nullptr;
  CDevScriptValue* local = frame->Local(index);
  return local ? local->Resolve() : nullptr;
}

namespace {

// An argument cell's value goes into the local by the local's type, field by
// field; a reference makes the local an alias.
void BindArgument(CDevScriptValue& local, const CDevScriptValue& arg) {
  // Writes to an alias reach the referenced variable. Without a reference nothing is converted: a
  // float local takes the cell's float field even if the cell holds an integer.
  if (arg.m_pRef) {
    local.m_pRef = arg.m_pRef;
    return;
  }
  switch (local.m_nType) {
    case DSV_INT: local.m_nValue = arg.m_nValue; break;
    case DSV_FLOAT: local.m_fValue = arg.m_fValue; break;
    case DSV_STRING: local.m_strValue = arg.m_strValue; break;
    case DSV_BYTE: local.m_byValue = arg.m_byValue; break;
    default: break;
  }
}

}  // namespace

void CDevScriptEngine::Run(const CByteArray& code) {
  m_lastResult = 0;
  m_steps = 0;
  if (!m_pOwner || !IsDevScriptCodeWellFormed(code)) {
    ClearRun();
    return;
  }
  auto top = std::make_unique<CDevScriptFrame>();
  top->m_code = CCodeView(code);
  // Drops a frame left over from before, so the top frame has no caller.
  m_pFrame.reset();
  PushFrame(std::move(top));
  if (!m_pFrame->LoadLocals()) {
    ClearRun();
    return;
  }
  // Surplus arguments are ignored and surplus locals keep their initial values: three arguments
  // for two locals bind two.
  const std::size_t bound = std::min(m_pFrame->m_locals.size(), m_args.size());
  for (std::size_t i = 0; i < bound; ++i) BindArgument(m_pFrame->m_locals[i], *m_args[i]);
  CScriptStack& stack = m_stack.Stack();
  while (!stack.IsEmpty()) stack.Drop();
  stack.ClearFault();
  m_pOwner->Globals().InitGlobals();
  m_lastResult = Interpret(stack, m_temps, true);
  // Deletes the argument cells too, so they must be added again before another Run.
  ClearRun();
}
