#include "hostlink/LinkManager.h"

#include "hostlink/LinkChannel.h"
#include "hostlink/LinkSerialChannel.h"
#include "os/Clock.h"
#include "storage/StorageDiskSet.h"

CLinkManager::CLinkManager(ILinkHost* host, CHostLinkSettings settings)
    : m_pHost(host), m_settings(std::move(settings)) {}

CLinkManager::~CLinkManager() {
  m_downloadBatch.reset();
  CSingleLock lock(&m_portLock, TRUE);
  m_pActive = nullptr;
  m_ports.clear();
  m_channels.clear();
}

void CLinkManager::OpenDownloadBatch(CStorageDiskSet* disks) {
  CloseDownloadBatch();
  if (disks) m_downloadBatch = std::make_unique<CStorageBatch>(*disks);
  m_lastLinkInputTick = GetTickCount();
}

int CLinkManager::CloseDownloadBatch() {
  if (!m_downloadBatch) return 0;
  const int result = m_downloadBatch->Commit();
  m_downloadBatch.reset();
  return result;
}

CLinkChannel* CLinkManager::RegisterChannel(std::unique_ptr<CLinkChannel> channel, bool makeActive) {
  CLinkChannel* raw = channel.get();
  if (!raw) return nullptr;
  CSingleLock lock(&m_portLock, TRUE);
  m_channels.push_back(std::move(channel));
  if (makeActive) m_pActive = raw;
  return raw;
}

int CLinkManager::PollActive(CLinkChannel* channel) {
  if (!channel || m_bPolling) return 0;
  struct PollMark {
    bool& polling;
    explicit PollMark(bool& flag) : polling(flag) { polling = true; }
    ~PollMark() { polling = false; }
    PollMark(const PollMark&) = delete;
    PollMark& operator=(const PollMark&) = delete;
  } mark(m_bPolling);
  const int n = channel->ReadLinkInput();
  const std::uint32_t now = GetTickCount();
  if (n > 0) {
    m_lastLinkInputTick = now;
  } else if (m_downloadBatch && now - m_lastLinkInputTick >= kQuietDownloadCommitMs) {
    CloseDownloadBatch();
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
  CSingleLock lock(&m_portLock, TRUE);
  const auto found = m_ports.find(port);
  if (found != m_ports.end()) return found->second;
  if (m_ports.size() >= kMaxPortChannels) return nullptr;
  CLinkSerialChannel* channel = CreateChannel<CLinkSerialChannel>(port, kScriptPortBaud);
  m_ports.emplace(port, channel);
  return channel;
}

CLinkSerialChannel* CLinkManager::OpenPort(std::uint32_t port) {
  CLinkSerialChannel* channel = GetPortChannel(port);
  return channel && channel->IsPortOpen() ? channel : nullptr;
}

int CLinkManager::PortWriteByte(std::uint32_t port, BYTE value) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->WriteByte(value) : -1;
}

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
    out.Empty();
    return 0;
  }
  return channel->ReadString(out);
}

int CLinkManager::PortGetInputCount(std::uint32_t port) {
  CSingleLock lock(&m_portLock, TRUE);
  CLinkSerialChannel* channel = OpenPort(port);
  return channel ? channel->GetInputCount() : -1;
}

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
