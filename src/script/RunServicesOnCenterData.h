// Every service of the run's built-ins that the data centre and the platform
// give, made in one place: the shell keeps one beside its data centre and
// starts its CRunBuiltinServices from Services(), then adds what only it
// has (main window, windows, recipes, scheduler, project name, export).
#pragma once

#include "script/DataServicesOnCenterData.h"
#include "script/RunBuiltins.h"
#include "script/RunServicesOnPlatform.h"
#include "script/ScriptServicesOnCenterData.h"
#include "script/UserServicesOnCenterData.h"

class CCenterData;

class CRunServicesOnCenterData {
public:
  // The data centre (and the automatic-save records, when given) must
  // outlive this.
  explicit CRunServicesOnCenterData(CCenterData& centre, IAutoSaveTimes* autoSave = nullptr)
      : m_data(centre, autoSave), m_users(centre), m_stores(centre) {}
  CRunServicesOnCenterData(const CRunServicesOnCenterData&) = delete;
  CRunServicesOnCenterData& operator=(const CRunServicesOnCenterData&) = delete;

  // Data, users, timers, arrays, libraries and serial ports filled in; the
  // clock setter is left to the shell, which decides whether scripts may
  // set the computer's clock.
  CRunBuiltinServices Services() {
    CRunBuiltinServices s;
    s.data = &m_data;
    s.users = &m_users;
    s.timers = &m_stores.Timers();
    s.arrays = &m_stores.Arrays();
    s.libraries = &m_stores.Libraries();
    s.serial = &m_serial;
    return s;
  }

  CDataServicesOnCenterData& Data() { return m_data; }
  CUserServicesOnCenterData& Users() { return m_users; }
  CScriptStoresOnCenterData& Stores() { return m_stores; }
  CSerialChannelSourceOnPorts& Serial() { return m_serial; }

private:
  CDataServicesOnCenterData m_data;
  CUserServicesOnCenterData m_users;
  CScriptStoresOnCenterData m_stores;
  CSerialChannelSourceOnPorts m_serial;
};
