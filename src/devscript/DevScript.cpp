/*
 * Runs a device whose behaviour is a script held in its project. A pass, started by the collect
 * cycle, a write command or a queued call, reads the linked data objects into the channel arrays,
 * lets the processing groups and the script work on them, and writes changed channels back.
 * InitRun sizes those arrays and uses up a pass of its own before any exchange. ExecRequest posts
 * a method call to the serving thread and answers with a placeholder, not the script's result.
 * Waits watch a stop token, which is exchanged for one with a deadline while the device shuts
 * down.
 */
#include "devscript/DevScript.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "devices/DevDealGroup.h"
#include "devscript/DevScriptEngine.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/SystemThread.h"
#include "ports/DevHalComm.h"
#include "ports/DevHalTcpip.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "script/ScriptValue.h"
#include "script/ThreadCollect.h"

CDevScriptCall::CDevScriptCall(std::unique_ptr<CDevScriptEngine> engine) : m_engine(std::move(engine)) {}
CDevScriptCall::~CDevScriptCall() = default;

// Clears the device's enabled flag for a scope and puts it back, so that
// the device timer posts no further collect while a procedure runs.
class CDevScript::CEnabledGuard {
public:
  // The old flag is saved rather than assumed to be 1, so a device that was disabled before the
  // scope stays disabled after it.
  explicit CEnabledGuard(CDevScript& device) : m_device(device), m_saved(device.GetEnabled()) {
    m_device.SetEnabled(0);
  }
  ~CEnabledGuard() { m_device.SetEnabled(m_saved); }
  CEnabledGuard(const CEnabledGuard&) = delete;
  CEnabledGuard& operator=(const CEnabledGuard&) = delete;

private:
  CDevScript& m_device;
  std::int32_t m_saved;
};

CDevScript::CDevScript() {
  // The services keep pointers to members of this object, so they hold only while the device stays
  // at its address. SetCenterData assigns into m_centreData for the same reason: the pointer stays
  // good.
  m_services.laterStages = &m_stages;
  m_services.dataObjects = &m_centreData;
}

CDevScript::~CDevScript() { DeleteLinks(); }

void CDevScript::SetCenterData(CCenterData* centre) {
  m_pCentre = centre;
  // Kept apart from the pointer so that a centre set to null counts as set; Centre() then returns
  // null instead of falling back on GetCenterData().
  m_bCentreSet = true;
  m_centreData = CDevScriptCenterData(centre);
}

CCenterData* CDevScript::Centre() const { return m_bCentreSet ? m_pCentre : GetCenterData(); }

// --- Project stream -------------------------------------------------------------

bool CDevScript::LoadTail(CByteStream& stream, CDevLoadContext&) {
  // Read into a local first, so a failed read leaves the present project untouched.
  CDevScriptProject project;
  if (!ReadDevScriptProject(stream, project)) return false;
  TakeProject(std::move(project));
  return true;
}

void CDevScript::StoreTail(CByteStream& stream) const { WriteDevScriptProject(stream, m_project); }

void CDevScript::TakeProject(CDevScriptProject&& project) {
  // A second load appends its processing groups to those already held.
  std::vector<std::unique_ptr<CDevDealGroup>> groups = std::move(m_project.m_groups);
  for (auto& group : project.m_groups) groups.push_back(std::move(group));
  // The assignment replaces the whole project, groups included, which is why the held groups were
  // moved out before it and are put back after it. With two groups held and three loaded, the
  // result is five, the old ones first.
  m_project = std::move(project);
  m_project.m_groups = std::move(groups);
  // The globals are rebuilt from the new project's table; entries of the earlier load do not stay.
  m_globals.Clear();
  for (const CDevScriptProject::Global& g : m_project.m_globals) m_globals.Add(g.m_strName, g.m_nType, g.m_nBound);
}

void CDevScript::Serialize(CArchive& archive) {
  CDevObj::Serialize(archive);
  CDevScriptProject project;
  const bool loading = archive.IsLoading();
  // Loading fills the local project, so an exception here leaves m_project as it was; storing
  // reads m_project directly.
  SerializeDevScriptProject(archive, loading ? project : m_project);
  if (loading) TakeProject(std::move(project));
}

