/*
 * Runs a device whose channel values come from a loadable driver module. AttachThread loads the
 * module, the first Collect after that only initialises it through InitRun, and later ones run
 * collection passes until StopRun drops it. A pass builds a mask of channels to ask for, reads the
 * due data objects, runs the groups' output step, calls the driver, takes its values, runs the
 * groups' input step and writes changed objects. The per-channel arrays are shared by all these
 * steps, so their order matters. Channels the driver left unanswered stay marked in m_pending and
 * are asked for again by a posted follow-up pass.
 */
#include "devices/DevDll.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "devices/DevDllModule.h"
#include "devices/DevPortParent.h"
#include "devices/DevFieldIo.h"
#include "devices/DevStream.h"
#include "os/Archive.h"
#include "os/Dispatch.h"
#include "os/Encoding.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "os/Exceptions.h"
#include "rtdb/AutomationCentre.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "script/ThreadCollect.h"

namespace {

constexpr char kWritePrefix[] = "VEXO_WRITE(";
// Must equal the length of kWritePrefix without its terminating zero: ParseWrite and WriteChannel
// use it as the position where the channel digits begin.
constexpr int kWritePrefixLength = 11;
// Runs a driver call; an exception from it is logged and the call counts as
// not made (nullopt-like: false).
template <typename Fn>
bool GuardedDriverCall(Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const CException& e) {
    LogException(e);
  } catch (...) {
    // A driver's own exception type: nothing to log it with.
  }
  // The callers in this file ignore this answer; they go by what the lambda had stored in their
  // own variables before it was left.
  return false;
}

// A decimal integer the way a value text is read for an integer channel:
// the leading number, 0 when the text has none.
std::int32_t IntegerOf(const char* text) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  // Clamped because the text may exceed 32 bits: "99999999999" gives 2147483647. Parsing stops at
  // the first character that is no digit, so "12.7" gives 12.
  return static_cast<std::int32_t>(std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
}

float FloatOf(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  return end == text ? 0.0f : static_cast<float>(v);
}

// The channel index of a write text: only decimal digits, nothing else.
bool StrictIndex(const CString& digits, std::int32_t& index) {
  // Nine digits at most keep the sum below inside 32 bits (999999999 fits). On false, index is
  // left untouched.
  if (digits.IsEmpty() || digits.GetLength() > 9) return false;
  std::int32_t value = 0;
  for (int i = 0; i < digits.GetLength(); ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  index = value;
  return true;
}

}  // namespace

CDevDll::CDevDll() = default;

// The module was given a reference to this device, so it is released here, while the device's
// members still exist.
CDevDll::~CDevDll() {
  m_groups.clear();
  m_module.reset();
  DeleteLinks();
}

// --- Stream form ------------------------------------------------------------

void CDevDll::TakeSkipIdleFlag() {
  // The flag leaves the word, and the word is emptied.
  m_nSkipIdle = (static_cast<std::uint32_t>(GetSettingWord4()) & kSkipIdleBit) != 0 ? 1 : 0;
  SetSettingWord4(0);
}

// Counterpart of TakeSkipIdleFlag: the bit is put back from m_nSkipIdle, not from the word, which
// that method has set to 0.
std::int32_t CDevDll::StoredSettingWord4() const {
  const std::uint32_t word = static_cast<std::uint32_t>(GetSettingWord4());
  return static_cast<std::int32_t>(m_nSkipIdle != 0 ? word | kSkipIdleBit : word & kSkipIdleClearMask);
}

bool CDevDll::LoadTail(CByteStream& stream, CDevLoadContext&) {
  CDevStreamIo io(stream);
  // When the settings cannot be read, the method returns before the flag is taken out of the
  // setting word.
  if (!LoadChannelSettings(io, m_strDriverName)) return false;
  TakeSkipIdleFlag();
  return true;
}

void CDevDll::StoreTail(CByteStream& stream) const {
  CDevStreamIo io(stream);
  StoreChannelSettings(io, m_strDriverName);
}

void CDevDll::Serialize(CArchive& archive) {
  CDevObj::Serialize(archive);
  CDevArchiveIo io(archive);
  if (archive.IsStoring()) {
    StoreChannelSettings(io, m_strDriverName);
    return;
  }
  TakeSkipIdleFlag();
  LoadChannelSettings(io, m_strDriverName);
}

void CDevDll::CopyFrom(const CDevDll& other) { CopySettingsFrom(other); }

const CRuntimeClass CDevDll::kClass{"CDevDll", 0, &CDevObj::kClass, CreateObjectOf<CDevDll>};

