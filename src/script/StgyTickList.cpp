/*
 * Keeps background functions in lists that strategy threads tick, and lets a function write its
 * output only on a change. A walk takes the list lock first and then the tick lock of each object.
 * DoTick must therefore not join, leave or query the list being walked: std::mutex is not
 * recursive, and the thread would wait on itself.
 */
#include "script/StgyTickList.h"

#include <algorithm>

#include "script/StgyDataAccess.h"
#include "script/StrategyContext.h"

// --- CStgyTickFunc -------------------------------------------------------------

CStgyTickFunc::~CStgyTickFunc() { LeaveList(); }

void CStgyTickFunc::LeaveList() {
  if (m_list) m_list->Remove(this);
  // With no list left, the base destructor's call after a derived destructor's own call does
  // nothing.
  m_list = nullptr;
}

ScriptResult CStgyTickFunc::Execute(CStrategyRun&, std::int32_t& continueFlag) {
  continueFlag = 1;
  return SCRIPT_OK;
}

ScriptResult CStgyTickFunc::Tick(const CStrategyContext& context) {
  std::lock_guard<std::mutex> guard(m_tickLock);
  return DoTick(context);
}

void CStgyTickFunc::JoinList(CStgyTickList& list) {
  if (m_list == &list) return;
  if (m_list) m_list->Remove(this);
  m_list = &list;
  list.Add(this);
}

void CStgyTickFunc::WriteOutput(const CStrategyContext& context, std::int32_t outputId, std::int32_t output) {
  // m_lastOutput starts at -1, so the outputs 0, 0, 1 cause two writes, 0 and 1. A negative id
  // returns before m_lastOutput changes.
  if (outputId < 0 || output == m_lastOutput) return;
  m_lastOutput = output;
  context.data->SetIntValue(outputId, output);
}

// --- CStgyTickList -------------------------------------------------------------

void CStgyTickList::Add(CStgyTickFunc* function) {
  if (!function) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_functions.push_back(function);
}

void CStgyTickList::Remove(CStgyTickFunc* function) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_functions.erase(std::remove(m_functions.begin(), m_functions.end(), function), m_functions.end());
}

void CStgyTickList::RemoveAll() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_functions.clear();
}

int CStgyTickList::GetSize() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_functions.size());
}

bool CStgyTickList::Contains(const CStgyTickFunc* function) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::find(m_functions.begin(), m_functions.end(), function) != m_functions.end();
}

void CStgyTickList::TickAll(const CStrategyContext& context) {
  // Held for the whole walk, which is what makes Remove wait until no tick is running through this
  // list.
  std::lock_guard<std::mutex> guard(m_lock);
  for (CStgyTickFunc* function : m_functions) function->Tick(context);
}