const CRuntimeClass CDevScript::kClass{"CDevScript", 0, &CDevObj::kClass, CreateObjectOf<CDevScript>};

// --- Channel tables -------------------------------------------------------------

const CString& CDevScript::GetName(std::int32_t channel) const {
  static const CString kNone;
  const auto& names = m_project.m_channelNames;
  return channel >= 0 && static_cast<std::size_t>(channel) < names.size() ? names[static_cast<std::size_t>(channel)]
                                                                          : kNone;
}

std::int32_t CDevScript::GetKind(std::int32_t channel) const {
  const auto& kinds = GetChannelKinds();
  return channel >= 0 && static_cast<std::size_t>(channel) < kinds.size() ? kinds[static_cast<std::size_t>(channel)]
                                                                          : 0;
}

// Returns 0 and stores nothing for a channel outside the script's count or the arrays, which are
// empty until InitRun sizes them. The set flag is raised even when the value is equal;
// WriteChangedChannels compares the values itself.
int CDevScript::SetChannelValue(std::int32_t channel, float value) {
  if (channel < 0 || channel >= GetScriptChannelCount() || static_cast<std::size_t>(channel) >= m_values.size()) {
    return 0;
  }
  m_values[static_cast<std::size_t>(channel)] = value;
  m_setFlags[static_cast<std::size_t>(channel)] = 1;
  return 1;
}

float CDevScript::GetChannelValue(std::int32_t channel) const {
  if (channel < 0 || channel >= GetScriptChannelCount() || static_cast<std::size_t>(channel) >= m_values.size()) {
    return 0.0f;
  }
  return m_values[static_cast<std::size_t>(channel)];
}

bool CDevScript::IsLinkedData(std::int32_t dataId) const {
  if (dataId < 0) return false;
  const auto& ids = GetChannelDataIds();
  return std::find(ids.begin(), ids.end(), dataId) != ids.end();
}

bool CDevScript::GetStringConstant(std::int32_t k, CString& out) const {
  if (k < 0 || static_cast<std::size_t>(k) >= m_project.m_strings.size()) return false;
  out = m_project.m_strings[static_cast<std::size_t>(k)];
  return true;
}

int CDevScript::CallProcedure(CDevScriptEngine& engine, std::int32_t index, CScriptStack& stack) {
  return m_globals.CallProcedure(engine, m_project.m_callables, index, stack);
}

// --- Stop token -----------------------------------------------------------------

const std::atomic<bool>& CDevScript::StopToken() const {
  // During "ExitDevice" the thread's own flag may already be set and would end the script at once,
  // so m_exitStop takes its place.
  if (m_bExiting) return m_exitStop;
  CThreadCollect* thread = GetCollectThread();
  return thread != nullptr ? thread->GetStopFlag() : m_noStop;
}

namespace {

// Sets the flag once the time has passed, unless the scope ended first.
class CDeadlineFlag {
public:
  CDeadlineFlag(std::atomic<bool>& flag, std::uint32_t ms) : m_flag(flag) {
    const int error = m_thread.Start([this, ms] {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The predicate keeps a spurious wake-up from counting as the end; the flag is set only when
      // the time ran out with m_ended still false.
      if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended; })) m_flag.store(true);
    });
    // Without a watcher the time could not be kept: the flag is set at
    // once, so that what it bounds ends at its first look rather than never.
    if (error != 0) m_flag.store(true);
  }
  ~CDeadlineFlag() {
    {
      // m_ended changes under the mutex so that the watcher cannot miss it between testing the
      // predicate and going to sleep. The join then makes sure the watcher no longer uses the
      // members or the flag when they go.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ended = true;
    }
    m_cv.notify_all();
    m_thread.Join();
  }
  CDeadlineFlag(const CDeadlineFlag&) = delete;
  CDeadlineFlag& operator=(const CDeadlineFlag&) = delete;

private:
  std::atomic<bool>& m_flag;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_ended = false;
  CSystemThread m_thread;
};

}  // namespace