// --- Parent port and driver module -----------------------------------------

void CDevDll::OpenParentPort() {
  if (IDevPortParent* port = PortParent()) port->OpenPort();
}

void CDevDll::FillContextFromParent() {
  IDevPortParent* port = PortParent();
  if (port == nullptr || m_module == nullptr) return;
  port->OpenPort();
  port->FillDriverContext(m_module->GetContext());
}

void CDevDll::CreateModule() {
  // Does nothing once a module exists, so PrepareRun, InitRun and EditProperties may each call it.
  // A module that failed to load is discarded at the end of this method; a non-null m_module
  // therefore means a loaded driver.
  if (m_module != nullptr || m_strDriverName.IsEmpty()) return;
  auto module = std::make_unique<CDevDllModule>(m_strDriverName, *this, m_propertyBlob);
  if (module->IsLoaded()) {
    m_module = std::move(module);
  } else {
    SayDriverNotLoaded(*module);
  }
}

// The causes are tested from the narrowest up, each test relying on the ones before: no usable
// file name, no file, a file cut short, and last whatever the loader reported. NoteFailure gets
// each notice twice, first as UTF-8 text with the full path, then as GBK text with the short one.
void CDevDll::SayDriverNotLoaded(const CDevDllModule& module) {
  // Every pass tries the load again (a driver file may come later): only
  // the first failure is said.
  if (!GetFailureNotice().IsEmpty()) return;
  const CString path = CDevDllModule::DriverPath(m_strDriverName);
  if (path.IsEmpty()) {
    NoteFailure("collects nothing: its driver name \"" + Utf8FromGbk(m_strDriverName) + "\" names no file",
                GbkFromUtf8("不采集：驱动文件名“") + m_strDriverName + GbkFromUtf8("”不是文件名"));
    return;
  }
  const std::string file = ToNativePath(path);
  const CString shown = CString("Drivers\\") + LastPathComponent(m_strDriverName);
  if (!FileExists(path)) {
    NoteFailure("collects nothing: its driver " + file + " is missing",
                GbkFromUtf8("不采集：驱动文件") + shown + GbkFromUtf8("不存在"));
    return;
  }
  if (module.WasCutShort()) {
    // Opening such a file would end the process: it is never opened.
    NoteFailure("collects nothing: its driver file " + file + " is refused: it is cut short (" +
                    module.GetLoadError() + "); the device runs without its driver until the driver is downloaded again",
                GbkFromUtf8("不采集：驱动文件") + shown + GbkFromUtf8("不完整（已被截短），请重新下载驱动"));
    return;
  }
  std::string reason = module.GetLoadError();
  // The loader's message starts with the file, named already.
  if (reason.compare(0, file.size() + 2, file + ": ") == 0) reason.erase(0, file.size() + 2);
  if (reason.empty()) reason = "the loader refused it";
  NoteFailure("collects nothing: its driver " + file + " cannot be loaded (" + reason + ")",
              GbkFromUtf8("不采集：驱动文件") + shown + GbkFromUtf8("无法加载（") + GbkFromUtf8(reason.c_str()) +
                  GbkFromUtf8("）"));
}

void CDevDll::PrepareRun() { CreateModule(); }

// --- Attach, initialise, stop ------------------------------------------------

std::int32_t CDevDll::AttachThread(CThreadCollect* thread) {
  if (GetChildrenDetached() != 0) {
    if (IDevPortParent* port = PortParent()) port->UseChildPhone(*this);
  }
  // Until a channel answers with a state other than 0 or 1, TakeCollectResults accepts those two
  // states as delivered values.
  m_bAllValues = true;
  PrepareRun();
  const std::int32_t result = CDevObj::AttachThread(thread);
  AttachLinks();
  return result;
}

