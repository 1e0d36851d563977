/*
 * Gives the tables access to run data by forwarding each request to the data centre or script
 * engine of the table's run context. Both are looked up again for each request and never kept, so
 * a table may get its context after this object is made. When the lookup finds nothing, the call
 * returns the failure code of its own kind and leaves the output arguments alone. The base class
 * bodies give the same answers for the alarm requests, so an implementation without alarms need
 * not override them.
 */
#include "tables/TableData.h"

#include "graphics/DrawObj.h"
#include "graphics/GraphicsServices.h"
#include "rtdb/AlmEventQueue.h"
#include "rtdb/CenterData.h"
#include "script/ScriptEngine.h"
#include "script/ScriptResults.h"
#include "storage/RunDatabaseTableSource.h"

const CScriptEngine* CRunTableData::Engine() const {
  // A missing table is looked up as a null context, so callers have just one case to test: a null
  // engine.
  return GetRunEngine(m_pTable != nullptr ? m_pTable->GetRunContext() : nullptr);
}

CCenterData* CRunTableData::Centre() const {
  return GetRunCenterData(m_pTable != nullptr ? m_pTable->GetRunContext() : nullptr);
}

std::uint32_t CRunTableData::EvalExpression(const CByteArray& code, float& out) {
  const CScriptEngine* engine = Engine();
  // Without an engine the answer is the code for empty bytecode, so the caller treats it like a
  // cell that has no expression.
  return engine ? engine->EvalExpression(code, out, true) : SCRIPT_EMPTY_CODE;
}
std::uint32_t CRunTableData::EvalStringExpression(const CByteArray& code, CString& out) {
  const CScriptEngine* engine = Engine();
  return engine ? engine->EvalStringExpression(code, out, true) : SCRIPT_EMPTY_CODE;
}
int CRunTableData::GetNumberByName(const CString& name, double& value) {
  CCenterData* centre = Centre();
  return centre ? centre->GetNumberByName(name, value) : 0;
}
std::uint32_t CRunTableData::SetIntValue(std::int32_t id, std::int32_t value) {
  CCenterData* centre = Centre();
  // 2 is the bad id code: without a data centre no id can be known.
  return centre ? centre->SetIntValue(id, value) : 2;
}
std::uint32_t CRunTableData::SetFloatValue(std::int32_t id, float value) {
  CCenterData* centre = Centre();
  return centre ? centre->SetFloatValue(id, value) : 2;
}
std::uint32_t CRunTableData::SetStringValue(std::int32_t id, const CString& text) {
  CCenterData* centre = Centre();
  return centre ? centre->SetStringValue(id, text) : 2;
}
std::int32_t CRunTableData::GetPageNumber() {
  CCenterData* centre = Centre();
  return centre ? centre->GetPageNumber() : 0;
}
std::uint32_t CRunTableData::IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag) {
  CCenterData* centre = Centre();
  return centre ? centre->IsGroupMember(groupId, memberId, flag) : 2;
}
std::uint32_t CRunTableData::FindAlarmBySerial(CAlmEvent& event) {
  CCenterData* centre = Centre();
  // The not-found code is used here too, so a caller cannot tell a missing run from a serial that
  // is not queued.
  if (!centre) return static_cast<std::uint32_t>(CAlmEventQueue::kNotFound);
  return static_cast<std::uint32_t>(centre->GetAlarmEventQueue().FindBySerial(event));
}
void CRunTableData::CollectRecentAlarms(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode) {
  CCenterData* centre = Centre();
  if (centre) centre->GetAlarmEventQueue().CollectRecent(list, id, groupMode);
}

std::int32_t CRunTableData::FindDataIdAndType(const CString& name, std::int32_t& type) {
  CCenterData* centre = Centre();
  return centre ? centre->FindDataIdAndType(name, type) : -1;
}
std::uint32_t CRunTableData::GetStringValue(std::int32_t id, CString& value) {
  CCenterData* centre = Centre();
  return centre ? centre->GetStringValue(id, value) : 2;
}
std::int32_t CRunTableData::GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) {
  CCenterData* centre = Centre();
  // -1 marks the failure, and members keeps whatever the caller had in it.
  return centre ? centre->GetGroupMembers(id, members) : -1;
}
int CRunTableData::GetNameById(std::int32_t id, CString& name) {
  CCenterData* centre = Centre();
  return centre ? centre->GetNameById(id, name) : 0;
}

HisQueryServices CRunTableData::HistoryServices() {
  // The table source is stateless: without a database of its own it asks
  // the main frame's at every call.
  static CRunDatabaseTableSource tables;
  // The result holds plain pointers to the shared source and to this object, so this object must
  // outlive any query that uses them.
  return HisQueryServices{&tables, this};
}

std::uint32_t ITableData::IsGroupMember(std::int32_t, std::int32_t, std::int32_t&) { return 2; }

std::uint32_t ITableData::FindAlarmBySerial(CAlmEvent&) {
  return static_cast<std::uint32_t>(CAlmEventQueue::kNotFound);
}

void ITableData::CollectRecentAlarms(IAlarmEventList&, std::int32_t, std::int32_t) {}

CRunTableData& NoRunTableData() {
  // One object serves all callers. It has no table and holds no other state, so sharing it mixes
  // nothing between them.
  static CRunTableData none(nullptr);
  return none;
}
