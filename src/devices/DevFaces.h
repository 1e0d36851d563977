// The faces a device shows to the collection thread and to the data centre's
// automation. Each face belongs to one device and forwards to it; a face is
// found from a thread message's wParam by looking the value up in the
// device tree, never by converting the value to a pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "rtdb/CenterDataAutomationServices.h"
#include "script/ThreadCollect.h"

class CDevObj;

// What the collection thread calls: every call goes to the device on the
// collection thread.
class CDevCollectFace final : public ICollectDevice {
public:
  explicit CDevCollectFace(CDevObj& device) : m_device(device) {}
  CDevCollectFace(const CDevCollectFace&) = delete;
  CDevCollectFace& operator=(const CDevCollectFace&) = delete;

  CDevObj& GetOwner() const { return m_device; }

  void OnTick(std::uint32_t tick) override;
  std::uint32_t MsUntilDue(std::uint32_t tick) const override;
  ICollectDevice* FindServedDevice(WPARAM param) override;
  int AttachThread(CThreadCollect* thread) override;
  void ClearThread() override;
  void InitRun() override;
  void Collect(int argument) override;
  // A child the device does not serve is not collected.
  void CollectChild(ICollectDevice& child, int argument) override;
  void WriteChannel(std::unique_ptr<CString> text) override;
  // A child the device does not serve only frees the text.
  void WriteChild(ICollectDevice& child, std::unique_ptr<CString> text) override;
  void SetPeriod(std::int32_t milliseconds) override;
  void SetEnabled(bool enabled) override;
  void OnScriptCall(std::unique_ptr<CDeviceScriptCall> call) override;
  void StopRun() override;
  std::int32_t GetCollectPeriod() const override;
  void SetCollectPeriod(std::int32_t milliseconds) override;
  bool ChildrenOnParentThread() const override;
  bool ChildrenCollectedOnOwn() const override;
  int GetChildCount() const override;
  ICollectDevice* GetChild(int index) const override;

private:
  CDevObj& m_device;
};

// What the data centre's device operations use. Without a collection thread
// the lock, the event and the write count are the device's own, so that a
// caller that raced with the thread's end still gets live objects.
class CDevAutomationFace final : public IAutomationDevice {
public:
  explicit CDevAutomationFace(CDevObj& device) : m_device(device) {}
  CDevAutomationFace(const CDevAutomationFace&) = delete;
  CDevAutomationFace& operator=(const CDevAutomationFace&) = delete;

  bool IsEnabled() override;
  bool IsRunning() override;
  WPARAM GetMessageParam() override;
  bool HasCollectionThread() override;
  DWORD GetThreadId() override;
  DWORD GetPeriodThreadId() override;
  // The collection thread's, or without a thread one of the face's own.
  std::shared_ptr<CRequestSync> GetRequestSync() override;
  void SetAnswerValue(std::int32_t value) override;
  std::int32_t GetAnswerValue() override;

private:
  CDevObj& m_device;
  const std::shared_ptr<CRequestSync> m_own = std::make_shared<CRequestSync>();
};
