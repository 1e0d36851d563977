/*
 * Implements the device base: a factory that makes devices from type ids or class names, the tick
 * that asks for collections, the collection pass over a device tree, and loading and storing of
 * that tree. A tick posts a collect message to the thread bound by AttachThread; the pass that
 * answers it goes through the children, serving queued requests between them, and finally takes
 * down the pending count that the tick raised. Period, enabled flag, thread pointer and pending
 * count are atomics because the timer, the collection thread and other callers touch them. Both
 * stored forms go through one set of base items, so their order is written down in a single place.
 */
#include "devices/DevObj.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/ByteStream.h"
#include "devices/DevDealMethod.h"
#include "devices/DevFieldIo.h"
#include "devices/DevStream.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Thread.h"
#include "script/ScriptFlags.h"
#include "script/StgyFuncDev.h"
#include "script/ThreadCollect.h"
#include "script/ThreadTimer.h"

// All checks come before the two maps are changed, so a refused registration leaves the factory as
// it was. A record without a create function is refused, which keeps out CDevObj's own record.
CDevFactory::RegisterResult CDevFactory::Register(std::int32_t typeId, const CRuntimeClass* record, Setup setup) {
  if (record == nullptr || record->m_lpszClassName == nullptr || record->m_pfnCreateObject == nullptr ||
      !record->IsDerivedFrom(&CDevObj::kClass)) {
    return RegisterResult::badRecord;
  }
  if (m_entries.count(typeId) != 0) return RegisterResult::idTaken;
  const std::string name = record->m_lpszClassName;
  if (m_byName.count(name) != 0) return RegisterResult::nameTaken;
  // The archive creates the class's objects by name from the class list.
  const CRuntimeClassList::AddResult added = RuntimeClasses().Add(record);
  // The same record already being in the class list is no conflict: another factory may have added
  // it before. Only a different record under this name is refused.
  if (added != CRuntimeClassList::AddResult::added && added != CRuntimeClassList::AddResult::sameRecord) {
    return RegisterResult::nameTaken;
  }
  m_entries[typeId] = Entry{record, nullptr, std::move(setup)};
  m_byName[name] = typeId;
  return RegisterResult::added;
}

// Nothing goes into m_byName here, so CreateDeviceByClass and SetUp do not find a device
// registered by maker.
CDevFactory::RegisterResult CDevFactory::Register(std::int32_t typeId, Maker maker) {
  if (!maker) return RegisterResult::badRecord;
  if (m_entries.count(typeId) != 0) return RegisterResult::idTaken;
  m_entries[typeId] = Entry{nullptr, std::move(maker), nullptr};
  return RegisterResult::added;
}

std::unique_ptr<CDevObj> CDevFactory::CreateDevice(std::int32_t typeId) const {
  auto it = m_entries.find(typeId);
  if (it == m_entries.end()) return nullptr;
  const Entry& entry = it->second;
  // An entry holds either a maker or a record, so the record is set whenever the maker is empty.
  if (entry.maker) return entry.maker();
  std::unique_ptr<CObject> object = entry.record->m_pfnCreateObject();
  // The object stays owned by its first pointer until the cast has succeeded; if it is no device,
  // it is freed on return.
  auto* device = dynamic_cast<CDevObj*>(object.get());
  if (device == nullptr) return nullptr;
  object.release();
  std::unique_ptr<CDevObj> made(device);
  if (entry.setup) entry.setup(*made);
  return made;
}

std::unique_ptr<CDevObj> CDevFactory::CreateDeviceByClass(const CString& className) const {
  auto it = m_byName.find(className.str());
  return it == m_byName.end() ? nullptr : CreateDevice(it->second);
}

void CDevFactory::SetUp(CDevObj& device) const {
  auto it = m_byName.find(device.GetRuntimeClass()->m_lpszClassName);
  if (it == m_byName.end()) return;
  // The lookup cannot miss: a name enters m_byName only together with its type id's entry, and
  // entries are not removed.
  const Entry& entry = m_entries.at(it->second);
  if (entry.setup) entry.setup(device);
}

