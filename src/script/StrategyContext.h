// What the evaluation of run strategies works with: the engine that runs
// their compiled expressions and programs, the data access, the strategy
// blocks that call-strategy functions address, and the device directory of
// the device functions. CStrategyRun is one evaluation on one thread: the
// context plus the nesting depth of strategies that call strategies.
#pragma once

#include <cstdint>

#include "script/ScriptResults.h"

class CScriptEngine;
class CStrategyBlocks;
class IStgyDataAccess;
class IStgyDeviceDirectory;

// A strategy that calls strategies deeper than this answers
// STRATEGY_CALL_TOO_DEEP instead of nesting further.
constexpr int kMaxStrategyCallDepth = 16;

// Result of a call-strategy function past the nesting bound. Like every
// non-zero result it ends the evaluation of every block it is nested in.
constexpr ScriptResult STRATEGY_CALL_TOO_DEEP = 0x10010;

struct CStrategyContext {
  // Required: the engine runs on the strategy's thread (never as the UI
  // thread), the data access reads and writes data objects.
  const CScriptEngine* engine = nullptr;
  IStgyDataAccess* data = nullptr;
  // The blocks the call-strategy functions resolve their numbers in; none
  // means the run's g_StrategyBlocks.
  CStrategyBlocks* blocks = nullptr;
  // The devices by name, for the device functions; none: no device is found.
  IStgyDeviceDirectory* devices = nullptr;

  CStrategyBlocks& Blocks() const;
};

class CStrategyRun {
public:
  explicit CStrategyRun(const CStrategyContext& context) : m_context(context) {}
  CStrategyRun(const CStrategyRun&) = delete;
  CStrategyRun& operator=(const CStrategyRun&) = delete;

  const CStrategyContext& Context() const { return m_context; }
  const CScriptEngine& Engine() const { return *m_context.engine; }
  IStgyDataAccess& Data() const { return *m_context.data; }

  int Depth() const { return m_depth; }

  // Holds one level of nesting for its lifetime; Entered is false (and no
  // level is taken) when the bound is reached.
  class CNesting {
  public:
    explicit CNesting(CStrategyRun& run) : m_run(run), m_entered(run.m_depth < kMaxStrategyCallDepth) {
      if (m_entered) ++m_run.m_depth;
    }
    ~CNesting() {
      if (m_entered) --m_run.m_depth;
    }
    CNesting(const CNesting&) = delete;
    CNesting& operator=(const CNesting&) = delete;
    bool Entered() const { return m_entered; }

  private:
    CStrategyRun& m_run;
    bool m_entered;
  };

private:
  const CStrategyContext& m_context;
  int m_depth = 0;
};
