/*
 * Keeps the link's channels, the one download that may be open, and the serial ports used by
 * scripts. PollActive reads a channel, drops a download that has gone silent, and dispatches the
 * parsed frames. A download gathers its storage changes in a batch, which CommitDownload commits,
 * while DropDownload reverts disk 0 to give the earlier project back. The port methods share
 * channels made on first use. They take m_portLock again inside calls that already hold it, so the
 * lock must allow re-entry by its own thread.
 */
#include "hostlink/LinkManager.h"

#include <cstdio>

#include "hostlink/LinkChannel.h"
#include "hostlink/LinkHost.h"
#include "hostlink/LinkSerialChannel.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageResult.h"

// What the open download holds: its batch, the channel it came on, and
// what a drop needs to give the project from before back whole.
struct CLinkManager::OpenDownloadState {
  // Null when there is no storage container; the download is then tracked without a batch, and a
  // drop has nothing to revert.
  CStorageDiskSet* disks = nullptr;
  // Empty between a successful commit and the next HoldDownload.
  std::unique_ptr<CStorageBatch> batch;
  // Not owned; OnLinkPeerGone compares it by address.
  const CLinkChannel* channel = nullptr;
  // The marker was on disk 0 when the download opened.
  bool projectWasComplete = false;
  // Disk 0's commits when the download opened (after its own ones): a
  // commit from elsewhere since then may have carried the download's
  // changes to the file.
  std::uint64_t disk0Commits = 0;
  // Lives and dies with the download, so a newly opened one starts with false.
  bool clearsState = false;
};

namespace {

// A failed read, another length or another byte value all count as no marker. WriteDownloadMarker
// must keep writing exactly what is tested here.
bool HoldsMarker(CStorageDiskSet& disks) {
  CByteArray marker;
  return disks.ReadEntry(CLinkManager::kDownloadMarkerEntry, marker, 0) == kStorageOk && marker.GetSize() == 1 &&
         marker[0] == CLinkManager::kDownloadMarkerByte;
}

}  // namespace

bool CLinkManager::WriteDownloadMarker(CStorageDiskSet& disks) {
  CByteArray marker;
  marker.Add(kDownloadMarkerByte);
  return disks.WriteEntry(kDownloadMarkerEntry, marker, 0) == kStorageOk;
}

CLinkManager::CLinkManager(ILinkHost* host, CHostLinkSettings settings)
    : m_pHost(host), m_settings(std::move(settings)) {}

CLinkManager::~CLinkManager() {
  // The drop comes first because it still works on the storage container, which must therefore
  // outlive an open download. It posts no redraw at this stage.
  DropDownload("the runtime ends before the download did", false);
  CSingleLock lock(&m_portLock, TRUE);
  // m_pActive and m_ports only point at channels that m_channels owns, so they are cleared before
  // the owner destroys them.
  m_pActive = nullptr;
  m_ports.clear();
  m_channels.clear();
}

void CLinkManager::OpenDownload(CStorageDiskSet* disks, const CLinkChannel& channel) {
  m_lastLinkInputTick = GetTickCount();
  // A repeated open joins the download in progress: batch, marker state and commit serial stay as
  // first taken, and only the channel changes. From then on the closing of the former channel no
  // longer drops it.
  if (m_download) {
    m_download->channel = &channel;
    return;
  }
  auto download = std::make_unique<OpenDownloadState>();
  download->channel = &channel;
  download->disks = disks;
  if (disks) {
    download->projectWasComplete = HoldsMarker(*disks);
    download->disk0Commits = disks->GetCommitSerial(0);
    download->batch = std::make_unique<CStorageBatch>(*disks);
  }
  // Stored only once complete, so an exception above leaves no half-open download behind.
  m_download = std::move(download);
}

void CLinkManager::SetDownloadClearsState() {
  if (m_download) m_download->clearsState = true;
}

bool CLinkManager::DownloadClearsState() const { return m_download && m_download->clearsState; }

