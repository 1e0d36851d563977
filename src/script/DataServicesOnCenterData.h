// The data-object and storage built-ins over the real data centre: event
// stamps and texts, alarm limits and switching, save requests and history
// deletions (through the run database the data centre is attached to), the
// history table flags, and the automatic-save records' last save times.
#pragma once

#include <cstdint>

#include "script/DataBuiltinServices.h"

class CCenterData;

// Where the last save time of an automatic-save record is set: the owner of
// the run's automatic-save records implements it.
class IAutoSaveTimes {
public:
  virtual ~IAutoSaveTimes() = default;
  // The first record of the data id gets the time (seconds since 1970) as
  // its last save; nothing when there is none.
  virtual void SetLastSaveTime(std::int32_t dataId, std::int64_t seconds) = 0;
};

class CDataServicesOnCenterData final : public IDataBuiltinServices {
public:
  // `autoSave` may be null: then no record is ever found.
  explicit CDataServicesOnCenterData(CCenterData& centre, IAutoSaveTimes* autoSave = nullptr)
      : m_centre(centre), m_autoSave(autoSave) {}

  std::int32_t ObjectCount() override;
  bool GetEventInterval(std::int32_t id, double& seconds) override;
  bool GetEventSeconds(std::int32_t id, double& seconds) override;
  bool GetEventText(std::int32_t id, CString& text) override;
  bool SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float value) override;
  bool GetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float& value) override;
  std::uint32_t AckAlarm(std::int32_t id) override;
  bool EnableAlarm(std::int32_t id, bool on) override;
  bool RequestHistoryDelete(std::int32_t id, float hours) override;
  int SaveDataById(std::int32_t id) override;
  int SaveDataAtTime(std::int32_t id, std::uint32_t seconds, std::uint32_t milliseconds) override;
  std::int32_t FindIndexById(std::int32_t id) override;
  void SetHistoryFlag(std::int32_t index, bool on) override;
  void SetAutoSaveTime(std::int32_t id, std::int64_t seconds) override;

private:
  CCenterData& m_centre;
  IAutoSaveTimes* m_autoSave;
};