// True when stopped, false when the time ran out. It sleeps in slices of at most 10 ms, so 25 ms
// takes about 10, 10 and 5, and a stop is noticed within about one slice. The token is fetched
// anew each round because StopToken() may switch flags.
bool CDevScript::WaitUnlessStopped(std::uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!StopToken().load()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10)));
  }
  return true;
}

// --- Lifecycle ------------------------------------------------------------------

void CDevScript::PrepareRun() {
  if (m_bPrepared == 0) m_bPrepared = 1;
}

void CDevScript::DeleteLinks() {
  for (auto& link : m_links) {
    if (link == nullptr) continue;
    // Detaches from the centre the link is attached to, which need not be the present Centre(),
    // and does so before the link is freed, so that the centre keeps no pointer to it.
    if (CCenterData* centre = link->GetAttachedCenter()) centre->DetachChannel(link->GetAttachedId(), link.get());
    link.reset();
  }
  m_links.clear();
}

void CDevScript::BuildLinks() {
  DeleteLinks();
  const auto& kinds = GetChannelKinds();
  const auto& ids = GetChannelDataIds();
  // One slot for each channel, so that the index is the channel number. Channels of kind 0 or
  // without a data id keep a null slot, which users of m_links must test for.
  m_links.resize(kinds.size());
  CCenterData* centre = Centre();
  for (std::size_t c = 0; c < kinds.size() && c < ids.size(); ++c) {
    if (kinds[c] == 0 || ids[c] < 0) continue;
    m_links[c] = std::make_unique<CChannelLink>(this, GetThreadId(), static_cast<std::int32_t>(c));
    // An output channel receives its data object's value at once.
    if (centre != nullptr) centre->AttachChannel(ids[c], m_links[c].get(), kinds[c] < 0);
  }
}

std::int32_t CDevScript::AttachThread(CThreadCollect* thread) {
  m_bPrepared = 0;
  PrepareRun();
  const std::int32_t result = CDevObj::AttachThread(thread);
  BuildLinks();
  m_globals.InitGlobals();
  if (!m_serial.LoadPortIoLibrary()) {
    ShowMessageBox(GbkFromUtf8("端口 I/O 操作动态连接库装入失败，I/O 操作无效!"), CString(), MB_OK);
  }
  CDevObj* parent = GetParent();
  // A parent of another class, or no parent, gives null for both pointers.
  m_serial.BindParents(dynamic_cast<CDevHalComm*>(parent), dynamic_cast<CDevHalTcpip*>(parent));
  m_serial.SetStopFlag(thread != nullptr ? &thread->GetStopFlag() : nullptr);
  if (parent == nullptr && m_serial.IsPortIoLoaded()) m_serial.OpenPortIo();
  // Comes last so that the script finds links, globals and serial access set up. The channel
  // arrays are not sized here; InitRun does that in a later pass.
  RunEvent("InitDevice");
  return result;
}

// Returns 1 only in the pass that does the set-up; Collect, WriteChannel and RunScriptCall then
// skip their exchange. Later calls return 0 at once.
std::int32_t CDevScript::InitRun() {
  if (m_bInitPending == 0) return 0;
  m_bInitPending = 0;
  const std::size_t n = m_project.m_classes.size();
  m_filter.assign(n, 0.0f);
  m_values.assign(n, 0.0f);
  m_previous.assign(n, 0.0f);
  m_mask.assign(n, 0);
  m_texts.assign(n, CString());
  m_previousTexts.assign(n, CString());
  m_setFlags.assign(n, 1);
  // Finds the first channel of class 1, or n if there is none. Classes 0, 0, 1, 0 give 2:
  // ClearSetFlags then clears channels 0 and 1, while 2 and 3 keep the flag 1 set above.
  const auto first = std::find(m_project.m_classes.begin(), m_project.m_classes.end(), 1);
  m_nFirstClass1 = static_cast<std::int32_t>(first - m_project.m_classes.begin());
  for (auto& group : m_project.m_groups) group->NotifyMethods(this);
  SetRunFlag();
  return 1;
}

