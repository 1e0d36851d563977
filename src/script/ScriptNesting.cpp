#include "script/ScriptNesting.h"

namespace {

// The levels of the runs on this thread's stack.
thread_local CScriptNesting::State t_nesting;

}  // namespace

CScriptNesting::CScriptNesting() : m_state(t_nesting), m_entered(false) {
  if (m_state.unwinding) return;
  if (m_state.depth >= kMaxScriptNesting) {
    // Refused: every run on this thread's stack ends before the next starts.
    m_state.unwinding = true;
    return;
  }
  ++m_state.depth;
  m_entered = true;
}

CScriptNesting::~CScriptNesting() {
  if (!m_entered) return;
  // The outermost run has returned: the thread may run code again.
  if (--m_state.depth == 0) m_state.unwinding = false;
}

int CScriptNesting::CurrentDepth() { return t_nesting.depth; }
