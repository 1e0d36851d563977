#include "script/DataServicesOnCenterData.h"

#include "os/CString.h"
#include "rtdb/CenterData.h"
#include "storage/RunDatabase.h"

std::int32_t CDataServicesOnCenterData::ObjectCount() { return m_centre.GetObjectCount(); }

bool CDataServicesOnCenterData::GetEventInterval(std::int32_t id, double& seconds) {
  float s = 0.0f;
  if (m_centre.GetEventInterval(id, s) != 0) return false;
  seconds = s;
  return true;
}

bool CDataServicesOnCenterData::GetEventSeconds(std::int32_t id, double& seconds) {
  float s = 0.0f;
  if (m_centre.GetEventSeconds(id, s) != 0) return false;
  seconds = s;
  return true;
}

bool CDataServicesOnCenterData::GetEventText(std::int32_t id, CString& text) {
  return m_centre.GetEventText(id, text) == 0;
}

bool CDataServicesOnCenterData::SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float value) {
  return m_centre.SetAlarmLimitByKind(id, value, static_cast<float>(kind)) == 0.0f;
}

bool CDataServicesOnCenterData::GetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float& value) {
  return m_centre.GetAlarmLimitByKind(id, value, static_cast<float>(kind)) == 0.0f;
}

std::uint32_t CDataServicesOnCenterData::AckAlarm(std::int32_t id) { return m_centre.AckAlarm(id); }

bool CDataServicesOnCenterData::EnableAlarm(std::int32_t id, bool on) {
  return m_centre.EnableAlarm(id, on ? 1 : 0) != 0.0f;
}

bool CDataServicesOnCenterData::RequestHistoryDelete(std::int32_t id, float hours) {
  if (!(hours >= 0.0f)) return false;
  return m_centre.RequestHistoryDelete(id, hours) == 0.0f;
}

int CDataServicesOnCenterData::SaveDataById(std::int32_t id) { return static_cast<int>(m_centre.SaveDataById(id)); }

// The data centre carries the stamp in signed 32-bit fields; the bits are
// passed unchanged, as the stored record keeps them.
int CDataServicesOnCenterData::SaveDataAtTime(std::int32_t id, std::uint32_t seconds, std::uint32_t milliseconds) {
  return static_cast<int>(m_centre.SaveDataAtTime(static_cast<std::int32_t>(seconds),
                                                  static_cast<std::int32_t>(milliseconds), id));
}

std::int32_t CDataServicesOnCenterData::FindIndexById(std::int32_t id) { return m_centre.FindIndexById(id); }

// The index is the data id of the object; the run database maps it to the
// object's history table (nothing for an object without one, or without a
// run database).
void CDataServicesOnCenterData::SetHistoryFlag(std::int32_t index, bool on) {
  CRunDatabase* database = m_centre.GetRunDatabase();
  if (database != nullptr) database->SetObjectFlag(index, on ? 1 : 0);
}

void CDataServicesOnCenterData::SetAutoSaveTime(std::int32_t id, std::int64_t seconds) {
  if (m_autoSave != nullptr) m_autoSave->SetLastSaveTime(id, seconds);
}