// Answers 1 only for the call that did the initialisation; Collect then runs no pass in that call.
// 0 means either already initialised or no module, so callers that go on to use the driver test
// m_module themselves.
std::int32_t CDevDll::InitRun() {
  if (!m_bNeedsInit) {
    OpenParentPort();
    return 0;
  }
  CreateModule();
  if (m_module == nullptr) return 0;
  FillContextFromParent();
  // Cleared before the driver is called: if SetProperty or InitDevRun throws, the guard swallows
  // it and initialisation still counts as done until StopRun sets the flag again.
  m_bNeedsInit = false;
  GuardedDriverCall([&] { m_module->SetProperty(m_propertyTexts2, m_propertyTexts1); });
  SizeWorkArrays();
  // The loops over the driver arrays run up to this count, and the arrays are sized from it below.
  m_nDriverChannels = FirstEndMark();
  // StopRun keeps this object, so a restart hands the same one to the new module. The driver gets
  // it before InitDevRun and can use it there.
  if (m_dispatch == nullptr) CreateDispatchObject(AUTOMATION_PROG_ID, m_dispatch);
  GuardedDriverCall([&] {
    m_module->SetRunIDispatch(m_dispatch.get());
    m_module->InitDevRun();
  });
  ComputeCycleLength(m_nDriverChannels);
  for (auto& group : m_groups) group->InitMethods(this);
  if (!m_bValueArraysReady) {
    const size_t d = static_cast<size_t>(m_nDriverChannels);
    m_pending.assign(d, 0);
    m_numbers.assign(d, 0.0);
    m_texts.assign(d, CString());
    m_states.assign(d, 0);
    m_bValueArraysReady = true;
  }
  SetRunFlag();
  return 1;
}

void CDevDll::StopRun() {
  // Both flags are reset so that the next InitRun calls the new module's initialisation and sizes
  // the driver arrays for a channel count that may have changed.
  m_bNeedsInit = true;
  m_bValueArraysReady = false;
  DeleteLinks();
  m_module.reset();
  CDevObj::StopRun();
}

std::int32_t CDevDll::EditProperties() {
  if (m_module == nullptr) {
    CreateModule();
    InitRun();
  }
  if (m_module == nullptr) return 1;
  // The driver's dialog can set this to 0; its custom properties are then not edited and nothing
  // is saved.
  std::uint8_t carryOn = 1;
  std::int32_t period = GetCollectPeriod();
  std::int32_t word2 = GetSettingWord2();
  std::int32_t enabled = GetEnabled();
  GuardedDriverCall([&] {
    m_module->EditProperties(carryOn, EditName(), EditDescription(), period, word2, enabled, EditChannelNames(),
                             EditChannelKinds());
    if (carryOn != 0) {
      m_module->EditCustomProperty();
      m_module->SaveProperties();
    }
  });
  return 1;
}

// --- One collection pass -------------------------------------------------------

void CDevDll::BuildRegularMask() {
  // Only regular passes advance the counter; follow-up passes leave it alone.
  AdvancePassCounter();
  for (size_t c = 0; c < m_passMask.size(); ++c) {
    const auto channel = static_cast<std::int32_t>(c);
    std::int32_t mask = RegularMaskOf(channel, m_nSkipIdle != 0);
    // A channel still unanswered is asked for again even if this pass would not include it. The
    // size test is needed because m_pending covers only the driver's channels, while the mask may
    // be longer.
    if (c < m_pending.size() && m_pending[c] != 0) mask = KindOf(channel);
    m_passMask[c] = mask;
  }
}

void CDevDll::BuildFollowUpMask() {
  for (size_t c = 0; c < m_passMask.size(); ++c) {
    const bool pending = c < m_pending.size() && m_pending[c] != 0;
    m_passMask[c] = pending ? KindOf(static_cast<std::int32_t>(c)) : 0;
  }
}

void CDevDll::FillDriverArrays(bool withStates) {
  for (size_t c = 0; c < static_cast<size_t>(m_nDriverChannels); ++c) {
    // A write passes false, which leaves the states and pending marks of the last collection pass
    // as they are.
    if (withStates) {
      m_states[c] = 1;
      // Every channel asked for starts as pending; TakeCollectResults clears the mark for those
      // that are delivered or have a negative mask.
      m_pending[c] = 1;
      if (m_passMask[c] == 0) {
        m_states[c] = 0;
        m_pending[c] = 0;
      }
    }
    const std::int32_t kind = KindOf(static_cast<std::int32_t>(c));
    if (IsNumericKind(kind)) {
      // The driver receives the last values and overwrites them in place, so a slot it does not
      // touch comes back equal and is not marked as changed.
      m_numbers[c] = m_lastValues[c];
    } else if (kind != 0) {
      m_texts[c] = m_lastTexts[c];
    }
  }
}

void CDevDll::TakeDriverValue(size_t c, std::int32_t kind) {
  if (IsNumericKind(kind)) {
    const auto value = static_cast<float>(m_numbers[c]);
    // Compared after rounding to float: the driver's double 0.1 differs from the stored 0.1f and
    // would otherwise count as a change on every pass.
    if (value != m_lastValues[c]) {
      m_lastValues[c] = value;
      m_changed[c] = 1;
    }
  } else if (m_texts[c] != m_lastTexts[c]) {
    m_lastTexts[c] = m_texts[c];
    m_changed[c] = 1;
  }
}

