// The script stores that live as long as the data centre: the 128 script
// timers (bound properties written through the data centre's object-model
// tree, waits ended by its stop event), the 256 numeric arrays, the 32
// script events and the external library table. The shell makes one beside
// its data centre and hands the stores to the run's built-ins; the data
// centre's load and close hooks reach them through the steps below.
#pragma once

#include <cstdint>
#include <memory>

#include "script/ScriptTimers.h"

class CCenterData;
class CDllFuncTable;
class CScriptArrays;
class CScriptEvents;
class CString;

// A timer's bound property, set through CCenterData::SetObjectProperty.
class CTimerWriterOnCenterData final : public ITimerPropertyWriter {
public:
  explicit CTimerWriterOnCenterData(CCenterData& centre) : m_centre(centre) {}
  int SetObjectProperty(const CByteArray& path, float f, std::int32_t i, const CString& text, int type) override;

private:
  CCenterData& m_centre;
};

class CScriptStoresOnCenterData {
public:
  // The data centre must outlive this.
  explicit CScriptStoresOnCenterData(CCenterData& centre);
  ~CScriptStoresOnCenterData();
  CScriptStoresOnCenterData(const CScriptStoresOnCenterData&) = delete;
  CScriptStoresOnCenterData& operator=(const CScriptStoresOnCenterData&) = delete;

  CScriptTimers& Timers() { return *m_timers; }
  CScriptArrays& Arrays() { return *m_arrays; }
  CScriptEvents& Events() { return *m_events; }
  CDllFuncTable& Libraries() { return *m_libraries; }

  // The load's steps: the timer file follows the project file's name, the
  // timers are read back and resumed, and the library table forgets its
  // names (the libraries stay loaded).
  void OnLoad(const CString& projectFile);
  // The close's steps: every timer brought up to date and written, every
  // library unloaded.
  void OnClose();

private:
  CTimerWriterOnCenterData m_writer;
  std::unique_ptr<CScriptTimers> m_timers;
  std::unique_ptr<CScriptArrays> m_arrays;
  std::unique_ptr<CScriptEvents> m_events;
  std::unique_ptr<CDllFuncTable> m_libraries;
};
