// The built-ins that drive user windows (21, 22, 26, 59, 108), strategies
// (25, 28, 78, 79) and devices (23, 24, 27) through the main window, the run
// scheduler and the data centre's device members.
#pragma once

#include <cstdint>

class CBuiltinTable;
class CString;
class IBuiltinMainWindow;

class IWindowBuiltinServices {
public:
  virtual ~IWindowBuiltinServices() = default;

  // The window table's state word of a window number; false when the table
  // has no such window.
  virtual bool GetWindowTableFlag(std::int32_t window, std::int32_t& word) = 0;
  // The name in a row of the window table; empty for no such row.
  virtual CString GetWindowName(std::int32_t row) = 0;
  // Opens the user window of that name and closes every other open one.
  virtual void OpenWindowsByName(const CString& name) = 0;
  // Posts the main window's 0x8042 request with the two texts and the number.
  virtual void PostSetActiveX(const CString& first, std::int32_t number, const CString& second) = 0;

  // The enabled strategy block of that number runs once in the pool.
  virtual void RunStrategyByNumber(std::int32_t number) = 0;
  // The name of strategy block `index` in load order; empty outside.
  virtual CString GetStgyName(std::int32_t index) = 0;
  virtual void EnableStrategy(std::int32_t number, bool on) = 0;
  // 1 done, else refused.
  virtual int SetStrategyPeriod(std::int32_t number, std::int32_t milliseconds) = 0;

  // 0 unknown; 1 enabled and running, 2 enabled only, 3 running only, 4
  // neither.
  virtual int GetDeviceState(const CString& device) = 0;
  // The device operation of the data centre (the low byte selects it, the
  // bits 0xF00 ask for no wait); its result.
  virtual int SetDevice(const CString& device, std::int32_t operation, const CString& parameter) = 0;
  // The name of the device with that id; empty when none.
  virtual CString GetDeviceName(std::int32_t id) = 0;
};

class CWindowBuiltins {
public:
  CWindowBuiltins(IWindowBuiltinServices& services, IBuiltinMainWindow& mainWindow)
      : m_services(services), m_mainWindow(mainWindow) {}

  void Register(CBuiltinTable& table);

  IWindowBuiltinServices& Services() const { return m_services; }
  IBuiltinMainWindow& MainWindow() const { return m_mainWindow; }

private:
  IWindowBuiltinServices& m_services;
  IBuiltinMainWindow& m_mainWindow;
};