bool RegisterDeviceRows(CDevFactory& factory, const CDevClassRow* rows, size_t count, const char** failedName,
                        CDevFactory::Setup setup) {
  // The devices' processing groups hold methods by class.
  if (!RegisterDealMethodClasses(failedName)) return false;
  // The same setup is copied into every row's entry, so it must suit all classes of the table.
  for (size_t i = 0; i < count; ++i) {
    if (factory.Register(rows[i].typeId, rows[i].record, setup) != CDevFactory::RegisterResult::added) {
      if (failedName != nullptr) {
        *failedName = rows[i].record != nullptr ? rows[i].record->m_lpszClassName : "(no class record)";
      }
      return false;
    }
  }
  return true;
}

// The base is no device of its own: the archive never creates it.
const CRuntimeClass CDevObj::kClass{"CDevObj", 0, &CObject::kClass, nullptr};

CDevObj::CDevObj() = default;
CDevObj::~CDevObj() = default;

void CDevObj::BeginChild(CDevObj&) {}
void CDevObj::EndChild(CDevObj&) {}

bool CDevObj::LoadTail(CByteStream&, CDevLoadContext&) { return true; }
void CDevObj::StoreTail(CByteStream&) const {}

bool CDevObj::PostToThread(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessage(m_nThreadId, message, wParam, lParam) != FALSE;
}

void CDevObj::OnTick(std::uint32_t tick) {
  if (m_nEnabled.load() != 1 || m_nPeriod.load() == 0) return;
  // Without this reset, a last tick from before the wrap would stay ahead of the new small ticks.
  // Counting restarts from 0, so the next request is due once the tick exceeds the period.
  if (tick < m_nLastTick) m_nLastTick = 0;  // the tick count wrapped
  const auto period = static_cast<std::uint32_t>(m_nPeriod.load());
  // The comparison is strict: with a last tick of 5000 and a period of 1000, tick 6000 does
  // nothing and tick 6001 asks for a pass.
  if (tick <= m_nLastTick + period) return;
  if (m_nPendingCollects.load() != 0) {
    // Moving the last tick on makes the device wait a full period again, rather than ask the
    // moment the running pass ends.
    m_nLastTick = tick;  // one request at a time
    return;
  }
  // Counted before posting, because the collection thread may finish the pass before the post
  // returns. Its EndPendingCollect would then find 0, and a later increment would leave the count
  // at 1 and block further requests.
  m_nPendingCollects.fetch_add(1);
  // A request that could not be posted never ends a pass: take it back so
  // that the device is asked again at the next period.
  if (!PostToThread(kCollectMessage, GetMessageParam(), 0)) EndPendingCollect();
  m_nLastTick = tick;
}

std::uint32_t CDevObj::MsUntilDue(std::uint32_t tick) const {
  if (m_nEnabled.load() != 1 || m_nPeriod.load() == 0) return kNotDue;
  // After a wrap the device is reported due at once, so that OnTick gets called and can reset the
  // last tick.
  if (tick < m_nLastTick) return 0;
  // OnTick acts once the tick is past the last one plus the period.
  const std::uint64_t due = static_cast<std::uint64_t>(m_nLastTick) + static_cast<std::uint32_t>(m_nPeriod.load()) + 1;
  // With a last tick of 5000, a period of 1000 and tick 5400, due is 6001 and the result 601. The
  // 64-bit sum cannot wrap, and the cap keeps a very long wait from being read as kNotDue.
  return due <= tick ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(due - tick, kNotDue - 1));
}

CString CDevObj::GetFailureNotice() const {
  std::lock_guard<std::mutex> guard(m_failureLock);
  return m_strFailureNotice;
}

bool CDevObj::NoteFailure(const std::string& said, const CString& notice) {
  {
    std::lock_guard<std::mutex> guard(m_failureLock);
    // A non-empty notice doubles as the mark that a failure was already noted; test and assignment
    // share one lock, so only one of several threads can be first.
    if (!m_strFailureNotice.IsEmpty()) return false;
    m_strFailureNotice = GbkFromUtf8("设备“") + m_strName + GbkFromUtf8("”") + notice;
  }
  std::fprintf(stderr, "vexo_runtime: the device \"%s\" %s\n", Utf8FromGbk(m_strName).c_str(), said.c_str());
  return true;
}

// Enabling and a new period can bring the device's turn nearer than the
// timer thread expects.
void CDevObj::SetEnabled(std::int32_t flag) {
  const std::int32_t value = flag != 0 ? 1 : 0;
  // The exchange yields the old value, so the timer thread is woken only by a real switch to
  // enabled. Disabling needs no wake, since OnTick checks the flag itself.
  if (m_nEnabled.exchange(value) != value && value == 1) CThreadTimer::WakeForChange();
}

