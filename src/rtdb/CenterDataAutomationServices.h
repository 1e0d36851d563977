// What the data centre's automation object needs of the layers above the
// data centre: the devices of the run and their collection threads, the main
// frame's window table, the run's strategy blocks, the script engine's
// expression entries and the property lists of the script object model. The
// shell, the device framework, the run scheduler and the object model
// implement these and install them in CCenterDataAutomationSource; until
// then the automation members answer their failure codes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/WinTypes.h"

class CString;
struct CRequestSync;

// One device as the automation interface controls it.
class IAutomationDevice {
public:
  virtual ~IAutomationDevice() = default;
  virtual bool IsEnabled() = 0;
  virtual bool IsRunning() = 0;
  // The device as the wParam of its thread messages.
  virtual WPARAM GetMessageParam() = 0;
  // True while the device has its collection-thread record, the thread's
  // handles and a thread id (the collection thread clears them when it
  // ends).
  virtual bool HasCollectionThread() = 0;
  // The thread that serves the device's requests.
  virtual DWORD GetThreadId() = 0;
  // The thread of a period change: the parent's when the device has a parent
  // that does not collect its children on their own, else the device's own.
  virtual DWORD GetPeriodThreadId() = 0;
  // The lock of the collection-thread record, the event the collection
  // thread sets when it has answered a request, and the writes posted to the
  // thread and not handled yet (the thread takes one off after each write).
  // Held for the whole request: it outlives the thread.
  virtual std::shared_ptr<CRequestSync> GetRequestSync() = 0;
  // The answer value that the collection thread sets for a write command.
  virtual void SetAnswerValue(std::int32_t value) = 0;
  virtual std::int32_t GetAnswerValue() = 0;
};

class IAutomationDevices {
public:
  virtual ~IAutomationDevices() = default;
  // The device of that name among the parent devices and their children,
  // or none. The device stays while the run lasts.
  virtual IAutomationDevice* FindDeviceByName(const CString& name) = 0;
  // The name of the device with that id; false when there is none.
  virtual bool GetDeviceNameById(std::int32_t id, CString& name) = 0;
};

class IAutomationWindows {
public:
  virtual ~IAutomationWindows() = default;
  // The name of the window-table row with that index; false (name
  // untouched) when the index is out of range.
  virtual bool GetWindowNameAt(std::int32_t index, CString& name) = 0;
};

class IAutomationStrategies {
public:
  virtual ~IAutomationStrategies() = default;
  // The number of strategy blocks of the run.
  virtual std::int32_t GetStrategyCount() = 0;
  // The name of block `index`; false when out of range.
  virtual bool GetStrategyName(std::int32_t index, CString& name) = 0;
  // Runs the first block of that name (case ignored): 1 when there is none,
  // else 0.
  virtual std::int32_t RunStrategyByName(const CString& name) = 0;
};

class IAutomationExpressions {
public:
  virtual ~IAutomationExpressions() = default;
  // Runs compiled expression bytes as a float or a text expression; false
  // when the run failed (the output is then untouched).
  virtual bool EvalExpression(const std::vector<std::uint8_t>& code, float& out) = 0;
  virtual bool EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) = 0;
};

class IDataPropertyNames {
public:
  virtual ~IDataPropertyNames() = default;
  // The position of a property name (compared ignoring case) in the
  // property list of the type node with that id in the first type root;
  // false when there is no such node or name.
  virtual bool FindPropertyNumber(std::int32_t typeNode, const CString& property, int& number) = 0;
};
