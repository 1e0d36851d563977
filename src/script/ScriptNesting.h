// CScriptNesting: the bound on code that runs code on one thread.
//
// Every run of the engine holds one level for its lifetime, whatever started
// it: a wait condition inside a wait (the wait-until and the method wait), a
// built-in or an object-model method or property that evaluates an expression
// or runs a script, a message dispatched while a UI-thread script waits, a
// strategy program. Each level costs native stack (an expression's cell array
// alone is 8 KB, a statement block's 32 KB), so downloaded code that nests
// without end would overflow the thread's stack.
//
// A run that would be level kMaxScriptNesting + 1 does not start; it and every
// run it is nested in end with 7. From the refusal until the thread's
// outermost run has returned, the thread is unwinding: no new run starts
// there and every running one ends at its next check (after the call that
// refused, at the latest at its next backward jump or call).
#pragma once

#include <cstddef>

// 32 levels. The costliest level is a statement block (a handler run by an
// object method or a pumped message): its 2048-cell array makes about 34 KB
// of stack with the sanitizers, an expression level (a wait condition) about
// 10 KB. 32 statement levels thus take about 1.1 MB: inside the stack of a
// strategy thread (below), with room left for the frames between the levels
// and below the outermost. Projects nest a wait inside a wait condition once
// or twice, and a UI-thread wait runs the scripts of a few other windows
// while it waits: far below 32.
constexpr int kMaxScriptNesting = 32;

// The stack of a thread that runs strategy programs. Measured: the script
// tests, whose deepest runs take every kind of level to the bound, pass
// under a stack limit of 1152 KiB in the optimised build (1088 KiB
// overflows) and of 1536 KiB in the debug build with AddressSanitizer
// (1152 KiB overflows); 2 MiB leaves more than half again over the first.
constexpr std::size_t kScriptThreadStackBytes = 2 * 1024 * 1024;

class CScriptNesting {
public:
  struct State {
    int depth = 0;
    bool unwinding = false;
  };

  // Takes one level on the calling thread, unless the bound is reached or the
  // thread is unwinding from a refusal. Inline: every evaluation of an
  // expression takes and gives back a level.
  CScriptNesting() : m_state(ThreadState()), m_entered(false) {
    if (m_state.unwinding) return;
    if (m_state.depth >= kMaxScriptNesting) {
      Refuse();
      return;
    }
    ++m_state.depth;
    m_entered = true;
  }
  ~CScriptNesting() {
    if (!m_entered) return;
    // The outermost run has returned: the thread may run code again.
    if (--m_state.depth == 0) m_state.unwinding = false;
  }
  CScriptNesting(const CScriptNesting&) = delete;
  CScriptNesting& operator=(const CScriptNesting&) = delete;

  // False: this run must not start.
  bool Entered() const { return m_entered; }
  // True while the thread unwinds from a refusal: the run must end with 7.
  bool Unwinding() const { return m_state.unwinding; }

  // The levels the calling thread holds now.
  static int CurrentDepth() { return ThreadState().depth; }

private:
  // The levels of the runs on the calling thread's stack.
  static State& ThreadState() {
    static thread_local State state;
    return state;
  }
  // Refused: every run on this thread's stack ends before the next starts.
  void Refuse() { m_state.unwinding = true; }

  State& m_state;
  bool m_entered;
};
