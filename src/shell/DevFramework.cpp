/*
 * Gives the device document its view of the devices. The factory makes a device by type id or
 * class name and wraps it in a view that shares ownership of it; a load then fills the device and
 * builds a matching tree of child views, which only borrow their devices. A view made with the
 * shared tree can also own a collection thread, which is created, resumed, asked to stop, waited
 * for and then cleared or given up. The views keep a reference to the factory's load context, so
 * the factory must outlive them.
 */
#include "shell/DevFramework.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "common/ByteStream.h"
#include "devices/DevCollectThread.h"
#include "devices/DevRegistry.h"
#include "devscript/DevScript.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "ports/LinkDevices.h"
#include "ports/PortDevices.h"
#include "rtdb/CenterData.h"
#include "script/ThreadHost.h"

CFrmDeviceFactory::CFrmDeviceFactory(CCenterData& centre) : m_centre(centre) {
  // Every device class, by type id and by class name, from the folders'
  // tables. A class given twice is a build fault: start-up names it and stops.
  const char* failed = nullptr;
  // The chain ends at the first table that fails, so failed still names that class. The address of
  // m_pScriptMethods is passed because the list is still null here and is set later by
  // SetScriptMethodList.
  const bool registered = RegisterDriverDevices(m_devices, &failed) && RegisterPortDevices(m_devices, &failed) &&
                          RegisterLinkDevices(m_devices, &failed) && RegisterProtocolDevices(m_devices, &failed) &&
                          RegisterScriptDevices(m_devices, &m_pScriptMethods, &failed);
  if (!registered) {
    throw std::logic_error(std::string("device class registration failed: type id or class name of ") +
                           (failed != nullptr ? failed : "?") + " taken twice");
  }
}

CFrmDeviceFactory::~CFrmDeviceFactory() = default;

std::unique_ptr<IDocDevice> CFrmDeviceFactory::CreateDevice(std::int32_t typeId) {
  std::unique_ptr<CDevObj> device = m_devices.CreateDevice(typeId);
  if (device == nullptr) return nullptr;
  // Ownership becomes shared here so that a collection thread can hold the tree together with the
  // view.
  return std::make_unique<CDocDevObj>(std::shared_ptr<CDevObj>(std::move(device)), m_load);
}

std::unique_ptr<IDocDevice> CFrmDeviceFactory::CreateDeviceByClass(const CString& className) {
  std::unique_ptr<CDevObj> device = m_devices.CreateDeviceByClass(className);
  if (device == nullptr) return nullptr;
  return std::make_unique<CDocDevObj>(std::shared_ptr<CDevObj>(std::move(device)), m_load);
}

void CFrmDeviceFactory::StopAllPorts() { m_centre.GetComPortRegistry().StopAll(); }

// The end of a restarted thread's initialisation, for the wait of a
// property edit. Only the thread's own start and end signal it.
class CDocDevObj::CStartSignal final : public IRunThreadHost {
public:
  void SignalThreadDone(CWinThread*) override { m_done.SetEvent(); }
  void AddPeriodicCall(CWinThread*) override {}
  void InitTimedTriggers() override {}
  void RunTimedStrategies() override {}
  std::uint32_t SaveData(std::int32_t) override { return 0; }
  std::uint32_t SaveDataAtTime(std::int32_t, std::int64_t, std::int32_t) override { return 0; }
  CEvent& Done() { return m_done; }

private:
  // Starts unset and is manual reset: once signalled it stays set until StartCollectThread resets
  // it.
  CEvent m_done{FALSE, TRUE};
};

// m_tree is declared before m_device, so it is already filled when m_device takes its pointer. No
// child views are built yet; a load does that. Child views get neither m_tree nor m_signal, which
// is why the thread starters test m_tree first.
CDocDevObj::CDocDevObj(std::shared_ptr<CDevObj> tree, CDevLoadContext& load)
    : m_tree(std::move(tree)), m_device(m_tree.get()), m_load(load), m_signal(std::make_unique<CStartSignal>()) {}

CDocDevObj::CDocDevObj(CDevObj& device, CDevLoadContext& load) : m_device(&device), m_load(load) {
  BuildChildViews();
}

CDocDevObj::~CDocDevObj() {
  // A thread the document did not stop is asked to stop here; one that does
  // not end in time keeps its share of the tree until it does.
  if (m_thread != nullptr) {
    std::unique_ptr<CThreadCollect> thread = std::move(m_thread);
    CThreadCollect::StopAndJoin(thread, kStopWaitMs);
  }
  m_children.clear();
}

