/*
 * Ties the script stores to one data centre: timer property writes are forwarded to it, and its
 * load and close steps are passed on to the timers and the library table.
 */
#include "script/ScriptServicesOnCenterData.h"

#include "os/CString.h"
#include "rtdb/CenterData.h"
#include "script/LibraryCall.h"
#include "script/ScriptArrays.h"

int CTimerWriterOnCenterData::SetObjectProperty(const CByteArray& path, float f, std::int32_t i, const CString& text,
                                                int type) {
  return m_centre.SetObjectProperty(path, f, i, text, type);
}

// The timers receive the address of m_writer, which is declared before them and so is built first
// and destroyed last.
CScriptStoresOnCenterData::CScriptStoresOnCenterData(CCenterData& centre)
    : m_writer(centre),
      m_timers(std::make_unique<CScriptTimers>(&m_writer, centre.GetStopEvent())),
      m_arrays(std::make_unique<CScriptArrays>()),
      m_events(std::make_unique<CScriptEvents>()),
      m_libraries(std::make_unique<CDllFuncTable>()) {}

// Defined here, where the store types the header only forward-declares are complete and can be
// deleted.
CScriptStoresOnCenterData::~CScriptStoresOnCenterData() = default;

void CScriptStoresOnCenterData::OnLoad(const CString& projectFile) {
  m_timers->SetFilePath(CScriptTimers::TimerFileName(projectFile));
  m_timers->ResetAll();
  m_libraries->Clear();
}

void CScriptStoresOnCenterData::OnClose() {
  m_libraries->FreeAll();
  m_timers->SaveAll();
}