void CDevScript::StopRun() {
  DeleteLinks();
  // The thread is stopping already: "ExitDevice" gets a time of its own.
  m_exitStop.store(false);
  m_bExiting = true;
  m_serial.SetStopFlag(&m_exitStop);
  {
    // Lives only for this block: its destructor joins the watcher, so nothing sets m_exitStop
    // after the event has ended. Port I/O is closed afterwards, as the script may still use it.
    CDeadlineFlag deadline(m_exitStop, kExitDeviceMs);
    RunEvent("ExitDevice");
  }
  m_bExiting = false;
  m_serial.SetStopFlag(nullptr);
  m_serial.ClosePortIo();
}

// Runs the first event procedure of that name; without one it does nothing. Each run gets a fresh
// engine, so only state kept in the device, such as m_globals, lasts between events. A CException
// is logged and goes no further, so the calling pass still finishes its output steps.
void CDevScript::RunEvent(const char* name, const std::int32_t* channel) {
  for (const CDevScriptProc& proc : m_project.m_events) {
    if (proc.m_strName != name) continue;
    try {
      CDevScriptEngine engine(this);
      if (channel != nullptr) engine.m_nChannel = *channel;
      engine.Run(proc.m_code);
    } catch (const CException& e) {
      LogException(e);
    }
    return;
  }
}

std::int32_t CDevScript::Collect(std::int32_t argument) {
  {
    CEnabledGuard guard(*this);
    if (m_bPrepared != 0 && InitRun() == 0) {
      ComputeCollectMask();
      ReadLinkedData();
      ApplyInputMethods();
      // Cleared after the inputs are in and just before the script, so that below the first class
      // 1 channel only what this run sets can be written.
      ClearSetFlags();
      RunEvent("CollectData");
      ApplyOutputMethods();
      WriteChangedChannels(false);
    }
  }
  // Outside the guard's scope, so the base class sees the device's real enabled flag again.
  return CDevObj::Collect(argument);
}

namespace {

// The channel of "(channel=value)" after "VEXO_WRITE": -1 when the text
// does not have that form or the channel is no decimal number.
std::int64_t ParseWriteChannel(const CString& rest) {
  // "(3=12.5)" gives 3, while "(=5)" and "(3=)" give -1. The text after '=' must be present but is
  // not looked at. A signed number passes, so "(-2=1)" gives -2, which the caller refuses as below
  // 0.
  const std::string& s = rest.str();
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return -1;
  const std::string inner = s.substr(1, s.size() - 2);
  const std::size_t eq = inner.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 >= inner.size()) return -1;
  const std::string number = inner.substr(0, eq);
  errno = 0;
  char* end = nullptr;
  const long long channel = std::strtoll(number.c_str(), &end, 10);
  if (errno != 0 || end == number.c_str() || *end != '\0') return -1;
  return channel;
}

}  // namespace

std::int32_t CDevScript::WriteChannel(std::unique_ptr<CString> text) {
  const CString command = text != nullptr ? *text : CString();
  text.reset();
  CEnabledGuard guard(*this);
  if (m_bPrepared == 0) return 1;
  if (InitRun() == 1) return 0;
  ComputeCollectMask();
  ReadLinkedData();
  ApplyInputMethods();
  if (command.Find("VEXO_WRITE") == 0) {
    // "VEXO_WRITE" is 10 characters long, so the rest starts at index 10. A bad channel ends the
    // call with 1 before any output; a text with another beginning runs no event but still goes
    // through the output steps.
    const std::int64_t channel = ParseWriteChannel(command.Mid(10));
    if (channel < 0 || channel >= static_cast<std::int64_t>(m_values.size())) return 1;
    const std::int32_t index = static_cast<std::int32_t>(channel);
    RunEvent("SingleChanWrite", &index);
  }
  ApplyOutputMethods();
  WriteChangedChannels(false);
  return 0;
}

// --- Channel exchange -----------------------------------------------------------

std::size_t CDevScript::ExchangeCount() const {
  // The three tables can differ in length, so loops over channels stop at the shortest. Before
  // InitRun m_values is empty and the count is 0.
  return std::min({m_values.size(), GetChannelDataIds().size(), GetChannelKinds().size()});
}

bool CDevScript::Linked(std::size_t c) const { return GetChannelDataIds()[c] >= 0; }