void CDevObj::SetCollectPeriod(std::int32_t milliseconds) {
  m_nPeriod.store(milliseconds);
  CThreadTimer::WakeForChange();
}

// A failed exchange reloads n, so the loop retries with the current count and stops at 0. The
// floor matters because a child collected within its parent's pass may have no counted request; a
// negative count would read as pending in OnTick and silence the device.
void CDevObj::EndPendingCollect() {
  std::int32_t n = m_nPendingCollects.load();
  while (n > 0 && !m_nPendingCollects.compare_exchange_weak(n, n - 1)) {
  }
}

std::int32_t CDevObj::AttachThread(CThreadCollect* thread) {
  m_nLastTick = 0;
  // Requests counted for an earlier thread may never end a pass; left standing, they would keep
  // OnTick from asking the new thread.
  m_nPendingCollects.store(0);
  m_pThread = thread;
  if (thread != nullptr) {
    // The id must be set before the post below, which sends to m_nThreadId.
    m_nThreadId = thread->m_nThreadID;
    PostToThread(kInitRunMessage, GetMessageParam(), 0);
  } else {
    m_nThreadId = static_cast<DWORD>(-1);
  }
  if (m_nChildrenDetached == 0) {
    for (auto& child : m_children) {
      // The guard lives for one loop turn, so EndChild for this child runs before BeginChild for
      // the next.
      CDevChildGuard guard(*this, *child);
      child->AttachThread(thread);
    }
  }
  return 0;
}

std::int32_t CDevObj::WriteChannel(std::unique_ptr<CString>) { return 0; }

void CDevObj::OnScriptCall(std::unique_ptr<CDeviceScriptCall>) {}

bool CDevObj::ExecRequest(CDevRequest&) { return true; }

std::int32_t CDevObj::CollectChild(CDevObj& child, std::int32_t argument) {
  CDevChildGuard guard(*this, child);
  return child.Collect(argument);
}

std::int32_t CDevObj::Collect(std::int32_t argument) {
  if (m_nChildrenTicked == 0 && m_nChildrenDetached == 0) {
    for (auto& child : m_children) {
      // The stop marks are tested again after draining, because DrainQueue returns true on an
      // empty queue without looking at them.
      if (PassStopped() || !DrainQueue() || PassStopped()) break;
      // Enabled is read after the drain, so a request just carried out can still switch this child
      // on or off for the current pass. The child's own period plays no part here.
      if (child->GetEnabled() == 1) CollectChild(*child, argument);
    }
  }
  // Reached after a broken-off pass too; otherwise the count would stay up and OnTick would post
  // no more.
  EndPendingCollect();
  return 0;
}

bool CDevObj::PassStopped() const {
  if (g_bStopDevices.load() != 0) return true;
  // Loaded once, so that the null test and the call use the same pointer even if the thread is
  // forgotten meanwhile.
  const CThreadCollect* thread = m_pThread.load();
  return thread != nullptr && thread->IsStopping();
}

bool CDevObj::DrainQueue() {
  CThreadCollect* thread = m_pThread.load();
  // Only the collection thread's own queue is drained.
  if (thread == nullptr || ::GetCurrentThreadId() != m_nThreadId.load()) return true;
  // Bounded: a flood of requests cannot keep the pass from its children.
  constexpr int kMaxDrained = 10000;
  for (int i = 0; i < kMaxDrained; ++i) {
    MSG msg{};
    // The message is first looked at without removing it: a quit or close taken out here would
    // never reach the thread's own loop.
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
    // The thread's own loop ends the thread or stops the tree.
    if (msg.message == WM_QUIT || msg.message == WM_CLOSE) return false;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
    if (!CarryOutQueued(*thread, msg)) return false;
    if (PassStopped()) return false;
  }
  return true;
}

namespace {

// Ends a request taken from the queue as the collection thread ends it
// (the pending count first, then the done event), also when the device call
// throws.
class CQueuedRequestEnd {
public:
  CQueuedRequestEnd(CThreadCollect& thread, bool signal, bool write)
      : m_thread(thread), m_signal(signal), m_write(write) {}
  ~CQueuedRequestEnd() { m_thread.EndRequest(m_signal, m_write); }
  CQueuedRequestEnd(const CQueuedRequestEnd&) = delete;
  CQueuedRequestEnd& operator=(const CQueuedRequestEnd&) = delete;

private:
  CThreadCollect& m_thread;
  bool m_signal;
  bool m_write;
};

// The top device has no parent to prepare for it and is collected directly. Any other device goes
// through the top one, as CDevObj::CollectChild brackets its child.
void CollectServed(ICollectDevice& top, ICollectDevice& target, int argument) {
  if (&target == &top) {
    top.Collect(argument);
  } else {
    top.CollectChild(target, argument);
  }
}

}  // namespace

