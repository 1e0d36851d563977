// Strategy functions that work in the background (timers and counters) and
// the two lists that every cyclic strategy thread ticks: g_TimerFuncs and
// g_CounterFuncs.
//
// Every cyclic thread ticks the same objects: the ticks of one object are
// serialised by a lock of the object, and a list is walked, changed and
// emptied under its own lock, so it is never emptied under a thread that
// walks it. An object leaves its list when it is destroyed, so a list never
// holds an object that is gone.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "script/StrategyFunc.h"

class CStgyTickList;
struct CStrategyContext;

class CStgyTickFunc : public CStrategyFunc {
public:
  CStgyTickFunc() = default;
  ~CStgyTickFunc() override;

  // Executing the row does nothing but go on with the block.
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;
  // One tick, never at the same time as another tick of this object. An
  // engine error ends the tick at once and is answered.
  ScriptResult Tick(const CStrategyContext& context);

protected:
  virtual ScriptResult DoTick(const CStrategyContext& context) = 0;
  // Appends the object to the list (once).
  void JoinList(CStgyTickList& list);
  // Takes the object out of its list, waiting for a walk of the list that
  // may be ticking it. Derived classes call it first in their destructors, so
  // that no tick reaches a half-destroyed object.
  void LeaveList();
  // Sets the output object's integer value when the output differs from the
  // last one written (or none was written yet).
  void WriteOutput(const CStrategyContext& context, std::int32_t outputId, std::int32_t output);

  std::int32_t m_lastOutput = -1;

private:
  std::mutex m_tickLock;
  CStgyTickList* m_list = nullptr;
};

class CStgyTickList {
public:
  CStgyTickList() = default;
  CStgyTickList(const CStgyTickList&) = delete;
  CStgyTickList& operator=(const CStgyTickList&) = delete;

  void Add(CStgyTickFunc* function);
  void Remove(CStgyTickFunc* function);
  void RemoveAll();
  int GetSize() const;
  bool Contains(const CStgyTickFunc* function) const;
  // Ticks every object in list order; results are not looked at.
  void TickAll(const CStrategyContext& context);

private:
  mutable std::mutex m_lock;
  std::vector<CStgyTickFunc*> m_functions;
};

// The loaded timers and counters (not owned: their blocks own them).
extern CStgyTickList g_TimerFuncs;
extern CStgyTickList g_CounterFuncs;
