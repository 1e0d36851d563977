// The built-ins that act on single data objects beyond their values: event
// stamps and texts (29-31), alarm limits, acknowledgement and switching (36,
// 37, 44, 60), storage saves and deletions (38, 39, 42, 106), history flags
// and save times (80, 81) and the requests that the main window retains,
// saves or flushes (43, 66, 800, 801).
#pragma once

class CBuiltinTable;
class IBuiltinMainWindow;
class IDataBuiltinServices;

// Holds the neighbours the handlers reach; must outlive the table it
// registers into.
class CDataBuiltins {
public:
  CDataBuiltins(IDataBuiltinServices& data, IBuiltinMainWindow& mainWindow)
      : m_data(data), m_mainWindow(mainWindow) {}

  void Register(CBuiltinTable& table);

  IDataBuiltinServices& Data() const { return m_data; }
  IBuiltinMainWindow& MainWindow() const { return m_mainWindow; }

private:
  IDataBuiltinServices& m_data;
  IBuiltinMainWindow& m_mainWindow;
};