// The constructor of each child view calls this again for its own children, so one call mirrors
// the whole subtree in the device's order.
void CDocDevObj::BuildChildViews() {
  m_children.clear();
  for (int i = 0; i < m_device->GetChildCount(); ++i) {
    m_children.push_back(std::make_unique<CDocDevObj>(*m_device->GetChild(i), m_load));
  }
}

bool CDocDevObj::SerializeStream(CByteStream& stream) {
  if (stream.IsStoring()) {
    m_device->StoreStream(stream);
    return true;
  }
  // The child views hold plain pointers into the device's children, so they go before a load that
  // may replace those. They are built again even after a load that was cut short, to match what
  // the device then holds.
  m_children.clear();
  const bool whole = m_device->LoadStream(stream, m_load);
  BuildChildViews();
  return whole;
}

const char* CDocDevObj::GetRuntimeClassName() const { return m_device->GetRuntimeClass()->m_lpszClassName; }

void CDocDevObj::SerializeArchive(CArchive& archive) {
  if (archive.IsStoring()) {
    m_device->Serialize(archive);
    return;
  }
  m_children.clear();
  try {
    m_device->Serialize(archive);
  } catch (...) {
    // The views must match whatever children the broken read left behind before the exception goes
    // on to the caller.
    BuildChildViews();
    throw;
  }
  BuildChildViews();
}

IDocDevice* CDocDevObj::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)].get();
}

IDocDevice* CDocDevObj::FindChildByName(const CString& name) const {
  for (const auto& child : m_children) {
    if (child->GetName() == name) return child.get();
  }
  return nullptr;
}

// A device is tested before its children, so if an id occurs twice the first one in tree order is
// found.
IDocDevice* CDocDevObj::FindById(std::int32_t id) {
  if (m_device->GetDeviceId() == id) return this;
  for (auto& child : m_children) {
    if (IDocDevice* found = child->FindById(id)) return found;
  }
  return nullptr;
}

CWinThread* CDocDevObj::CreateCollectThread(IRunThreadHost& host) {
  // Null for a child view, which has no tree to share, and while a thread is still held. The new
  // thread is not resumed here, and the returned pointer is borrowed from m_thread.
  if (m_tree == nullptr || m_thread != nullptr) return nullptr;
  m_thread = CDevCollectThread::Create(m_tree, &host, THREAD_PRIORITY_HIGHEST);
  return m_thread.get();
}

void CDocDevObj::RequestCollectStop() {
  if (m_thread != nullptr) m_thread->RequestStop();
}

bool CDocDevObj::WaitCollectThread(std::uint32_t timeoutMs) {
  // No thread counts as one that has ended.
  if (m_thread == nullptr) return true;
  return m_thread->WaitForStop(timeoutMs == kNoTimeLimit ? INFINITE : timeoutMs);
}

// The move leaves m_thread null, so a new thread can be created afterwards.
void CDocDevObj::DetachCollectThread() { CDevCollectThread::GiveUp(std::move(m_thread)); }

// Call it only after the thread has ended, since the thread object is destroyed here.
void CDocDevObj::ClearCollectThread() { m_thread.reset(); }

bool CDocDevObj::StartCollectThread(C0DocDev&) {
  if (m_tree == nullptr || m_thread != nullptr) return false;
  // The event may still be set from an earlier start, and the wait below would then end before the
  // new thread is initialised.
  m_signal->Done().ResetEvent();
  m_thread = CDevCollectThread::Create(m_tree, m_signal.get(), THREAD_PRIORITY_NORMAL);
  if (m_thread == nullptr) return false;
  m_thread->ResumeThread();
  // The initialisation signals and then suspends the thread; it ends early
  // only when its start failed.
  while (WaitWithPump(m_signal->Done(), 50) != WAIT_OBJECT_0) {
    // Without this test a thread that ended without signalling would keep the loop waiting
    // forever.
    if (m_thread->HasEnded()) break;
  }
  m_thread->ResumeThread();
  return true;
}

IScriptDevice* CDocDevObj::AsScriptDevice() {
  // Every view inherits IScriptDevice, so a cast would succeed for any device; the type id decides
  // instead.
  return m_device->GetDevType() == CDevScript::kTypeId ? this : nullptr;
}

// Asks the device and not m_thread, because a child view owns no thread.
CThreadCollect* CDocDevObj::GetServingThread() { return m_device->GetCollectThread(); }

CThreadCollect* CDocDevObj::GetPeriodThread() {
  const CDevObj* parent = m_device->GetParent();
  // A child whose parent does not tick its children separately is timed by the parent's thread; a
  // top-level device, having no parent, falls through to its own.
  if (parent != nullptr && parent->GetChildrenTickedSeparately() == 0) return parent->GetCollectThread();
  return m_device->GetCollectThread();
}
