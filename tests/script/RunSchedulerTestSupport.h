// Helpers of the strategy-thread and run-scheduler tests: a thread-safe trace
// that strategies write into through probe built-ins, strategy entries built
// from compiled programs, and an engine over a fake data centre.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/Sync.h"
#include "script/BuiltinTable.h"
#include "script/OpCodes.h"
#include "script/ScriptFlags.h"
#include "script/StrategyContext.h"
#include "StgyTestSupport.h"
#include "support/StrategyImageWriter.h"

// Built-in numbers of the probes.
constexpr std::int32_t kProbeRecord = 21;       // records "run <tag>"
constexpr std::int32_t kProbeGate = 22;         // records, then waits at the gate; ends on the exit flag
constexpr std::int32_t kProbeStubbornGate = 23; // records, then waits at the gate, whatever the flags say

// A trace of what happened, in order, from any thread.
class RunTrace {
public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.push_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lines;
  }
  int Count(const std::string& line) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
  }
  // Index of the first (or last) line equal to `line`; -1 when none.
  int First(const std::string& line) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = std::find(m_lines.begin(), m_lines.end(), line);
    return it == m_lines.end() ? -1 : static_cast<int>(it - m_lines.begin());
  }
  int Last(const std::string& line) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = std::find(m_lines.rbegin(), m_lines.rend(), line);
    return it == m_lines.rend() ? -1 : static_cast<int>(m_lines.rend() - it) - 1;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.clear();
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// What the probe built-ins work with.
struct ProbeState {
  RunTrace* trace = nullptr;
  CEvent gate{FALSE, TRUE};
  std::atomic<int> atGate{0};
};

inline BuiltinResult ProbeRecordBuiltin(CBuiltinCall& call) {
  auto* probe = static_cast<ProbeState*>(call.context);
  probe->trace->Add("run " + std::to_string(call.PopInt()));
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

inline BuiltinResult ProbeGateBuiltin(CBuiltinCall& call) {
  auto* probe = static_cast<ProbeState*>(call.context);
  probe->trace->Add("run " + std::to_string(call.PopInt()));
  ++probe->atGate;
  while (probe->gate.Wait(2) != WAIT_OBJECT_0 && !ScriptsStopRequested()) {
  }
  --probe->atGate;
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

inline BuiltinResult ProbeStubbornGateBuiltin(CBuiltinCall& call) {
  auto* probe = static_cast<ProbeState*>(call.context);
  probe->trace->Add("run " + std::to_string(call.PopInt()));
  ++probe->atGate;
  probe->gate.Wait(INFINITE);
  --probe->atGate;
  call.PushFloat(0.0f);
  return BUILTIN_DONE;
}

// Programs of strategy rows.
inline StgyByteVector ProbeProgram(std::int32_t probe, std::int32_t tag) {
  return ToVector(Statements(Code().PushI(tag).Call(static_cast<std::uint32_t>(probe)).Op(OP_Discard)));
}
// Records the tag, then jumps to itself for ever (the exit flag ends it).
inline StgyByteVector EndlessProgram(std::int32_t tag) {
  return ToVector(
      Statements(Code().PushI(tag).Call(kProbeRecord).Op(OP_Discard).Op(OP_Jump).Int(-1)));
}

// A block whose one row always holds and runs the program.
inline StgyBlockSpec ProgramBlock(std::int32_t number, const StgyByteVector& program, std::int32_t enabled = 1) {
  StgyBlockSpec block;
  block.rows.push_back(StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncProg(program)));
  block.name = "S" + std::to_string(number);
  block.number = number;
  block.enabled = enabled;
  return block;
}

// The base members of a trigger; the kind is read from the entry and sorts
// the trigger into its list.
inline stgyimg::TriggerBase TriggerFor(std::int32_t kind, std::int32_t strategy, std::int32_t number = 1) {
  stgyimg::TriggerBase base;
  base.number = number;
  base.strategy = strategy;
  base.kind = kind;
  return base;
}

inline stgyimg::TriggerLoopSpec CyclicEvery(std::int32_t ms) {
  stgyimg::TriggerLoopSpec spec;
  spec.mode = 0;
  spec.period = ms;
  return spec;
}

// An engine with the probes over a fake data centre, and a context over it.
class StrategyEngineFixture {
public:
  StrategyEngineFixture() : engine(data, builtins, nullptr) {
    probe.trace = &trace;
    builtins.Register(kProbeRecord, ProbeRecordBuiltin, &probe);
    builtins.Register(kProbeGate, ProbeGateBuiltin, &probe);
    builtins.Register(kProbeStubbornGate, ProbeStubbornGateBuiltin, &probe);
    context.engine = &engine;
    context.data = &data;
  }

  RunTrace trace;
  ProbeState probe;
  FakeStgyData data;
  CBuiltinTable builtins;
  CScriptEngine engine;
  CStrategyContext context;
};

// Polls until the condition holds or the time passes; its last value.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
