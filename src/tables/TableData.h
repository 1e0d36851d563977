// What the tables need of the run's data centre and bytecode engine: the
// evaluation of compiled expressions, numbers of data objects by name and the
// typed writes of a write-back cell. The tables reach them through this small
// face so that tests can install a fake; the run's face goes through the run
// context of the table's document.
#pragma once

#include <cstdint>

#include "storage/HisQuerySource.h"

class CByteArray;
class CCenterData;
class CDrawObj;
class CScriptEngine;
class CString;
class IAlarmEventList;
struct CAlmEvent;

class ITableData {
public:
  virtual ~ITableData() = default;
  // 0 with the value; any other code (no run, empty or bad code) leaves the
  // out value as it was.
  virtual std::uint32_t EvalExpression(const CByteArray& code, float& out) = 0;
  virtual std::uint32_t EvalStringExpression(const CByteArray& code, CString& out) = 0;
  // 1 and the value of a numeric data object; 0 for any other name.
  virtual int GetNumberByName(const CString& name, double& value) = 0;
  // 0 success, 1 wrong type, 2 bad id.
  virtual std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) = 0;
  virtual std::uint32_t SetFloatValue(std::int32_t id, float value) = 0;
  virtual std::uint32_t SetStringValue(std::int32_t id, const CString& text) = 0;
  // The page being printed (the numeric system variable -10).
  virtual std::int32_t GetPageNumber() = 0;

  // What the alarm display reads of the run's alarm events. 0 and the flag
  // (non-zero: a member of the group object); any other code is a failure.
  virtual std::uint32_t IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag);
  // 0 and the queued event with the serial the argument holds; 0x10002 when
  // no queued event has it (and without a run).
  virtual std::uint32_t FindAlarmBySerial(CAlmEvent& event);
  // Passes the newest queued events of the object (group mode 1: of the
  // group's members) to the list, under the data centre's locks; nothing
  // without a run.
  virtual void CollectRecentAlarms(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode);
};

// The run's face of one table: the data centre and engine of the run context
// of the table's document, looked up at every call (a table is made before
// it gets its document); without a table, document or run every call fails
// (0x10000, 0 or 2). It is also the data side of the table's history queries.
class CRunTableData final : public ITableData, public IHisDataSource {
public:
  // The table whose document's context is used (not owned; null: no run).
  explicit CRunTableData(const CDrawObj* table) : m_pTable(table) {}
  CRunTableData(const CRunTableData&) = delete;
  CRunTableData& operator=(const CRunTableData&) = delete;

  // The run's stored history for the table: the main frame's run database,
  // looked up at every call, and this face's data objects.
  HisQueryServices HistoryServices();

  // ITableData
  std::uint32_t EvalExpression(const CByteArray& code, float& out) override;
  std::uint32_t EvalStringExpression(const CByteArray& code, CString& out) override;
  int GetNumberByName(const CString& name, double& value) override;
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) override;
  std::uint32_t SetFloatValue(std::int32_t id, float value) override;
  std::uint32_t SetStringValue(std::int32_t id, const CString& text) override;
  std::int32_t GetPageNumber() override;
  std::uint32_t IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag) override;
  std::uint32_t FindAlarmBySerial(CAlmEvent& event) override;
  void CollectRecentAlarms(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode) override;

  // IHisDataSource
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override;
  std::uint32_t GetStringValue(std::int32_t id, CString& value) override;
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) override;
  int GetNameById(std::int32_t id, CString& name) override;

private:
  const CScriptEngine* Engine() const;
  CCenterData* Centre() const;

  const CDrawObj* m_pTable;
};

// The face that sees no run, for the parts of a table (its cells, a bare
// history grid) until the table hands them its own.
CRunTableData& NoRunTableData();