bool CDevObj::CarryOutQueued(CThreadCollect& thread, const MSG& msg) {
  // The poster's heap objects belong to the receiver, whatever happens.
  std::unique_ptr<CString> text;
  std::unique_ptr<CDeviceScriptCall> call;
  // lParam is a pointer only for these two messages; for the others it is a plain number, so it
  // must not be taken over as an object.
  if (msg.message == WMD_DEVICE_WRITE) text.reset(reinterpret_cast<CString*>(msg.lParam));
  if (msg.message == WMD_DEVICE_SCRIPT_CALL) call.reset(reinterpret_cast<CDeviceScriptCall*>(msg.lParam));
  if (ScriptsStopRequested()) {
    // Run stop in progress: discarded as the thread discards it. A call is
    // freed before its caller is woken.
    call.reset();
    thread.EndRequest(msg.message == WMD_DEVICE_SCRIPT_CALL, msg.message == WMD_DEVICE_WRITE);
    return false;
  }
  ICollectDevice* top = thread.GetDevice();
  // Target stays null when wParam names no device served by this thread. Such a request does
  // nothing, but it is still ended, so its sender is not left waiting. A non-null target implies a
  // non-null top.
  ICollectDevice* target = top != nullptr ? top->FindServedDevice(msg.wParam) : nullptr;
  const int argument = static_cast<int>(msg.lParam);
  switch (msg.message) {
    case WMD_DEVICE_WRITE: {
      CQueuedRequestEnd end(thread, true, true);
      // Without a top device both pointers are null and equal, hence the extra test.
      if (target == top && top != nullptr) {
        top->WriteChannel(std::move(text));
      } else if (target != nullptr) {
        top->WriteChild(*target, std::move(text));
      }
      // A write ends the pass: the remaining children are left for a later one.
      return false;
    }
    case STGY_WMD_COLLECT_NOW: {
      CQueuedRequestEnd end(thread, true, false);
      ::Sleep(0);
      if (target != nullptr) CollectServed(*top, *target, argument);
      return true;
    }
    case STGY_WMD_SET_PERIOD: {
      CQueuedRequestEnd end(thread, true, false);
      if (target != nullptr) target->SetPeriod(static_cast<std::int32_t>(msg.lParam));
      return true;
    }
    case STGY_WMD_ENABLE: {
      CQueuedRequestEnd end(thread, true, false);
      if (target != nullptr) target->SetEnabled(msg.lParam != 0);
      return true;
    }
    case WMD_DEVICE_SCRIPT_CALL:
      // Not run: freed untaken, its caller (woken by the done event) reads
      // that the call was dropped.
      call.reset();
      thread.EndRequest(true, false);
      return true;
    default:
      // Collect requests (a pass is running) and anything else.
      return true;
  }
}

std::atomic<std::int32_t>* CDevObj::GetPendingWriteCount() {
  CThreadCollect* thread = m_pThread.load();
  return thread != nullptr ? &thread->GetPendingWrites() : nullptr;
}

CDevObj* CDevObj::FindByMessageParam(WPARAM param) {
  if (GetMessageParam() == param) return this;
  if (m_nChildrenDetached != 0) return nullptr;
  for (auto& child : m_children) {
    if (CDevObj* found = child->FindByMessageParam(param)) return found;
  }
  return nullptr;
}

CDevObj* CDevObj::FindByCollectFace(const ICollectDevice& face) {
  // The face is a member of its device, so its address identifies the device.
  if (&m_collectFace == &face) return this;
  if (m_nChildrenDetached != 0) return nullptr;
  for (auto& child : m_children) {
    if (CDevObj* found = child->FindByCollectFace(face)) return found;
  }
  return nullptr;
}

std::int32_t CDevObj::WriteChild(CDevObj& child, std::unique_ptr<CString> text) {
  CDevChildGuard guard(*this, child);
  return child.WriteChannel(std::move(text));
}