// Moves the baseline past a commit the download made itself. With serial 7 at the open and 8 after
// that commit, a drop would otherwise take the 8 for a commit from elsewhere and not put the
// marker back.
void CLinkManager::NoteDownloadCommit() {
  if (m_download && m_download->disks) m_download->disk0Commits = m_download->disks->GetCommitSerial(0);
}

// Returns 0 also when there is no batch to commit. The download stays open either way;
// CloseDownload ends it.
int CLinkManager::CommitDownload() {
  if (!m_download || !m_download->batch) return 0;
  const int result = m_download->batch->Commit();
  m_download->batch.reset();
  // After a failed commit a fresh batch takes over, so the download can still go on or be dropped.
  if (result != 0) HoldDownload();
  return result;
}

void CLinkManager::HoldDownload() {
  if (m_download && m_download->disks && !m_download->batch) {
    m_download->batch = std::make_unique<CStorageBatch>(*m_download->disks);
  }
}

// Unlike DropDownload, this calls no revert and leaves the pending flag as it is, so the caller
// has to settle both.
void CLinkManager::CloseDownload() { m_download.reset(); }

void CLinkManager::DropDownload(const char* why) { DropDownload(why, true); }

void CLinkManager::DropDownload(const char* why, bool announce) {
  if (!m_download) return;
  // Taken out of the member first, so a nested call finds no download and returns at once.
  const std::unique_ptr<OpenDownloadState> download = std::move(m_download);
  bool whole = true;
  if (CStorageDiskSet* disks = download->disks) {
    // Compared before the batch commit below, which could itself move the serial.
    const bool fileUntouched = disks->GetCommitSerial(0) == download->disk0Commits;
    // Has to precede the batch commit, or the download's changes to disk 0 would be committed
    // instead of discarded.
    disks->RevertDisk(0);
    // What the batch held on the other disks is not the download's.
    if (download->batch) download->batch->Commit();
    // A marker still missing after the revert is already gone from the stored state. It is written
    // back only if no foreign commit came in between; otherwise parts of the download may be in
    // the file and the project does not count as whole.
    if (download->projectWasComplete && !HoldsMarker(*disks)) {
      whole = fileUntouched && WriteDownloadMarker(*disks);
    }
  }
  m_bDownloadFailed = false;
  // Run starts are allowed again even when the earlier project could not be kept whole.
  SetDownloadPending(false);
  if (whole) {
    std::fprintf(stderr,
                 "vexo_runtime: the download from the host link was dropped (%s): nothing of it is kept, and "
                 "the project from before runs on a start\n",
                 why);
  } else {
    std::fprintf(stderr,
                 "vexo_runtime: the download from the host link was dropped (%s), but the project from before "
                 "could not be kept whole: a new download is needed\n",
                 why);
  }
  if (!announce) return;
  if (HWND main = GetMainWindowTarget()) PostMessage(main, WMU_DOWNLOAD_CHANGED, 0, 0);
}

void CLinkManager::OnLinkPeerGone(const CLinkChannel& channel) {
  if (m_download && m_download->channel == &channel) DropDownload("its client closed the connection");
}

// Takes ownership. The returned pointer stays valid while m_channels grows, since the vector moves
// the owning pointers and not the channels.
CLinkChannel* CLinkManager::RegisterChannel(std::unique_ptr<CLinkChannel> channel, bool makeActive) {
  CLinkChannel* raw = channel.get();
  if (!raw) return nullptr;
  CSingleLock lock(&m_portLock, TRUE);
  m_channels.push_back(std::move(channel));
  if (makeActive) m_pActive = raw;
  return raw;
}

