/*
 * Runs the protocol object of a communication device and moves its settings in and out of project
 * streams and archives. TickFromParent decides when a send pass is due and calls Collect, which
 * also serves receive passes; Collect initialises the protocol object if that is pending, binds
 * the link and lets RunStep call the object. The outcome of a step is kept in the run flag, which
 * in turn decides whether later passes are skipped. Loading creates the protocol object and
 * StopRun deletes it. The busy word keeps a tick from starting a pass inside another pass or a
 * write command.
 */
#include "devices/CommProtocol.h"

#include <utility>

#include "common/ByteStream.h"
#include "devices/DevFieldIo.h"
#include "devices/HisSyncProtocol.h"
#include "os/Archive.h"
#include "devices/NetDataProtocol.h"
#include "devices/ValuePackIo.h"
#include "script/RunServicesOnPlatform.h"

namespace {

constexpr const char* kResetCommand = "reset";
constexpr const char* kPingCommand = "VEXO_DEBUG_PING";

// Clears the busy word on every way out of a pass or command.
class CBusyHold {
public:
  // The word is a flag and not a count: the end of an inner hold would clear it while the outer
  // one still runs, so holds must not be nested.
  explicit CBusyHold(std::int32_t& busy) : m_busy(busy) { m_busy = 1; }
  ~CBusyHold() { m_busy = 0; }
  CBusyHold(const CBusyHold&) = delete;
  CBusyHold& operator=(const CBusyHold&) = delete;

private:
  std::int32_t& m_busy;
};

}  // namespace

CDevCommProtocol::CDevCommProtocol()
    : m_pSystemClock(std::make_unique<CSystemClockSetter>()), m_pClockSetter(m_pSystemClock.get()) {
  SetCollectPeriod(0);
  SetEnabled(1);
}

// Members are destroyed in reverse order of declaration, which would end the system clock setter
// before the network data object that was given a pointer to it. Deleting the protocol objects
// here avoids that.
CDevCommProtocol::~CDevCommProtocol() { DeleteProtocol(); }

void CDevCommProtocol::DeleteProtocol() {
  // A protocol object's end must not take the device down with it.
  try {
    m_pNetData.reset();
  } catch (...) {
    m_pNetData.release();
  }
  try {
    m_pHisSync.reset();
  } catch (...) {
    m_pHisSync.release();
  }
}

// Null brings back the device's own setter. The device keeps only the pointer, so a setter passed
// in must live as long as it is in use. A protocol object loaded later receives it in
// ExchangeProtocol.
void CDevCommProtocol::SetClockSetter(ISystemClockSetter* setter) {
  m_pClockSetter = setter != nullptr ? setter : m_pSystemClock.get();
  if (m_pNetData) m_pNetData->SetClockSetter(m_pClockSetter);
}

// Serves both directions. Peer name and number pass through local copies, so a stream load that
// fails leaves the device as it was. When storing, a number without its protocol object writes
// just these two fields.
bool CDevCommProtocol::ExchangeProtocol(CDevFieldIo& io) {
  CString peer = m_strPeerName;
  std::int32_t number = m_nProtocol;
  if (!io.Text(peer) || !io.Int(number)) return false;
  CArchive* ar = io.Archive();
  if (!io.IsLoading()) {
    if (number == kNetData && m_pNetData) {
      if (ar != nullptr) {
        m_pNetData->Serialize(*ar);
      } else {
        m_pNetData->StoreStream(*io.Stream());
      }
    }
    if (number == kHisSync && m_pHisSync) {
      if (ar != nullptr) {
        m_pHisSync->Serialize(*ar);
      } else {
        m_pHisSync->StoreStream(*io.Stream());
      }
    }
    return true;
  }
  std::unique_ptr<CDevNetDataProtocol> netData;
  std::unique_ptr<CDevHisSyncProtocol> hisSync;
  if (number == kNetData) {
    netData = std::make_unique<CDevNetDataProtocol>();
    if (ar != nullptr) {
      netData->Serialize(*ar);
    } else if (!netData->LoadStream(*io.Stream())) {
      return false;
    }
  } else if (number == kHisSync) {
    hisSync = std::make_unique<CDevHisSyncProtocol>();
    hisSync->SetOwner(this);
    if (ar != nullptr) {
      hisSync->Serialize(*ar);
    } else if (!hisSync->LoadStream(*io.Stream())) {
      return false;
    }
  }
  // The old object goes only after the new one has been read completely. A number other than 1 or
  // 2 leaves the device with no protocol object.
  DeleteProtocol();
  m_strPeerName = peer;
  m_nProtocol = number;
  if (netData) {
    EditName() = netData->GetLocalName();
    m_strPeerName = netData->GetPeerName();
    m_nSendPeriod = netData->GetPeriod();
    // The stream reduces the send divider to 0 or 1; the archive keeps it.
    const std::int32_t divider = netData->GetSendDivider();
    if (ar != nullptr) {
      SetEnabledWord(divider);
    } else {
      SetEnabled(divider > 0 ? 1 : 0);
    }
    // The new object does not know of a setter chosen before the load, so it is passed on here.
    netData->SetClockSetter(m_pClockSetter);
    m_pNetData = std::move(netData);
  } else if (hisSync) {
    EditName() = hisSync->GetLocalName();
    m_strPeerName = hisSync->GetPeerName();
    m_nSendPeriod = hisSync->GetPeriod();
    SetEnabled(hisSync->GetEnabled());
    m_pHisSync = std::move(hisSync);
  }
  // Driven by the link's cycle alone, never by the device timer.
  SetCollectPeriod(0);
  return true;
}