void CDevObj::StopRun() {
  m_bRunning = 0;
  // Goes into detached children as well, unlike AttachThread, which leaves them out.
  for (auto& child : m_children) child->StopRun();
  m_nThreadId = 0;
  m_pThread = nullptr;
}

void CDevObj::SetPeriod(std::int32_t milliseconds) {
  if (milliseconds < 0) return;
  // Keeps the old word to put back afterwards, which need not be 0 or 1 because SetEnabledWord
  // stores any value.
  const std::int32_t enabled = m_nEnabled.exchange(0);
  m_nPeriod.store(milliseconds == 0 ? 0 : std::max(milliseconds, 30));
  m_nEnabled.store(enabled);
  CThreadTimer::WakeForChange();
}

CDevObj* CDevObj::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)].get();
}

// With 3 names, 5 data ids and no kinds the count is 5, so a channel index below it may still lie
// beyond the end of a shorter array.
std::int32_t CDevObj::GetChannelCount() const {
  return static_cast<std::int32_t>(
      std::max({m_channelNames.size(), m_channelDataIds.size(), m_channelKinds.size()}));
}

// Looks at direct children only, not at their children.
CDevObj* CDevObj::FindChildByName(const CString& name) const {
  for (const auto& child : m_children) {
    if (child->m_strName == name) return child.get();
  }
  return nullptr;
}

CDevObj* CDevObj::FindById(std::int32_t id) {
  if (m_nDeviceId == id) return this;
  for (auto& child : m_children) {
    if (CDevObj* found = child->FindById(id)) return found;
  }
  return nullptr;
}


bool CDevObj::LoadChildren(CByteStream& stream, CDevLoadContext& context,
                           std::vector<std::unique_ptr<CDevObj>>& children) {
  std::int32_t count = 0;
  // Each child takes at least the 4 bytes of its type id, which bounds a believable count by the
  // bytes left.
  if (!stream.ReadInt32(count) || !stream.CountFits(count, 4)) return false;
  // A device at the depth limit may still be loaded, provided its child count is 0.
  if (count > 0 && context.depth >= CDevLoadContext::kMaxDepth) return false;
  ++context.depth;
  bool ok = true;
  for (std::int32_t i = 0; ok && i < count; ++i) {
    std::int32_t typeId = 0;
    std::unique_ptr<CDevObj> child;
    // The steps depend on each other and stop at the first failure: the id picks the class, and
    // the new child then reads its own items, nested children included. A child that fails is
    // freed at the end of the turn.
    ok = stream.ReadInt32(typeId) && (child = context.factory.CreateDevice(typeId)) != nullptr &&
         child->LoadStream(stream, context);
    if (ok) children.push_back(std::move(child));
  }
  --context.depth;
  return ok;
}

// Holds the base's fields between the device and either stored form. Loading fills it first, so a
// stream that breaks off leaves the device's own fields untouched, and children already read are
// freed with it.
struct CDevObj::BaseItems {
  std::vector<CString> names;
  std::vector<std::int32_t> dataIds;
  std::vector<std::int32_t> kinds;
  std::vector<std::unique_ptr<CDevObj>> children;
  CString name;
  CString description;
  // Items 7 to 14: setting word 1, setting word 2, children detached,
  // setting word 3, period, children ticked separately, enabled, setting word 4.
  std::int32_t words[8] = {};
};

namespace {
// Words 0 to 7 are items 7 to 14, so index 6 is item 13, enabled.
constexpr int kEnabledWord = 6;
}  // namespace

bool CDevObj::ExchangeChildren(CDevFieldIo& io, std::vector<std::unique_ptr<CDevObj>>& children,
                               CDevLoadContext* context) const {
  if (CArchive* ar = io.Archive()) {
    if (!io.IsLoading()) {
      // Storing writes m_children directly, because the devices are owned uniquely and GatherBase
      // leaves the items' child list empty.
      WriteObjectArray(*ar, m_children);
      return true;
    }
    ReadObjectArray<CDevObj>(*ar, children, &CDevObj::kClass);
    if (context != nullptr) {
      // The archive creates children by class without the factory, so the set-up is made up for
      // here. It runs after the child has read its fields, whereas the stream form sets a child up
      // before loading it.
      for (auto& child : children) context->factory.SetUp(*child);
    }
    return true;
  }
  CByteStream& stream = *io.Stream();
  if (io.IsLoading()) return context != nullptr && LoadChildren(stream, *context, children);
  stream.WriteInt32(static_cast<std::int32_t>(m_children.size()));
  for (const auto& child : m_children) {
    // The type id goes ahead of the child's data because LoadChildren needs it to choose the
    // class.
    stream.WriteInt32(child->GetDevType());
    child->StoreStream(stream);
  }
  return true;
}

