// A run strategy: a block of rows, each row a cell of conditions and one
// function. Evaluating a block evaluates its rows in order with one continue
// flag: a row whose conditions all hold executes its function, and a
// function that clears the flag ends the block.
//
// Loading: every LoadFromStream answers false when it met a type code that is
// not in its factory's table. The stream is misaligned after such a code, so
// the caller stops reading there; what was read before it is kept by the
// object (the conditions before it, the row without its function).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "os/WinTypes.h"
#include "script/ScriptResults.h"

class CByteStream;
class CStrategyConn;
class CStrategyFunc;
class CStrategyRun;
class CThreadStrategy;

class CStrategyCell {
public:
  CStrategyCell();
  ~CStrategyCell();
  CStrategyCell(const CStrategyCell&) = delete;
  CStrategyCell& operator=(const CStrategyCell&) = delete;

  // Deletes the conditions, then reads the count and each condition's type
  // code and data.
  bool LoadFromStream(CByteStream& stream);
  // Evaluates the conditions in order into `result` and stops at the first
  // that does not hold or answers an error. A cell without conditions leaves
  // `result` as it was.
  ScriptResult Evaluate(CStrategyRun& run, std::int32_t& result);

  void Add(std::unique_ptr<CStrategyConn> condition);
  int GetCount() const { return static_cast<int>(m_conditions.size()); }
  CStrategyConn* GetAt(int index) const;

private:
  std::vector<std::unique_ptr<CStrategyConn>> m_conditions;
};

class CStrategyRow {
public:
  CStrategyRow();
  ~CStrategyRow();
  CStrategyRow(const CStrategyRow&) = delete;
  CStrategyRow& operator=(const CStrategyRow&) = delete;

  // Deletes the cell and the function, then reads has-conditions (and the
  // cell), has-function (and the function's code and data).
  bool LoadFromStream(CByteStream& stream);
  // Evaluates the cell into the continue flag. When it holds (1) the function
  // runs with the flag; when it does not (0) the flag becomes 1 so that the
  // next row is tried, and the function does not run. A platform exception
  // inside the row goes to the exception policy and the row answers 0.
  ScriptResult Evaluate(CStrategyRun& run, std::int32_t& continueFlag);

  void SetCell(std::unique_ptr<CStrategyCell> cell);
  void SetFunction(std::unique_ptr<CStrategyFunc> function);
  CStrategyCell* GetCell() const { return m_cell.get(); }
  CStrategyFunc* GetFunction() const { return m_function.get(); }

private:
  std::unique_ptr<CStrategyCell> m_cell;
  std::unique_ptr<CStrategyFunc> m_function;
};

class CStrategyBlock {
public:
  CStrategyBlock();
  ~CStrategyBlock();
  CStrategyBlock(const CStrategyBlock&) = delete;
  CStrategyBlock& operator=(const CStrategyBlock&) = delete;

  // Deletes the rows, then reads the row count, the rows, the name, the
  // number and the load-time enabled value (the last three only when every
  // row could be read).
  bool LoadFromStream(CByteStream& stream);
  // Nothing when the run-time switch is 0; else the rows in order, until one
  // answers an error or leaves the continue flag at 0. The caller sets the
  // flag to 0 before the first row.
  ScriptResult Evaluate(CStrategyRun& run, std::int32_t& continueFlag);
  // Tells the function of every row which thread runs the block.
  void AttachThread(CThreadStrategy* thread);

  void AddRow(std::unique_ptr<CStrategyRow> row);
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  CStrategyRow* GetRow(int index) const;

  // Thread id of the cyclic thread that runs the block on a timer; 0 when
  // none.
  DWORD GetTimerOwner() const { return m_timerOwner.load(std::memory_order_acquire); }
  void SetTimerOwner(DWORD threadId) { m_timerOwner.store(threadId, std::memory_order_release); }
  // 1 after construction; a block with 0 evaluates nothing.
  bool IsEnabled() const { return m_enabled.load(std::memory_order_acquire) != 0; }
  void SetEnabled(bool enabled) { m_enabled.store(enabled ? 1 : 0, std::memory_order_release); }
  const CString& GetSecondText() const { return m_secondText; }
  const CString& GetName() const { return m_name; }
  void SetName(const CString& name) { m_name = name; }
  // Cyclic period in ms; 0 once the block is handed to a pool or run-once
  // thread.
  std::int32_t GetPeriod() const { return m_period.load(std::memory_order_acquire); }
  void SetPeriod(std::int32_t ms) { m_period.store(ms, std::memory_order_release); }
  std::int32_t GetInterrupt() const { return m_interrupt.load(std::memory_order_acquire); }
  void SetInterrupt(std::int32_t number) { m_interrupt.store(number, std::memory_order_release); }
  std::int32_t GetNumber() const { return m_number; }
  void SetNumber(std::int32_t number) { m_number = number; }
  // Greater than 0 means enabled.
  std::int32_t GetLoadEnabled() const { return m_loadEnabled; }
  void SetLoadEnabled(std::int32_t value) { m_loadEnabled = value; }

  // True when a row of the block holds this function.
  bool HoldsFunction(const CStrategyFunc* function) const;

private:
  std::atomic<DWORD> m_timerOwner{0};
  std::atomic<std::uint8_t> m_enabled{1};
  CString m_secondText;
  CString m_name;
  std::atomic<std::int32_t> m_period{0};
  std::atomic<std::int32_t> m_interrupt{0};
  std::vector<std::unique_ptr<CStrategyRow>> m_rows;
  std::int32_t m_number = 0;
  std::int32_t m_loadEnabled = 0;
};
