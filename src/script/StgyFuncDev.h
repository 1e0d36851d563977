// CStgyFuncDev (code 0x10006): enables, disables, collects, sets the period
// of or writes to a device by thread messages to its collection thread, or
// asks the main window to start it; then waits up to 1,000 ms for the
// collection thread to report the request done.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "os/CString.h"
#include "os/WinTypes.h"
#include "script/StrategyFunc.h"

struct CRequestSync;

// Thread messages to a collection thread (wParam the device).
constexpr UINT STGY_WMD_COLLECT_NOW = 0x802C;  // lParam the collect argument
constexpr UINT STGY_WMD_SET_PERIOD = 0x802D;   // lParam the period in ms
constexpr UINT STGY_WMD_ENABLE = 0x802E;       // lParam 1 enable, 0 disable
// Writes are not posted while this many are pending on the collection thread.
constexpr std::int32_t kStgyMaxPendingWrites = 100;

// What the device function needs of a device and its collection thread; the
// device framework implements it.
class IStgyDevice {
public:
  virtual ~IStgyDevice() = default;
  // The device as the wParam of its thread messages.
  virtual WPARAM GetMessageParam() = 0;
  // True when the device has a collection thread that runs and a device
  // thread id.
  virtual bool IsCollecting() = 0;
  // The thread that serves the device's requests.
  virtual DWORD GetThreadId() = 0;
  // The thread of a period change: the device's own when it has no parent or
  // its parent collects its children on their own, else the parent's.
  virtual DWORD GetPeriodThreadId() = 0;
  // The collection thread's request lock, its done event (manual reset, set
  // after every handled request) and its count of writes posted and not yet
  // handled (it takes one off after each write). Held for the whole request:
  // it outlives the thread object.
  virtual std::shared_ptr<CRequestSync> GetRequestSync() = 0;
};

class IStgyDeviceDirectory {
public:
  virtual ~IStgyDeviceDirectory() = default;
  // The device of that name, or none.
  virtual IStgyDevice* FindStgyDevice(const CString& name) = 0;
};

class CStgyFuncDev final : public CStrategyFunc {
public:
  static constexpr std::int32_t kEnable = 0;
  static constexpr std::int32_t kDisable = 1;
  static constexpr std::int32_t kStart = 2;
  static constexpr std::int32_t kCollectNow = 3;
  static constexpr std::int32_t kSetPeriod = 4;
  static constexpr std::int32_t kWrite = 5;
  // Shorter periods are not set.
  static constexpr std::int32_t kMinPeriodMs = 30;
  static constexpr DWORD kDoneWaitMs = 1000;

  void LoadFromStream(CByteStream& stream) override;
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;

  CString m_device;  // leading and trailing spaces removed
  std::int32_t m_operation = 0;
  std::int32_t m_argument = 0;
  CString m_text;

private:
  // Posts the operation's request; false when the function returns at once
  // without waiting for the done event.
  bool PostRequest(IStgyDevice& device, CRequestSync& sync) const;
  void PostWrite(IStgyDevice& device, CRequestSync& sync) const;
};
