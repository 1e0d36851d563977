// One device of the running project as the code outside the device
// framework controls it: the data centre's automation interface and the
// device function of the run strategies both post requests to the device's
// collection thread and wait for it to report them done. A view holds only
// the document's view of the device and reaches the collection thread anew
// at every call, so a thread that ended or was replaced is never used.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "os/Sync.h"
#include "os/WinTypes.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "script/StgyFuncDev.h"

class CString;
class CThreadCollect;
class IDocDevice;
class IFrmAutomationDeviceLink;

class CFrmDeviceView final : public IAutomationDevice, public IStgyDevice {
public:
  explicit CFrmDeviceView(IDocDevice& device) : m_device(device) {}

  // Both faces
  WPARAM GetMessageParam() override;
  DWORD GetThreadId() override;
  DWORD GetPeriodThreadId() override;
  // The serving thread's lock, done event and write count; without a serving
  // thread the view's own stand in (callers ask whether the device collects
  // first and then use none of them).
  std::shared_ptr<CRequestSync> GetRequestSync() override;

  // IAutomationDevice
  bool IsEnabled() override;
  bool IsRunning() override;
  bool HasCollectionThread() override;
  void SetAnswerValue(std::int32_t value) override;
  std::int32_t GetAnswerValue() override;

  // IStgyDevice
  bool IsCollecting() override { return HasCollectionThread(); }

private:
  IFrmAutomationDeviceLink* Link() const;
  CThreadCollect* Serving() const;

  IDocDevice& m_device;
  const std::shared_ptr<CRequestSync> m_own = std::make_shared<CRequestSync>();
};

// One view per device met, kept while this object lives: a view holds
// nothing but the device's address, so a view found again for a reused
// address serves the device now there. Safe to use from any thread.
class CFrmDeviceViews {
public:
  CFrmDeviceView& ViewOf(IDocDevice& device);

private:
  std::mutex m_lock;
  std::map<IDocDevice*, std::unique_ptr<CFrmDeviceView>> m_views;
};

// The devices of the running project, looked up anew at every call.
class IFrmDeviceLookup {
public:
  virtual ~IFrmDeviceLookup() = default;
  // A top-level device or a direct child of one, name compared ignoring case.
  virtual IDocDevice* FindDeviceByName(const CString& name) = 0;
  virtual IDocDevice* FindDeviceById(std::int32_t id) = 0;
};

// The devices of the device document that is loading or was loaded last
// (GetDevDoc); none while there is no such document.
class CFrmDevDocLookup final : public IFrmDeviceLookup {
public:
  IDocDevice* FindDeviceByName(const CString& name) override;
  IDocDevice* FindDeviceById(std::int32_t id) override;
};
