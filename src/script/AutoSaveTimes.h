// The last-save times of the run's automatic-save records, as the data
// built-ins set them (SetSaveTime, a calendar time): the first record of a
// data id is changed.
#pragma once

#include <cstdint>

#include "script/DataServicesOnCenterData.h"

class CAutoSaveTimesOnRecords final : public IAutoSaveTimes {
public:
  // Works on g_AutoTaskInfos, which the data-centre load fills before any run
  // thread starts and which no one resizes while a run is active.
  void SetLastSaveTime(std::int32_t dataId, std::int64_t seconds) override;
};
