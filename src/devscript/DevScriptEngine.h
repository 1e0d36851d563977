// CDevScriptEngine: the engine of one device-procedure call. A stack machine
// over 32-bit code words with local variables, device globals, arrays, a
// byte type and nested procedure calls; built for one call, run once and
// destroyed.
//
// The code comes with the project download and runs on the device's
// collection thread at every collection, so nothing in it is trusted: every
// fetch, push and pop is checked, every index is tested against its table,
// and the run ends (-1) at its next jump or call once the owner's stop token
// is set. A fault ends the whole run; the device is not told.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "devscript/DevScriptValue.h"
#include "os/Collections.h"
#include "script/CodeBlock.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

class IDevScriptChannels;
class IDevScriptDataObjects;
class IDevScriptOwner;
struct CDevScriptServices;

// Result of a run: normal end and fault.
constexpr int DEVSCRIPT_DONE = 999;
constexpr int DEVSCRIPT_FAULT = -1;
// The deepest frame that may still call: the top frame is 0, so at most 21
// procedures nest below the top procedure.
constexpr std::int32_t DEVSCRIPT_MAX_CALL_DEPTH = 20;

// One active procedure.
class CDevScriptFrame {
public:
  CDevScriptFrame() = default;
  CDevScriptFrame(const CDevScriptFrame&) = delete;
  CDevScriptFrame& operator=(const CDevScriptFrame&) = delete;
  ~CDevScriptFrame();

  // Reads the local table at pc (count, then a type word per local and a
  // bound word for the array types) and steps over the word after it.
  // False when the table does not fit the code; the locals are then partial.
  bool LoadLocals();
  // Local k's own cell, none outside the locals.
  CDevScriptValue* Local(std::uint32_t k) { return k < m_locals.size() ? &m_locals[k] : nullptr; }

  CCodeView m_code;
  std::uint32_t m_pc = 0;  // word index of the next code word
  std::int32_t m_hasReturn = 0;
  std::int32_t m_subCall = 0;
  std::int32_t m_depth = 0;
  CString m_strName;
  std::vector<CDevScriptValue> m_locals;  // sized once; references point into it
  std::unique_ptr<CDevScriptFrame> m_caller;
};

// True when code is a whole number of words, not empty, and ends with the
// end word.
bool IsDevScriptCodeWellFormed(const CByteArray& code);

class CDevScriptEngine {
public:
  explicit CDevScriptEngine(IDevScriptOwner* owner);
  virtual ~CDevScriptEngine();
  CDevScriptEngine(const CDevScriptEngine&) = delete;
  CDevScriptEngine& operator=(const CDevScriptEngine&) = delete;

  // Argument cells in parameter order, owned by the engine; Run deletes them.
  void AddArgument(std::unique_ptr<CDevScriptValue> cell) { m_args.push_back(std::move(cell)); }
  int GetArgumentCount() const { return static_cast<int>(m_args.size()); }

  // Runs the compiled procedure. Reports nothing: the outcome reaches the
  // device through what the procedure writes. LastResult tells it to tests.
  void Run(const CByteArray& code);
  // Runs the queued call's own code buffer.
  void RunOwnCode() { Run(m_code); }
  // The instruction loop from the current frame's pc: 999 at the normal end
  // of the top procedure, -1 on a fault, 0 when a text append found no text.
  int Interpret(CScriptStack& stack, CScriptTemps& temps, bool pump);

  // First built-in stage: 0 done, 2 wait-until requested, else the code of
  // the later stages (1 for a number none handles; nothing popped or pushed).
  int CallBuiltin(std::uint32_t word, CScriptStack& stack, CScriptTemps& temps);
  // The second stage (126 to 225), and what it does not take the third
  // (226 to 340): 0 done, 3 for 217, 1 for a number neither knows (nothing
  // popped or pushed).
  int CallBuiltin2(std::uint32_t word, CScriptStack& stack, CScriptTemps& temps);
  int CallDeviceBuiltin(std::uint32_t word, CScriptStack& stack, CScriptTemps& temps);

  // Variable references of the device built-ins (the kind word popped
  // before the index). Array: 0xFF00006B a local of the current frame, any
  // other word a device global; the named cell itself. Strict: a global only
  // for exactly 0xFF00006C. Scalar: kind 1 a local, else a global; the end of
  // the reference chain. None for a bad index or a missing frame.
  CDevScriptValue* ResolveArrayRef(std::uint32_t kind, std::int32_t index);
  CDevScriptValue* ResolveArrayRefStrict(std::uint32_t kind, std::int32_t index);
  CDevScriptValue* ResolveScalarRef(std::uint32_t kind, std::int32_t index);
  // The device's channel tables, none without them.
  IDevScriptChannels* Channels();
  // The installed data objects, none when the program installed none.
  IDevScriptDataObjects* InstalledDataObjects() const;

  // A reference block (its bytes, trailer included): the interpreter's code.
  int CallByReference(const BYTE* block, std::uint32_t length, CScriptStack& stack, CScriptTemps& temps);
  // Forwards to the owner: 0 bound, 1 refused.
  int CallProcedure(std::int32_t index, CScriptStack& stack);
  // The engine's error report: discards the text.
  void ReportError(const CString& text) { (void)text; }

  // Takes a float out of a byte array (1-based byte p); 0 or -1, -2, -3, -5.
  int TakeFloatFromBytes(std::int32_t arrayIndex, std::uint32_t marker, std::int32_t p, std::int32_t targetKind,
                         std::int32_t targetIndex);

  // Frames: the current one (none between runs), and a new one made current.
  CDevScriptFrame* CurrentFrame() { return m_pFrame.get(); }
  void PushFrame(std::unique_ptr<CDevScriptFrame> frame);
  // The frame's local at the index after its reference chain, none outside.
  static CDevScriptValue* ResolveLocal(CDevScriptFrame* frame, std::uint32_t index);

  IDevScriptOwner* GetOwner() const { return m_pOwner; }
  CScriptStack& Stack() { return m_stack.Stack(); }
  CScriptTemps& Temps() { return m_temps; }
  std::int32_t GetMode() const { return m_mode; }

  std::int32_t m_nChannel = 0;
  CByteArray m_code;

  // Tests and benchmarks: the last run's result (0 before a run and when
  // Run returned before interpreting) and its instruction count.
  int LastResult() const { return m_lastResult; }
  std::uint64_t LastStepCount() const { return m_steps; }

private:
  class CInterpreter;
  void ClearRun();
  const CDevScriptServices& Services() const;

  std::vector<std::unique_ptr<CDevScriptValue>> m_args;
  CStatementStack m_stack;
  CScriptTemps m_temps;
  IDevScriptOwner* m_pOwner = nullptr;
  std::unique_ptr<CDevScriptFrame> m_pFrame;
  std::int32_t m_mode = 2;
  int m_lastResult = 0;
  std::uint64_t m_steps = 0;
};
