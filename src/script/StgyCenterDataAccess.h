// The strategies' data access over the data centre.
#pragma once

#include "script/StgyDataAccess.h"

// Adapts the data centre to the interface through which strategy conditions and functions reach
// their data, so that they depend on the interface alone. The adapter holds a reference to the
// centre and no other state, so nothing is remembered between calls. The centre's type is only
// declared here, which is enough for a reference; the calls that need its definition are in the
// source file.
class CCenterData;

// Forwards every operation to the data centre.
class CStgyCenterDataAccess final : public IStgyDataAccess {
public:
  // Being explicit, it keeps a centre from converting silently into an adapter.
  explicit CStgyCenterDataAccess(CCenterData& centre) : m_centre(centre) {}

  std::uint32_t GetTypeById(std::int32_t id, std::int32_t& type) override;
  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& value) override;
  std::uint32_t GetFloatValue(std::int32_t id, float& value) override;
  std::uint32_t GetStringValue(std::int32_t id, CString& value) override;
  std::uint32_t GetEventValue(std::int32_t id, CString& text, std::int32_t& changeCount) override;
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) override;
  std::uint32_t SetFloatValue(std::int32_t id, float value) override;
  std::uint32_t SetStringValue(std::int32_t id, const CString& value) override;
  std::uint32_t SetEventValue(std::int32_t id, const CString& value, std::int32_t stamp) override;
  std::uint32_t GetAlarmBits(std::int32_t id, std::uint32_t& bits) override;
  std::uint32_t GetAlarmCount(std::int32_t id, std::int32_t& count) override;
  std::uint32_t GetAlarmAcked(std::int32_t id, std::int32_t& flag) override;
  std::uint32_t GetAlarmLimit(std::int32_t id, std::int32_t selector, float& value) override;
  std::uint32_t SetAlarmLimit(std::int32_t id, float value, std::int32_t selector) override;
  std::uint32_t AckAlarm(std::int32_t id) override;
  std::uint32_t SaveData(std::int32_t id) override;
  std::uint32_t SaveDataAtTime(std::int32_t id, std::int64_t seconds, std::int32_t milliseconds) override;
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override;
  std::uint32_t IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag) override;
  void MarkChangeNotify(const std::vector<std::int32_t>& ids) override;
  std::int32_t FindAlarmEvent(CAlmEvent& event) override;

private:
  // Not owned: the centre must outlive this object. A reference cannot be bound again, so an
  // adapter serves one centre for its whole life.
  CCenterData& m_centre;
};
