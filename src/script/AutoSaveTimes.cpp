/*
 * Moves the last save of a data id's first record; an unmatched id changes nothing.
 */
#include "script/AutoSaveTimes.h"

#include "script/AutoTaskInfo.h"

void CAutoSaveTimesOnRecords::SetLastSaveTime(std::int32_t dataId, std::int64_t seconds) {
  for (CAutoTaskInfo& info : g_AutoTaskInfos) {
    if (info.DataId() == dataId) {
      info.SetLastSaveCalendarTime(seconds);
      return;
    }
  }
}