void CDevScript::ComputeCollectMask() {
  // With modulus 6 the cycle runs 0 to 5, and a channel of multiple 3 is due in cycles 0 and 3. A
  // modulus of 0 or less holds the cycle at 0, which makes each linked channel with a non-zero
  // multiple due every time, unless its link is not in use.
  m_nCycle = m_nCycleModulus > 0 ? (m_nCycle + 1) % m_nCycleModulus : 0;
  const auto& kinds = GetChannelKinds();
  const auto& multiples = m_project.m_multiples;
  const std::size_t n = ExchangeCount();
  for (std::size_t c = 0; c < m_mask.size(); ++c) m_mask[c] = 0;
  for (std::size_t c = 0; c < n; ++c) {
    const std::int32_t multiple = c < multiples.size() ? multiples[c] : 0;
    if (multiple == 0 || !Linked(c)) continue;
    m_mask[c] = m_nCycle % multiple == 0 ? kinds[c] : 0;
    if (c < m_links.size() && m_links[c] != nullptr && !m_links[c]->IsInUse()) m_mask[c] = 0;
  }
}

void CDevScript::ReadLinkedData() {
  CCenterData* centre = Centre();
  if (centre == nullptr) return;
  CChannelMute mute(this);
  const auto& kinds = GetChannelKinds();
  const auto& ids = GetChannelDataIds();
  const std::size_t n = ExchangeCount();
  for (std::size_t c = 0; c < n; ++c) {
    if (!Linked(c)) continue;
    // The sign of a kind is its direction and the size its type: 1 integer, 2 float, 3 text, 4
    // event. Both directions are read, because the copy in m_previous or m_previousTexts is what
    // WriteChangedChannels later compares with.
    switch (std::abs(kinds[c])) {
      case 1: {
        std::int32_t v = static_cast<std::int32_t>(m_values[c]);
        centre->GetIntValue(ids[c], v);
        m_values[c] = static_cast<float>(v);
        m_previous[c] = m_values[c];
        break;
      }
      case 2:
        centre->GetFloatValue(ids[c], m_values[c]);
        m_previous[c] = m_values[c];
        break;
      case 3:
        centre->GetStringValue(ids[c], m_texts[c]);
        m_previousTexts[c] = m_texts[c];
        break;
      case 4:
        centre->GetEventValue(ids[c], m_texts[c]);
        m_previousTexts[c] = m_texts[c];
        break;
      default:
        break;
    }
  }
}

void CDevScript::ApplyInputMethods() {
  const auto& kinds = GetChannelKinds();
  for (auto& group : m_project.m_groups) group->ApplyInput(m_filter, m_values, kinds);
  const std::size_t n = std::min({m_values.size(), m_filter.size(), kinds.size()});
  for (std::size_t c = 0; c < n; ++c) {
    // Keeps the results of the negative kinds for the groups' next call; ApplyOutputMethods does
    // the same for the positive kinds.
    if (kinds[c] < 0) m_filter[c] = m_values[c];
  }
}

void CDevScript::ClearSetFlags() {
  const std::size_t end = std::min(m_setFlags.size(), static_cast<std::size_t>(std::max(0, m_nFirstClass1)));
  for (std::size_t c = 0; c < end; ++c) m_setFlags[c] = 0;
}

void CDevScript::ApplyOutputMethods() {
  const auto& kinds = GetChannelKinds();
  for (auto& group : m_project.m_groups) group->ApplyOutput(m_filter, m_values, kinds);
  const std::size_t n = std::min({m_values.size(), m_filter.size(), kinds.size()});
  for (std::size_t c = 0; c < n; ++c) {
    if (kinds[c] > 0) m_filter[c] = m_values[c];
  }
}

