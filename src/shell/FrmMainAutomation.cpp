#include "shell/FrmMainAutomation.h"

#include <atomic>
#include <utility>

#include "os/Collections.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "rtdb/AutomationCentre.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationSource.h"
#include "userdlg/UserDialogProvider.h"
#include "script/RunScheduler.h"
#include "script/ScriptEngine.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/ThreadCollect.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"

// One device as the automation interface controls it: the document's view
// of the device, and, when the device framework links it, its run flag and
// the collection threads that serve it.
class CFrmAutomation::CDeviceView final : public IAutomationDevice {
public:
  explicit CDeviceView(IDocDevice& device) : m_device(device) {}

  bool IsEnabled() override { return m_device.GetEnabled(); }
  bool IsRunning() override {
    IFrmAutomationDeviceLink* link = Link();
    return link != nullptr && link->GetRunFlag();
  }
  WPARAM GetMessageParam() override {
    IFrmAutomationDeviceLink* link = Link();
    return link != nullptr ? link->GetThreadParam() : 0;
  }
  bool HasCollectionThread() override {
    const CThreadCollect* thread = Serving();
    return thread != nullptr && thread->m_nThreadID != 0 && !thread->HasEnded();
  }
  DWORD GetThreadId() override {
    const CThreadCollect* thread = Serving();
    return thread != nullptr ? thread->m_nThreadID : 0;
  }
  DWORD GetPeriodThreadId() override {
    IFrmAutomationDeviceLink* link = Link();
    const CThreadCollect* thread = link != nullptr ? link->GetPeriodThread() : nullptr;
    return thread != nullptr ? thread->m_nThreadID : 0;
  }
  // Without a serving thread the view's own lock, event and count stand in;
  // the automation interface asks HasCollectionThread first and then uses
  // none of them.
  CCriticalSection& GetThreadRecordLock() override {
    CThreadCollect* thread = Serving();
    return thread != nullptr ? thread->GetLock() : m_ownLock;
  }
  CEvent& GetAnswerEvent() override {
    CThreadCollect* thread = Serving();
    return thread != nullptr ? thread->GetDoneEvent() : m_ownEvent;
  }
  void SetAnswerValue(std::int32_t value) override {
    if (IFrmAutomationDeviceLink* link = Link()) link->SetAnswerValue(value);
  }
  std::int32_t GetAnswerValue() override {
    IFrmAutomationDeviceLink* link = Link();
    return link != nullptr ? link->GetAnswerValue() : 0;
  }
  std::atomic<std::int32_t>& GetPendingWrites() override {
    CThreadCollect* thread = Serving();
    return thread != nullptr ? thread->GetPendingWrites() : m_ownPending;
  }

private:
  IFrmAutomationDeviceLink* Link() const { return dynamic_cast<IFrmAutomationDeviceLink*>(&m_device); }
  CThreadCollect* Serving() const {
    IFrmAutomationDeviceLink* link = Link();
    return link != nullptr ? link->GetServingThread() : nullptr;
  }

  IDocDevice& m_device;
  CCriticalSection m_ownLock;
  CEvent m_ownEvent{FALSE, TRUE};
  std::atomic<std::int32_t> m_ownPending{0};
};

// The devices of the device document that is loaded.
class CFrmAutomation::CDevDocLookup final : public IFrmDeviceLookup {
public:
  IDocDevice* FindDeviceByName(const CString& name) override {
    C0DocDev* doc = GetDevDoc();
    return doc != nullptr ? doc->FindDeviceByName(name) : nullptr;
  }
  IDocDevice* FindDeviceById(std::int32_t id) override {
    C0DocDev* doc = GetDevDoc();
    return doc != nullptr ? doc->FindDeviceById(id) : nullptr;
  }
};

CFrmAutomation::CFrmAutomation(CCenterData& centre, CFrmAutomationLinks links)
    : m_centre(centre),
      m_links(std::move(links)),
      m_devDocLookup(std::make_unique<CDevDocLookup>()),
      m_source(std::make_unique<CCenterDataAutomationSource>(centre)),
      m_dialogs(std::make_unique<CUserDialogProvider>()) {
  m_source->SetDevices(this);
  m_source->SetWindows(this);
  m_source->SetStrategies(this);
  m_source->SetExpressions(this);
  m_source->SetPropertyNames(m_links.propertyNames);
}

CFrmAutomation::~CFrmAutomation() { Uninstall(); }

void CFrmAutomation::SetPropertyNames(IDataPropertyNames* names) {
  m_links.propertyNames = names;
  m_source->SetPropertyNames(names);
}

bool CFrmAutomation::Install(const CString& setName, const CString& saveName) {
  m_source->SetProjectFileNames(setName, saveName);
  if (m_installed) return true;
  m_dialogs->Install(m_centre);
  m_installed = RegisterAutomationCentre(*m_source);
  return m_installed;
}

void CFrmAutomation::Uninstall() {
  if (m_installed) RevokeAutomationCentre();
  m_installed = false;
  m_dialogs->Uninstall();
}

// --- Devices -----------------------------------------------------------------

IFrmDeviceLookup& CFrmAutomation::Devices() {
  return m_links.devices != nullptr ? *m_links.devices : *m_devDocLookup;
}

IAutomationDevice* CFrmAutomation::FindDeviceByName(const CString& name) {
  IDocDevice* device = Devices().FindDeviceByName(name);
  if (device == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(m_viewLock);
  std::unique_ptr<CDeviceView>& view = m_views[device];
  if (!view) view = std::make_unique<CDeviceView>(*device);
  return view.get();
}

bool CFrmAutomation::GetDeviceNameById(std::int32_t id, CString& name) {
  IDocDevice* device = Devices().FindDeviceById(id);
  if (device == nullptr) return false;
  name = device->GetName();
  return true;
}

// --- Windows -------------------------------------------------------------------

bool CFrmAutomation::GetWindowNameAt(std::int32_t index, CString& name) {
  return m_links.windowNameAt && m_links.windowNameAt(index, name);
}

// --- Strategies ------------------------------------------------------------------

const CStrategyBlocks& CFrmAutomation::Strategies() const {
  return m_links.strategies != nullptr ? *m_links.strategies : g_StrategyBlocks;
}

std::int32_t CFrmAutomation::GetStrategyCount() { return Strategies().GetSize(); }

bool CFrmAutomation::GetStrategyName(std::int32_t index, CString& name) {
  const CStrategyBlock* block = Strategies().GetAt(index);
  if (block == nullptr) return false;
  name = block->GetName();
  return true;
}

std::int32_t CFrmAutomation::RunStrategyByName(const CString& name) {
  CRunScheduler* scheduler = m_links.scheduler ? m_links.scheduler() : g_pRunScheduler;
  return scheduler != nullptr ? scheduler->RunStrategyByName(name) : 1;
}

// --- Expressions -------------------------------------------------------------------

namespace {

CByteArray ToByteArray(const std::vector<std::uint8_t>& code) {
  CByteArray bytes(static_cast<int>(code.size()));
  for (size_t i = 0; i < code.size(); ++i) bytes[static_cast<int>(i)] = code[i];
  return bytes;
}

}  // namespace

bool CFrmAutomation::EvalExpression(const std::vector<std::uint8_t>& code, float& out) {
  if (m_links.engine == nullptr) return false;
  return m_links.engine->EvalExpression(ToByteArray(code), out, IsUiThread()) == SCRIPT_OK;
}

bool CFrmAutomation::EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) {
  if (m_links.engine == nullptr) return false;
  return m_links.engine->EvalStringExpression(ToByteArray(code), out, IsUiThread()) == SCRIPT_OK;
}
