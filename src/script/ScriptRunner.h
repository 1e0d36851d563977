// The run loop of the engine: the registers and resources of one run and the
// execution of its words. Internal to the engine (ScriptRunLoop.cpp holds the
// dispatch, ScriptWait.cpp the waits and the object opcodes).
#pragma once

#include <cstdint>

#include "os/CString.h"
#include "os/Sync.h"
#include "rtdb/CenterData.h"
#include "script/CodeBlock.h"
#include "script/ScriptFlags.h"
#include "script/ScriptNesting.h"
#include "script/ScriptResults.h"
#include "script/ScriptRun.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptStack.h"

// The run loop dispatches its own words by computed goto where the compiler
// has labels as values (GCC, Clang), else by a plain switch; both use the
// loop's one list of handlers. Define it to 0 to build the switch.
#ifndef VEXO_SCRIPT_THREADED_DISPATCH
#if defined(__GNUC__)
#define VEXO_SCRIPT_THREADED_DISPATCH 1
#else
#define VEXO_SCRIPT_THREADED_DISPATCH 0
#endif
#endif

class COleVariant;
class CScriptTemps;

// The data lock of a run's stretch of reads: taken at the first read, given
// back on Release and at the latest when the run's runner goes.
class CScriptReadLock {
public:
  explicit CScriptReadLock(CCriticalSection* section) : m_section(section) {}
  ~CScriptReadLock() { Release(); }
  CScriptReadLock(const CScriptReadLock&) = delete;
  CScriptReadLock& operator=(const CScriptReadLock&) = delete;

  void Take() {
    if (m_held) return;
    m_section->Lock();
    m_held = true;
  }
  void Release() {
    if (!m_held) return;
    m_section->Unlock();
    m_held = false;
  }

private:
  CCriticalSection* m_section;
  bool m_held = false;
};

// The set-up and the end of a run are inline, so that an evaluation's entry
// makes and ends its run without a call besides the one into the loop.
class CScriptRunner {
public:
  CScriptRunner(const CScriptEngine& engine, const CCodeView& code, CScriptStack& stack,
                CScriptTemps& temps, bool uiThread, const COleVariant* args, int argCount)
      : m_engine(engine),
        m_data(engine.Data()),
        m_centre(engine.DirectCentre()),
        m_dataReads(m_centre ? &m_centre->GetDataLock() : nullptr),
        m_code(code),
        m_stack(stack),
        m_temps(temps),
        m_frame{stack, temps, m_resources, uiThread},
        m_args(args),
        m_argCount(args ? argCount : 0) {}
  CScriptRunner(const CScriptRunner&) = delete;
  CScriptRunner& operator=(const CScriptRunner&) = delete;

  template <bool kWithArgs>
  ScriptResult Run(std::uint32_t start) {
    m_pc = start;
    m_stack.ClearFault();
    // Code nested too deep on this thread runs nothing (and has taken
    // nothing); the runs around it end at their next check.
    if (!m_nesting.Entered()) return SCRIPT_INVALID_CODE;
    if (MayContinue()) {
      Execute<kWithArgs>();
    } else {
      m_result = SCRIPT_INVALID_CODE;
    }
    ReleaseDataReads();
    m_resources.Release();
    return m_result;
  }

private:
  // Modes of the operator opcodes.
  static constexpr std::int32_t kModeInt = 1;
  static constexpr std::int32_t kModeFloat = 2;
  static constexpr std::int32_t kModeString = 3;

  // The loop over the words: the common words run here with pc and stack
  // top in locals; every other word, and a common word whose operands or
  // cells are not all there, goes to Step.
  template <bool kWithArgs>
  void Execute();
  // The word whose opcode word is the one before m_pc: false when the run
  // ends (m_result says how).
  template <bool kWithArgs>
  bool Step();
  // Whether the run may go on to its next word: no exit request, no broken
  // stack, no unwinding from too deep a nesting.
  bool MayContinue() const {
    return !ScriptsStopRequested() && !m_stack.HasFault() && !m_nesting.Unwinding();
  }
  // Gives the data lock back: before every word that may call out, block or
  // run code, at every backward jump and at the end of the run, so that it is
  // held only over a straight stretch of the run's own words.
  void ReleaseDataReads() { m_dataReads.Release(); }

  bool ReadOperand(std::uint32_t& word) { return m_code.Read(m_pc, word) || Fault(); }
  bool ReadIdField(std::int32_t& id, std::int32_t& field);
  // A byte block (count, then bytes): where its bytes lie in the code, and pc
  // moved past it.
  bool ReadBlockSpan(const BYTE*& bytes, std::uint32_t& count);
  // A byte block copied into `out`.
  bool ReadByteBlock(CByteArray& out);
  // Ends the run because the code is broken.
  bool Fault() {
    m_result = SCRIPT_INVALID_CODE;
    return false;
  }
  // Ends the run with a failed data access's code (true when the code is 0).
  bool Check(std::uint32_t code) {
    if (code == 0) return true;
    m_result = code;
    return false;
  }

  void PushIntAsMode(std::int32_t v) {
    if (m_mode == kModeFloat) m_stack.PushFloat(static_cast<float>(v));
    else m_stack.PushInt(v);
  }
  void PushFloatAsMode(float f) {
    if (m_mode == kModeFloat) m_stack.PushFloat(f);
    else m_stack.PushInt(TruncToInt32(f));
  }
  // The text of the string cell on top, or none.
  CString* TopText() {
    const CScriptValue* top = m_stack.TopCell();
    return top ? top->AsString() : nullptr;
  }

  bool OpGetObject(bool isFloat);
  bool OpAppendObjectText();
  bool OpAppendText();
  // A binary word: its two operands popped, the operation of the mode
  // (float mode, or the others) pushed.
  void OpBinary(float (*floatOp)(float, float), std::int32_t (*intOp)(std::int32_t, std::int32_t));
  void OpLogic(std::uint32_t op);
  bool OpSetInt();
  bool OpSetFloat();
  bool OpSetText(bool isEvent);
  bool OpJump(bool conditional);
  bool OpCall();
  void OpConvertString();
  void OpPushArgument(std::int32_t k);

  // ScriptWait.cpp: the object opcodes and the waits.
  bool OpObject(std::uint32_t op);
  bool OpCallMethod();
  bool OpWaitUntil();
  bool OpMethodWait();
  // Reads the wait block that follows and wraps it into an expression.
  bool ReadWaitExpression(CByteArray& expression);
  // One pass of a worker-thread wait: false when the wait must end.
  bool WorkerWaitStep();
  // Evaluates the wrapped condition into `condition` (unchanged on failure).
  // False when the thread unwinds from too deep a nesting: the run ends.
  bool EvaluateCondition(const CByteArray& expression, float& condition);

  // This run's level of nesting on its thread; taken first, given back last.
  CScriptNesting m_nesting;
  const CScriptEngine& m_engine;
  IScriptDataAccess& m_data;
  CCenterData* m_centre;    // read directly when the access allows it
  CScriptReadLock m_dataReads;  // its data lock, held over a stretch of reads
  const CCodeView& m_code;
  CScriptStack& m_stack;
  CScriptTemps& m_temps;
  CScriptRunResources m_resources;
  CScriptFrame m_frame;
  const COleVariant* m_args;
  int m_argCount;
  std::uint32_t m_pc = 0;
  std::int32_t m_mode = kModeFloat;
  ScriptResult m_result = SCRIPT_OK;
  CString m_text;  // scratch for texts read from data objects
};