bool CDevCommProtocol::LoadTail(CByteStream& stream, CDevLoadContext&) {
  CDevStreamIo io(stream);
  return ExchangeProtocol(io);
}

void CDevCommProtocol::StoreTail(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // ExchangeProtocol is not const because it also loads; when storing, it returns before it
  // assigns a member.
  const_cast<CDevCommProtocol*>(this)->ExchangeProtocol(io);
}

bool CDevCommProtocol::ExchangeArchiveSettings(CDevFieldIo& io, ArchiveSettings& a, std::int32_t& sendPeriod) {
  if (!io.Ints(a.numbers1) || !io.Texts(a.texts1) || !io.Ints(a.numbers2) || !io.Texts(a.texts2) ||
      !io.Bytes(a.bytes)) {
    return false;
  }
  const std::string layout = kBlockLayout;
  size_t numbers = 0;
  size_t texts = 0;
  // The layout string yields 10 numbers and 4 texts.
  for (char item : layout) (item == 'i' ? numbers : texts)++;
  // Loading sizes the two vectors so that at() below finds every slot. When storing, the caller
  // must supply them in that size, or at() throws.
  if (io.IsLoading()) {
    a.blockNumbers.assign(numbers, 0);
    a.blockTexts.assign(texts, CString());
  }
  // Each kind has its own index: the ninth item of the layout, an 'i', is blockNumbers[6], and the
  // text before it is blockTexts[1].
  size_t n = 0;
  size_t t = 0;
  for (char item : layout) {
    const bool ok = item == 'i' ? io.Int(a.blockNumbers.at(n++)) : io.Text(a.blockTexts.at(t++));
    if (!ok) return false;
  }
  // Three integers of 4 bytes and two texts of at least one length byte make 14, the size given
  // for a channel record below.
  const auto channel = [&io](ArchiveChannel& c) {
    return io.Int(c.word1) && io.Int(c.word2) && io.Text(c.text1) && io.Text(c.text2) && io.Int(c.word3);
  };
  // A group record: a name length byte and two collection counts at least.
  const auto group = [&io](ArchiveGroup& g) { return io.Text(g.name) && io.Texts(g.texts) && io.Ints(g.numbers); };
  return io.Int(sendPeriod) && io.List(a.channels, 14, channel) && io.List(a.groups, 5, group);
}

void CDevCommProtocol::Serialize(CArchive& archive) {
  CDevObj::Serialize(archive);
  CDevArchiveIo io(archive);
  if (archive.IsStoring()) {
    // A copy, so that the filler block added for storing does not end up in the device's own
    // settings.
    ArchiveSettings settings = m_archiveSettings;
    std::int32_t period = m_nSendPeriod;
    if (settings.blockNumbers.empty()) {
      // A device the archive never filled: the block in its stored size.
      for (char item : std::string(kBlockLayout)) (item == 'i' ? settings.blockNumbers.push_back(0)
                                                               : settings.blockTexts.push_back(CString()));
    }
    ExchangeArchiveSettings(io, settings, period);
    ExchangeProtocol(io);
    return;
  }
  ArchiveSettings settings;
  std::int32_t period = m_nSendPeriod;
  ExchangeArchiveSettings(io, settings, period);
  m_archiveSettings = std::move(settings);
  m_nSendPeriod = period;
  // Has to follow the settings: a loaded protocol object brings its own period, which replaces the
  // one just read.
  ExchangeProtocol(io);
}

const CRuntimeClass CDevCommProtocol::kClass{"CDevCommProtocol", 0, &CDevObj::kClass,
                                             CreateObjectOf<CDevCommProtocol>};

ILinkDispatch* CDevCommProtocol::GetLinkDispatch() const {
  auto* link = dynamic_cast<ILinkDevice*>(GetParent());
  return link != nullptr ? &link->GetLinkDispatch() : nullptr;
}