int CLinkManager::PollActive(CLinkChannel* channel) {
  // Dispatching a frame can lead back here; the nested call returns 0 and does not touch a channel
  // in the middle of its work.
  if (!channel || m_bPolling) return 0;
  struct PollMark {
    bool& polling;
    explicit PollMark(bool& flag) : polling(flag) { polling = true; }
    // Clearing the flag in a destructor covers an exception as well, which would otherwise block
    // all later polls.
    ~PollMark() { polling = false; }
    PollMark(const PollMark&) = delete;
    PollMark& operator=(const PollMark&) = delete;
  } mark(m_bPolling);
  const int n = channel->ReadLinkInput();
  const std::uint32_t now = GetTickCount();
  if (n > 0) {
    // The tick is shared by all channels, so input on whichever one is polled keeps the download
    // alive. The unsigned difference below survives the wrap of the tick count: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms.
    m_lastLinkInputTick = now;
  } else if (m_download && now - m_lastLinkInputTick >= kDownloadTimeoutMs) {
    char why[64];
    std::snprintf(why, sizeof why, "nothing came from its client for %u s", kDownloadTimeoutMs / 1000);
    DropDownload(why);
  }
  // Frames left by the bound of an earlier poll are taken even when nothing
  // new has come.
  if (channel->IsFramed() && (n > 0 || channel->HasPendingLinkWork()) && channel->ParseLinkFrames() > 0) {
    channel->DispatchLinkMessages();
  }
  return n;
}

// --- serial ports of scripts ------------------------------------------------------

CLinkSerialChannel* CLinkManager::GetPortChannel(std::uint32_t port) {
  // Held from lookup to insertion, so two threads cannot make two channels for one port.
  CSingleLock lock(&m_portLock, TRUE);
  const auto found = m_ports.find(port);
  if (found != m_ports.end()) return found->second;
  // Tested after the lookup, so ports already known keep working at the limit.
  if (m_ports.size() >= kMaxPortChannels) return nullptr;
  CLinkSerialChannel* channel = CreateChannel<CLinkSerialChannel>(port, kScriptPortBaud);
  // Entered whether or not the port could be opened, so a port that failed also takes one of the
  // places.
  m_ports.emplace(port, channel);
  return channel;
}

// Null means either no place left or a port that is not open. Callers hold m_portLock across this
// call and their use of the channel.
CLinkSerialChannel* CLinkManager::OpenPort(std::uint32_t port) {
  CLinkSerialChannel* channel = GetPortChannel(port);
  return channel && channel->IsPortOpen() ? channel : nullptr;
}

// The lock covers the write too, so the destructor, which takes the same lock, cannot free the
// channel meanwhile. The port methods below follow this pattern.
int CLinkManager::PortWriteByte(std::uint32_t port, BYTE value) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->WriteByte(value) : -1;
}

// When the port is not open, the result is -1 and out keeps its old value.
int CLinkManager::PortReadByte(std::uint32_t port, int& out) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->ReadByte(out) : -1;
}

int CLinkManager::PortWriteString(std::uint32_t port, const CString& text) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->WriteString(text) : -1;
}

int CLinkManager::PortReadString(std::uint32_t port, CString& out) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  if (!channel) {
    // Emptied so that no text of an earlier read is left; this failure gives 0, not the -1 of the
    // other port methods.
    out.Empty();
    return 0;
  }
  return channel->ReadString(out);
}

// Even a query creates the channel on first use.
int CLinkManager::PortGetInputCount(std::uint32_t port) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->GetInputCount() : -1;
}

// A port not used before is first created at kScriptPortBaud and then changed. Later calls reach
// the same channel.
int CLinkManager::PortSetBaud(std::uint32_t port, std::uint32_t baud) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->SetBaudRate(baud) : -1;
}

int CLinkManager::PortSetDataBits(std::uint32_t port, BYTE bits) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->SetByteSize(bits) : -1;
}

int CLinkManager::PortSetStopBits(std::uint32_t port, BYTE code) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->SetStopBits(code) : -1;
}

int CLinkManager::PortSetParity(std::uint32_t port, BYTE code) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->SetParity(code) : -1;
}

// The wider result keeps -1 apart from every 32-bit rate; in an int, 4294967295 would look like
// the failure.
std::int64_t CLinkManager::PortGetBaud(std::uint32_t port) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? static_cast<std::int64_t>(channel->GetBaudRate()) : -1;
}

int CLinkManager::PortGetDataBits(std::uint32_t port) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->GetByteSize() : -1;
}

int CLinkManager::PortGetStopBits(std::uint32_t port) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->GetStopBits() : -1;
}

int CLinkManager::PortGetParity(std::uint32_t port) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->GetParity() : -1;
}