void CDevScript::WriteChangedChannels(bool force) {
  CCenterData* centre = Centre();
  if (centre == nullptr) return;
  CChannelMute mute(this);
  const auto& kinds = GetChannelKinds();
  const auto& ids = GetChannelDataIds();
  const std::size_t n = ExchangeCount();
  constexpr int kEventMinLength = 17;
  for (std::size_t c = 0; c < n; ++c) {
    // A channel needs a data id, a raised set flag and, unless force is given, a positive mask.
    // The mask holds the kind of a due channel, so negative kinds stop here; with force they fall
    // to the default case and are not written either.
    if (!Linked(c) || (!force && m_mask[c] < 1) || m_setFlags[c] != 1) continue;
    switch (kinds[c]) {
      case 1:
        if (m_values[c] != m_previous[c]) centre->SetIntValue(ids[c], TruncToInt32(m_values[c]));
        break;
      case 2:
        if (m_values[c] != m_previous[c]) centre->SetFloatValue(ids[c], m_values[c]);
        break;
      case 3:
        // Letter case does not count as a change: "On" turning into "ON" writes nothing.
        if (m_texts[c].CompareNoCase(m_previousTexts[c]) != 0) centre->SetStringValue(ids[c], m_texts[c]);
        break;
      case 4:
        if (m_texts[c].GetLength() >= kEventMinLength && m_texts[c].CompareNoCase(m_previousTexts[c]) != 0) {
          centre->SetEventValue(ids[c], m_texts[c], 0);
        }
        break;
      default:
        break;
    }
  }
}

// --- Queued calls ---------------------------------------------------------------

CThreadCollect* CDevScript::ServingThread() const {
  // A device with a parent is served by the parent's thread, so calls must be posted there and not
  // to a thread of its own.
  const CDevObj* parent = GetParent();
  return parent != nullptr ? parent->GetCollectThread() : GetCollectThread();
}

namespace {

// The argument cell of one parameter, popped by its VARTYPE.
std::unique_ptr<CDevScriptValue> PopArgument(const CDevScriptParam& param, CScriptStack& stack) {
  auto cell = std::make_unique<CDevScriptValue>();
  switch (param.m_nVarType) {
    case DS_VT_I4:
      cell->m_nType = DSV_INT;
      cell->m_nValue = stack.PopInt();
      break;
    case DS_VT_R4:
      cell->m_nType = DSV_FLOAT;
      cell->m_fValue = stack.PopFloat();
      break;
    case DS_VT_BSTR: {
      cell->m_nType = DSV_STRING;
      const CString* text = stack.PopString();
      // The text is copied because the script runs later on another thread; a null string leaves
      // the cell empty.
      if (text != nullptr) cell->m_strValue = *text;
      break;
    }
    case DS_VT_I1:
      cell->m_nType = DSV_BYTE;
      cell->m_byValue = stack.PopByte();
      break;
    default:
      break;
  }
  return cell;
}

// Gives the caller's stack a value of the declared return type, since the script's own result is
// not brought back. A text result needs temps; without it nothing is pushed.
void PushPlaceholder(std::uint16_t returnType, CScriptStack& stack, CScriptTemps* temps) {
  switch (returnType) {
    case DS_VT_I4: stack.PushInt(0); break;
    case DS_VT_R4: stack.PushFloat(0.0f); break;
    case DS_VT_BSTR: {
      if (temps == nullptr) break;
      CString* text = temps->New();
      *text = "OK";
      stack.PushString(text);
      break;
    }
    case DS_VT_I1: stack.PushByte(0); break;
    default: break;
  }
}

}  // namespace