void CDevDll::TakeCollectResults() {
  for (size_t c = 0; c < static_cast<size_t>(m_nDriverChannels); ++c) {
    const std::int32_t mask = m_passMask[c];
    if (mask < 0) m_pending[c] = 0;
    if (mask <= 0) continue;
    const std::int32_t state = m_states[c];
    bool delivered = false;
    // Channel 0 is taken whatever its state. For the others, the first state that is neither 0 nor
    // 1 switches m_bAllValues off, and from then on, later channels of the same pass included,
    // only kStateValue delivers. A channel not delivered stays pending and so leads to a follow-up
    // pass.
    if (c == 0 || (m_bAllValues && (state == 0 || state == 1))) {
      delivered = true;
    } else if (state == kStateValue) {
      delivered = true;
      m_bAllValues = false;
    } else {
      m_bAllValues = false;
    }
    if (!delivered) continue;
    TakeDriverValue(c, mask);
    m_pending[c] = 0;
  }
}

void CDevDll::WriteDriverValue(CCenterData& centre, std::int32_t channel) {
  // The index comes from the driver's result code, so it may name a channel that does not exist.
  if (channel < 0 || channel >= m_nDriverChannels) return;
  const auto c = static_cast<size_t>(channel);
  const std::int32_t id = DataIdOf(channel);
  if (id < 0 || m_passMask[c] <= 0) return;
  WriteObject(centre, id, TypeOf(m_passMask[c]), static_cast<float>(m_numbers[c]), m_texts[c]);
}

void CDevDll::PostFollowUpIfPending(bool followUp) {
  if (std::none_of(m_pending.begin(), m_pending.end(), [](std::int32_t p) { return p != 0; })) return;
  if (followUp) {
    const CDevObj* parent = GetParent();
    // A follow-up pass posts another only when no collection is waiting for this device or its
    // parent, so a channel that never answers does not hold up queued work. The next regular pass
    // asks for it again.
    if (GetPendingCollects() != 0 || (parent != nullptr && parent->GetPendingCollects() != 0)) return;
  }
  PostToThread(kCollectMessage, GetMessageParam(), kFollowUpPass);
}

bool CDevDll::RunCollectPass(std::int32_t argument) {
  const bool followUp = argument == kFollowUpPass;
  FillContextFromParent();
  if (followUp) {
    BuildFollowUpMask();
  } else {
    BuildRegularMask();
  }
  CCenterData* centre = GetCenterData();
  if (centre != nullptr) ReadDueObjects(*centre);
  // Must come before FillDriverArrays copies m_lastValues, so that the driver sees the processed
  // values.
  for (auto& group : m_groups) group->ApplyOutput(m_workValues, m_lastValues, GetChannelKinds());
  std::int32_t result = 0;
  // If CollectDevData throws, result stays 0: the pass goes on below without setting the run flag,
  // and the channels asked for remain pending.
  GuardedDriverCall([&] {
    FillDriverArrays(true);
    result = m_module->CollectDevData(m_states, m_numbers, m_texts);
    if (result != 0) {
      if (IDevPortParent* port = PortParent()) port->Connect();
    }
    if (result < 0) return;
    SetRunFlag();
    TakeCollectResults();
  });
  if (result < 0) {
    ClearRunFlag();
    // Results from -100 to -199 name one channel whose value is still passed on: -100 is channel
    // 0, -137 is channel 37.
    if (result <= -100 && result >= -199 && centre != nullptr) WriteDriverValue(*centre, -(result + 100));
    // Result -2 also ends the pass as failed, but leaves the run flag set.
    if (result == -2) SetRunFlag();
    return true;
  }
  for (auto& group : m_groups) group->ApplyInput(m_workValues, m_lastValues, GetChannelKinds());
  if (centre != nullptr) WriteChangedObjects(*centre);
  PostFollowUpIfPending(followUp);
  return false;
}

std::int32_t CDevDll::Collect(std::int32_t argument) {
  const bool regular = argument != kFollowUpPass;
  bool failed = false;
  if (m_module != nullptr && InitRun() == 0) {
    try {
      failed = RunCollectPass(argument);
    } catch (const CException& e) {
      LogException(e);
      ClearRunFlag();
      failed = true;
    }
  }
  // The base class takes part in regular passes only, and does so even when the driver pass
  // failed; the failure then decides the answer.
  const std::int32_t base = regular ? CDevObj::Collect(argument) : 0;
  return failed ? 1 : base;
}

