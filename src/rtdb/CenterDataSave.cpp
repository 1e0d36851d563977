// The data centre's saving entry points: the retained values and the group
// records. Both reach the storage only through the run database and the
// storage facade; until those are installed nothing can be saved, and the
// entry points say so in their results.
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"

using namespace rtdb;

int CCenterData::SaveRetainedValues() {
  // No storage to write to: the retained values were not saved.
  return 0;
}

std::uint32_t CCenterData::SaveDataById(std::int32_t id) {
  CSingleLock guard(&m_dataLock, TRUE);
  if (ObjectAt(id) == nullptr) return kResultBadId;
  // Without a run database no object has a table column: nothing is queued.
  return 0;
}

std::uint32_t CCenterData::SaveDataAtTime(std::int32_t seconds, std::int32_t milliseconds, std::int32_t id) {
  (void)seconds;
  (void)milliseconds;
  return SaveDataById(id);
}