void CDevCommProtocol::BindLink() {
  if (ILinkDispatch* link = GetLinkDispatch()) link->SetOwner(*this);
}

std::int32_t CDevCommProtocol::InitProtocol() {
  ILinkDispatch* link = GetLinkDispatch();
  // The link may be null here and is passed on as it is. Without a protocol object the result is
  // -1, which InitRun treats as a failure.
  if (m_pNetData) return m_pNetData->Init(link);
  if (m_pHisSync) return m_pHisSync->Init(link);
  return -1;
}

std::int32_t CDevCommProtocol::InitRun() {
  if (m_bInitPending == 0) return 0;
  // Cleared before the attempt, so a failed start is not repeated: InitRun answers 1 once and then
  // 0 until StopRun sets the word again.
  m_bInitPending = 0;
  if (InitProtocol() != 0) {
    ClearRunFlag();
    return 1;
  }
  SetRunFlag();
  return 0;
}

std::int32_t CDevCommProtocol::AttachThread(CThreadCollect* thread) {
  InitRun();
  BindLink();
  return CDevObj::AttachThread(thread);
}

// Protocol objects are created only in ExchangeProtocol, so after a stop the device must be loaded
// again before it can communicate.
void CDevCommProtocol::StopRun() {
  m_bInitPending = 1;
  DeleteProtocol();
  CDevObj::StopRun();
}

void CDevCommProtocol::TickFromParent(std::uint32_t tick) {
  if (GetEnabled() != 1 || m_nSendPeriod == 0 || m_bBusy != 0) return;
  // A tick below the last one means the counter began again; without this the device would stay
  // silent until the old value was passed.
  if (tick < m_nLastTick) m_nLastTick = 0;
  // The period must be exceeded, not just reached: with a last tick of 5000 and a period of 1000,
  // tick 6000 does nothing and 6001 sends.
  if (tick > m_nLastTick + static_cast<std::uint32_t>(m_nSendPeriod)) {
    Collect(kSendMode);
    m_nLastTick = tick;
  }
}

std::int32_t CDevCommProtocol::RunStep(std::int32_t mode) {
  if (mode == kSendMode) {
    if (m_pNetData) return m_pNetData->SendPass();
    if (m_pHisSync) return m_pHisSync->Step();
  } else {
    if (m_pNetData) return m_pNetData->ReceivePass();
    if (m_pHisSync) return m_pHisSync->Receive();
  }
  return -1;
}

std::int32_t CDevCommProtocol::Collect(std::int32_t mode) {
  CBusyHold busy(m_bBusy);
  if (!IsRunning()) {
    ++m_nSkippedPasses;
    // While the device is not running, every second pass is tried: the first returns here, the
    // second resets the count and goes on, which gives a failed link the chance to recover.
    if (m_nSkippedPasses < 2) return 0;
    m_nSkippedPasses = 0;
  }
  if (InitRun() != 0) return 0;
  BindLink();
  if (mode == kSendMode || mode == kReceiveMode) {
    // Zero means success. A step that succeeds sets the run flag again, which ends the skipping
    // above.
    if (RunStep(mode) == 0) {
      SetRunFlag();
    } else {
      ClearRunFlag();
    }
  }
  // The base pass follows even a failed step, and its result is what the caller gets; the step's
  // own result shows in the run flag alone.
  return CDevObj::Collect(mode);
}

void CDevCommProtocol::RunHisSyncCommand(const CString& command) {
  CString text = command;
  text.Trim();
  if (text.CompareNoCase(kResetCommand) == 0) {
    // A synchronisation that is still under way on an enabled device is left alone; the reset
    // takes effect only once it has finished or the device is disabled.
    if (m_pHisSync && (m_pHisSync->IsFinished() || GetEnabled() == 0)) m_pHisSync->Init(GetLinkDispatch());
    return;
  }
  if (text.CompareNoCase(kPingCommand) == 0) {
    // The ping needs only the link, so it is sent even when no history object is loaded.
    ILinkDispatch* link = GetLinkDispatch();
    if (link == nullptr) return;
    CValuePackWriter message;
    message.Text(kPingCommand);
    const CByteArray bytes = message.Bytes();
    link->Write(bytes.GetData(), bytes.GetSize(), kPingBudgetMs, 0);
  }
}

// A null text counts as an empty command. The result is 0 whatever became of the command,
// including when no protocol object took it.
std::int32_t CDevCommProtocol::WriteChannel(std::unique_ptr<CString> text) {
  BindLink();
  CBusyHold busy(m_bBusy);
  const CString command = text ? *text : CString();
  text.reset();
  if (m_nProtocol == kNetData && m_pNetData) {
    m_pNetData->RunCommand(command);
  } else if (m_nProtocol == kHisSync) {
    RunHisSyncCommand(command);
  }
  return 0;
}
