// The device framework as the device document sees it: the factory that
// makes devices of every registered type (in place of a build without
// devices), and the document's view of one device of a tree, which loads
// and writes the device, answers its children, and, for a top-level device,
// owns its collection thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/DevObj.h"
#include "shell/DevDocDevice.h"
#include "shell/FrmMainAutomation.h"

class CCenterData;
class IDevScriptMethodList;
class CDevCollectThread;

class CFrmDeviceFactory final : public IDeviceFactory {
public:
  // Throws std::logic_error naming the class when a device class's type id
  // or class name was registered twice.
  explicit CFrmDeviceFactory(CCenterData& centre);
  ~CFrmDeviceFactory() override;

  std::unique_ptr<IDocDevice> CreateDevice(std::int32_t typeId) override;
  std::unique_ptr<IDocDevice> CreateDeviceByClass(const CString& className) override;
  CDevLoadContext* GetDeviceLoadContext() override { return &m_load; }
  void ResetDeviceIdCounter() override { m_load.deviceCounter = 0; }
  void StopAllPorts() override;
  // Libraries go with the devices that loaded them.
  void FreeUnusedLibraries() override {}

  CDevFactory& Devices() { return m_devices; }
  // The object model's method list that script devices made from now on
  // call through (kind-1 references of their procedures); not owned.
  void SetScriptMethodList(const IDevScriptMethodList* methods) { m_pScriptMethods = methods; }
  CDevLoadContext& LoadContext() { return m_load; }

private:
  CCenterData& m_centre;
  const IDevScriptMethodList* m_pScriptMethods = nullptr;
  CDevFactory m_devices;
  CDevLoadContext m_load{m_devices};
};

class CDocDevObj final : public IDocDevice, public IFrmAutomationDeviceLink, public IScriptDevice {
public:
  static constexpr DWORD kStopWaitMs = 10000;
  // A top-level device: the view shares the tree with its thread.
  CDocDevObj(std::shared_ptr<CDevObj> tree, CDevLoadContext& load);
  // A device below a top-level one.
  CDocDevObj(CDevObj& device, CDevLoadContext& load);
  ~CDocDevObj() override;

  CDevObj& Device() const { return *m_device; }

  std::int32_t GetDevType() const override { return m_device->GetDevType(); }
  const CString& GetName() const override { return m_device->GetName(); }
  bool SerializeStream(CByteStream& stream) override;
  // The device's run-time class and its archive form (children included).
  const char* GetRuntimeClassName() const override;
  void SerializeArchive(CArchive& archive) override;

  int GetChildCount() const override { return static_cast<int>(m_children.size()); }
  IDocDevice* GetChild(int index) const override;
  IDocDevice* FindChildByName(const CString& name) const override;
  IDocDevice* FindById(std::int32_t id) override;

  bool HasCollectThread() const override { return m_thread != nullptr; }
  void RequestCollectStop() override;
  bool WaitCollectThread(std::uint32_t timeoutMs) override;
  void DetachCollectThread() override;
  void ClearCollectThread() override;
  bool StartCollectThread(C0DocDev& doc) override;
  CWinThread* CreateCollectThread(IRunThreadHost& host) override;

  void SetRunFlag() override { m_device->SetRunFlag(); }
  bool GetEnabled() const override { return m_device->GetEnabled() == 1; }
  void SetEnabled(bool enabled) override { m_device->SetEnabled(enabled ? 1 : 0); }
  std::int32_t EditProperties() override { return m_device->EditProperties(); }
  // The script device (type 40) takes device-script calls.
  IScriptDevice* AsScriptDevice() override;
  bool ExecRequest(IDeviceCallRecord& record) override { return m_device->ExecRequest(record); }
  CString GetFailureNotice() const override { return m_device->GetFailureNotice(); }

  // IFrmAutomationDeviceLink
  bool GetRunFlag() const override { return m_device->IsRunning(); }
  WPARAM GetThreadParam() override { return m_device->GetMessageParam(); }
  CThreadCollect* GetServingThread() override;
  CThreadCollect* GetPeriodThread() override;
  std::int32_t GetAnswerValue() const override { return m_device->GetRequestResult(); }
  void SetAnswerValue(std::int32_t value) override { m_device->SetRequestResult(value); }

private:
  class CStartSignal;
  void BuildChildViews();

  std::shared_ptr<CDevObj> m_tree;  // top level only
  CDevObj* m_device;
  CDevLoadContext& m_load;
  std::vector<std::unique_ptr<CDocDevObj>> m_children;
  std::unique_ptr<CStartSignal> m_signal;
  std::unique_ptr<CDevCollectThread> m_thread;
};