// --- A channel write -------------------------------------------------------------

std::int32_t CDevDll::ParseWrite(const CString& text, CCenterData* centre) {
  // Answers the channel written, or -1 when the text is no write to a numeric driver channel;
  // WriteChannel then sends the text on unaltered. "VEXO_WRITE(3=12.5)" has its '=' at position
  // 12, giving index "3" and value text "12.5)". The closing bracket ends the number, so a type 2
  // channel gets 12.5 and a type 1 channel 12.
  if (GetWorkChannelCount() < 1 || text.Left(kWritePrefixLength) != kWritePrefix) return -1;
  const int equals = text.Find('=', kWritePrefixLength);
  if (equals < 0) return -1;
  std::int32_t channel = 0;
  if (!StrictIndex(text.Mid(kWritePrefixLength, equals - kWritePrefixLength), channel) ||
      channel >= m_nDriverChannels) {
    return -1;
  }
  const std::int32_t type = TypeOf(KindOf(channel));
  if (type != 1 && type != 2) return -1;
  const CString value = text.Mid(equals + 1);
  const auto c = static_cast<size_t>(channel);
  m_lastValues[c] = type == 2 ? FloatOf(value.c_str()) : static_cast<float>(IntegerOf(value.c_str()));
  const std::int32_t id = DataIdOf(channel);
  // Written before the groups' output step, so the data object holds the value as it was given,
  // not the one converted for the driver.
  if (centre != nullptr && id >= 0) {
    WriteObject(*centre, id, type, m_lastValues[c], CString());
  }
  return channel;
}

std::int32_t CDevDll::WriteChannel(std::unique_ptr<CString> text) {
  // Held disabled while the write lasts, so the timer asks for no pass.
  const std::int32_t enabled = GetEnabled();
  SetEnabled(0);
  // Puts the enabled setting back on every way out, the early returns and exceptions included.
  struct Restore {
    CDevDll& device;
    std::int32_t enabled;
    ~Restore() { device.SetEnabled(enabled); }
  } restore{*this, enabled};
  // A null text becomes an empty command, which ParseWrite turns down but the driver still
  // receives.
  CString command = text != nullptr ? *text : CString();
  text.reset();

  if (m_module == nullptr) return 1;
  if (InitRun() != 0) return 0;
  try {
    // All channels count as asked for here; WriteDriverValue refuses a channel whose mask is not
    // positive.
    for (size_t c = 0; c < m_passMask.size(); ++c) m_passMask[c] = KindOf(static_cast<std::int32_t>(c));
    CCenterData* centre = GetCenterData();
    if (centre != nullptr) ReadDueObjects(*centre);
    const std::int32_t channel = ParseWrite(command, centre);
    for (auto& group : m_groups) group->ApplyOutput(m_workValues, m_lastValues, GetChannelKinds());
    if (channel >= 0) {
      // The text is rebuilt because the output step may have changed the value: with no change,
      // "VEXO_WRITE(3=12.5)" on a type 2 channel becomes "VEXO_WRITE(3=12.500000)".
      CString rebuilt = command.Left(command.Find('=', kWritePrefixLength) + 1);
      rebuilt.AppendFormat("%f)", static_cast<double>(m_lastValues[static_cast<size_t>(channel)]));
      command = rebuilt;
    }
    std::int32_t result = 0;
    GuardedDriverCall([&] {
      FillDriverArrays(false);
      result = m_module->DevIOCtrl(command, m_numbers, m_texts);
      if (result < 0) return;
      SetRunFlag();
      for (size_t c = 0; c < static_cast<size_t>(m_nDriverChannels); ++c) {
        const std::int32_t kind = KindOf(static_cast<std::int32_t>(c));
        if (kind > 0) TakeDriverValue(c, kind);
      }
    });
    if (result < 0) {
      // As after a failed pass: only the channel the result names reaches
      // its data object; the stale values of the others are not written
      // over it.
      ClearRunFlag();
      if (result <= -100 && result >= -199 && centre != nullptr) WriteDriverValue(*centre, -(result + 100));
      return 0;
    }
    for (auto& group : m_groups) group->ApplyInput(m_workValues, m_lastValues, GetChannelKinds());
    if (centre != nullptr) WriteChangedObjects(*centre);
  } catch (const CException& e) {
    LogException(e);
  }
  return 0;
}