bool CDevScript::ExecRequest(CDevRequest& request) {
  request.m_bDone = 0;
  // The cast turns a negative index into a huge one, -1 into 4294967295, so one comparison refuses
  // both ends. False is returned only here; every other outcome returns true and m_bDone tells
  // whether the call went through.
  if (static_cast<std::uint32_t>(request.m_nMethod) >= m_project.m_methods.size()) return false;
  try {
    if (m_bPrepared == 0 || request.m_pStack == nullptr) return true;
    // The thread is checked before anything is built for it.
    CThreadCollect* thread = ServingThread();
    const CDevObj* serving = GetParent() != nullptr ? GetParent() : this;
    if (thread == nullptr || thread->HasEnded() || thread->m_nThreadID == 0 || serving->GetThreadId() == 0) {
      return true;
    }
    const CDevScriptProc& method = m_project.m_methods[static_cast<std::size_t>(request.m_nMethod)];
    auto call = std::make_unique<CDevScriptCall>(std::make_unique<CDevScriptEngine>(this));
    CDevScriptEngine& engine = *call->GetEngine();
    std::vector<std::unique_ptr<CDevScriptValue>> args(method.m_params.size());
    // The last argument lies on top of the stack, so three parameters are popped as 2, 1, 0 and
    // then added to the engine as 0, 1, 2.
    for (std::size_t i = method.m_params.size(); i-- > 0;) args[i] = PopArgument(method.m_params[i], *request.m_pStack);
    for (auto& arg : args) engine.AddArgument(std::move(arg));
    engine.m_code = method.m_code;
    // Outlives the call: tells whether the thread handed it to the device.
    const std::shared_ptr<const std::atomic<ScriptCallOutcome>> outcome = call->GetOutcome();
    {
      // Held until the wait is over: the thread object may go meanwhile.
      const std::shared_ptr<CRequestSync> sync = thread->GetRequestSync();
      CSingleLock lock(&sync->lock, TRUE);
      // Clears a signal that an earlier call may have left after its caller stopped waiting;
      // otherwise the wait below could end at once.
      sync->done.ResetEvent();
      CDeviceScriptCall* posted = call.get();
      if (!thread->PostThreadMessage(WMD_DEVICE_SCRIPT_CALL, GetMessageParam(), reinterpret_cast<LPARAM>(posted))) {
        return true;  // not queued: no answer
      }
      // The thread may already have run and freed the call, so from here neither posted nor engine
      // may be touched; only the shared outcome may be read. Had the post failed, the call would
      // still own the object and free it.
      call.release();  // the thread owns it now
      Sleep(1);
      if (ServingThread() != thread || thread->HasEnded()) return true;
      if (IsUiThread()) {
        WaitWithPump(sync->done, kCallWaitMs);
      } else {
        sync->done.Wait(kCallWaitMs);
      }
    }
    // A call the thread freed without running it (a parent's pass or a stop
    // dropped it) is answered as one that found no thread.
    if (outcome->load() == ScriptCallOutcome::dropped) return true;
    PushPlaceholder(method.m_nReturnType, *request.m_pStack, request.m_pTemps);
    // Done means queued and not seen as dropped. The result of the wait is not tested, so a script
    // still running after kCallWaitMs is answered as done too.
    request.m_bDone = 1;
  } catch (const CException& e) {
    LogException(e);
    request.m_bDone = 0;
  }
  return true;
}

void CDevScript::OnScriptCall(std::unique_ptr<CDeviceScriptCall> call) {
  auto* own = dynamic_cast<CDevScriptCall*>(call.get());
  // A call of another class is ignored, and freed when this method returns.
  if (own == nullptr) return;
  RunScriptCall(own->TakeEngine());
}

// Returns 0 when there is no engine or the pass went to set-up, else 1, even if the script threw.
// ComputeCollectMask is not called, so the cycle does not advance and the mask of the last Collect
// or WriteChannel decides what may be written.
int CDevScript::RunScriptCall(std::unique_ptr<CDevScriptEngine> engine) {
  CEnabledGuard guard(*this);
  if (engine == nullptr) return 0;
  if (InitRun() == 1) return 0;
  ReadLinkedData();
  ApplyInputMethods();
  ClearSetFlags();
  try {
    engine->RunOwnCode();
  } catch (const CException& e) {
    LogException(e);
  }
  ApplyOutputMethods();
  WriteChangedChannels(false);
  return 1;
}

// --- Factory --------------------------------------------------------------------

bool RegisterScriptDevices(CDevFactory& factory, const IDevScriptMethodList* const* methods,
                           const char** failedName) {
  static const CDevClassRow kRows[] = {{CDevScript::kTypeId, &CDevScript::kClass}};
  // The same set-up for a device the stream made and one the archive made.
  CDevFactory::Setup setup;
  if (methods != nullptr) {
    // The outer pointer is captured and read anew for each device, so a list put there after
    // registration still reaches devices made later. What it points to must therefore last as long
    // as the factory uses this set-up.
    setup = [methods](CDevObj& device) {
      if (auto* script = dynamic_cast<CDevScript*>(&device)) script->SetMethodList(*methods);
    };
  }
  return RegisterDeviceRows(factory, kRows, 1, failedName, setup);
}
