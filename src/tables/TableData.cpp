#include "tables/TableData.h"

#include "graphics/GraphicsServices.h"
#include "rtdb/AlmEventQueue.h"
#include "rtdb/CenterData.h"
#include "script/ScriptEngine.h"
#include "script/ScriptResults.h"
#include "storage/RunDatabaseTableSource.h"

namespace {

// Stateless: every call looks up the run's services afresh.
class CRunTableData final : public ITableData {
public:
  std::uint32_t EvalExpression(const CByteArray& code, float& out) override {
    const CScriptEngine* engine = GetGraphicsScriptEngine();
    return engine ? engine->EvalExpression(code, out, true) : SCRIPT_EMPTY_CODE;
  }
  std::uint32_t EvalStringExpression(const CByteArray& code, CString& out) override {
    const CScriptEngine* engine = GetGraphicsScriptEngine();
    return engine ? engine->EvalStringExpression(code, out, true) : SCRIPT_EMPTY_CODE;
  }
  int GetNumberByName(const CString& name, double& value) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->GetNumberByName(name, value) : 0;
  }
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->SetIntValue(id, value) : 2;
  }
  std::uint32_t SetFloatValue(std::int32_t id, float value) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->SetFloatValue(id, value) : 2;
  }
  std::uint32_t SetStringValue(std::int32_t id, const CString& text) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->SetStringValue(id, text) : 2;
  }
  std::int32_t GetPageNumber() override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->GetPageNumber() : 0;
  }
  std::uint32_t IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->IsGroupMember(groupId, memberId, flag) : 2;
  }
  std::uint32_t FindAlarmBySerial(CAlmEvent& event) override {
    CCenterData* centre = GetRunCenterData();
    if (!centre) return static_cast<std::uint32_t>(CAlmEventQueue::kNotFound);
    return static_cast<std::uint32_t>(centre->GetAlarmEventQueue().FindBySerial(event));
  }
  void CollectRecentAlarms(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode) override {
    CCenterData* centre = GetRunCenterData();
    if (centre) centre->GetAlarmEventQueue().CollectRecent(list, id, groupMode);
  }
};

// The run's data centre as the history queries look up data objects.
class CRunHisDataSource final : public IHisDataSource {
public:
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->FindDataIdAndType(name, type) : -1;
  }
  std::uint32_t GetStringValue(std::int32_t id, CString& value) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->GetStringValue(id, value) : 2;
  }
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->GetGroupMembers(id, members) : -1;
  }
  int GetNameById(std::int32_t id, CString& name) override {
    CCenterData* centre = GetRunCenterData();
    return centre ? centre->GetNameById(id, name) : 0;
  }
};

}  // namespace

std::uint32_t ITableData::IsGroupMember(std::int32_t, std::int32_t, std::int32_t&) { return 2; }

std::uint32_t ITableData::FindAlarmBySerial(CAlmEvent&) {
  return static_cast<std::uint32_t>(CAlmEventQueue::kNotFound);
}

void ITableData::CollectRecentAlarms(IAlarmEventList&, std::int32_t, std::int32_t) {}

ITableData& RunTableData() {
  static CRunTableData data;
  return data;
}

HisQueryServices RunHistoryServices() {
  // Both faces are stateless: the table source without a database of its
  // own asks the main frame's at every call.
  static CRunDatabaseTableSource tables;
  static CRunHisDataSource data;
  return HisQueryServices{&tables, &data};
}