// The order of these calls is the stored format, for reading and writing alike; changing it would
// make existing data unreadable.
bool CDevObj::ExchangeBase(CDevFieldIo& io, BaseItems& items, CDevLoadContext* context) const {
  if (!io.Texts(items.names) || !io.Ints(items.dataIds) || !io.Ints(items.kinds) ||
      !ExchangeChildren(io, items.children, context) || !io.Text(items.name) || !io.Text(items.description)) {
    return false;
  }
  for (auto& word : items.words) {
    if (!io.Int(word)) return false;
  }
  return true;
}

CDevObj::BaseItems CDevObj::GatherBase() const {
  BaseItems items;
  items.names = m_channelNames;
  items.dataIds = m_channelDataIds;
  items.kinds = m_channelKinds;
  items.name = m_strName;
  items.description = m_strDescription;
  // The order must match the indexes that TakeBase reads and the position of kEnabledWord.
  const std::int32_t words[8] = {m_nSetting1, m_nSetting2,      m_nChildrenDetached, m_nSetting3,
                                 m_nPeriod.load(), m_nChildrenTicked, m_nEnabled.load(), StoredSettingWord4()};
  std::copy(std::begin(words), std::end(words), items.words);
  return items;
}

// Enabled comes separately because the two forms reduce it differently: a stored 2 becomes 0 from
// the stream and 1 from the archive.
void CDevObj::TakeBase(BaseItems& items, std::int32_t enabled) {
  m_channelNames = std::move(items.names);
  m_channelDataIds = std::move(items.dataIds);
  m_channelKinds = std::move(items.kinds);
  m_children = std::move(items.children);
  m_strName = items.name;
  m_strDescription = items.description;
  m_nSetting1 = items.words[0];
  m_nSetting2 = items.words[1];
  m_nChildrenDetached = items.words[2];
  m_nSetting3 = items.words[3];
  m_nPeriod.store(items.words[4]);  // as stored, without the SetPeriod rule
  m_nChildrenTicked = items.words[5];
  m_nEnabled.store(enabled);
  m_nConfiguredEnabled = enabled;
  m_nSetting4 = items.words[7];
}

bool CDevObj::LoadStream(CByteStream& stream, CDevLoadContext& context) {
  // The number is taken before the children load, so a parent comes before its descendants: a
  // first device gets 0, its first child 1, that child's first child 2.
  m_nDeviceId = context.deviceCounter++;
  CDevStreamIo io(stream);
  BaseItems items;
  if (!ExchangeBase(io, items, &context)) return false;
  TakeBase(items, items.words[kEnabledWord] == 1 ? 1 : 0);
  // Set only now that the children belong to this device; LoadTail can then rely on the base
  // fields, the children and their parent links.
  for (auto& child : m_children) child->m_pParent = this;
  return LoadTail(stream, context);
}

void CDevObj::StoreStream(CByteStream& stream) const {
  CDevStreamIo io(stream);
  BaseItems items = GatherBase();
  ExchangeBase(io, items, nullptr);
  StoreTail(stream);
}

void CDevObj::Serialize(CArchive& archive) {
  CDevArchiveIo io(archive);
  if (archive.IsStoring()) {
    BaseItems items = GatherBase();
    items.words[kEnabledWord] = m_nConfiguredEnabled;
    ExchangeBase(io, items, nullptr);
    return;
  }
  auto* document = dynamic_cast<IDevArchiveDocument*>(archive.m_pDocument);
  CDevLoadContext* context = document != nullptr ? document->GetDeviceLoadContext() : nullptr;
  // Without a device document (a copy of settings) the device keeps its number.
  if (context != nullptr) m_nDeviceId = context->deviceCounter++;
  BaseItems items;
  // Children number themselves while they are read in here, after this device has taken its
  // number, which gives the same order as the stream form.
  ExchangeBase(io, items, context);
  TakeBase(items, items.words[kEnabledWord] != 0 ? 1 : 0);
  if (document != nullptr) document->MakeCurrentDeviceDocument();
  for (auto& child : m_children) child->m_pParent = this;
}
