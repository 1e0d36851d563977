// CLinkManager: the host link's channel manager, one per main frame. It owns
// every channel built for it, knows the active channel that the 100 ms tick
// polls, and serves the serial-port functions of scripts, which open ports
// by number on first use (at most kMaxPortChannels of them, kept open until
// the manager goes).
//
// The port functions may be called from any thread; each runs wholly (map
// lookup, channel creation, the channel operation) under the manager's port
// lock. Polling and command handling run on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/Sync.h"
#include "hostlink/HostLinkSettings.h"

class CLinkChannel;
class CLinkSerialChannel;
class CStorageBatch;
class CStorageDiskSet;
class ILinkHost;

class CLinkManager {
public:
  static constexpr size_t kMaxPortChannels = 10;
  static constexpr std::uint32_t kScriptPortBaud = 57600;

  explicit CLinkManager(ILinkHost* host = nullptr, CHostLinkSettings settings = CHostLinkSettings());
  virtual ~CLinkManager();
  CLinkManager(const CLinkManager&) = delete;
  CLinkManager& operator=(const CLinkManager&) = delete;

  // Builds a channel of type T for this manager (T's constructor takes the
  // manager first) and registers it.
  template <class T, class... Args>
  T* CreateChannel(Args&&... args) {
    auto channel = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = channel.get();
    RegisterChannel(std::move(channel), false);
    return raw;
  }
  // Appends the channel to the channel list (the manager owns it from now
  // on); with makeActive it also becomes the active channel.
  CLinkChannel* RegisterChannel(std::unique_ptr<CLinkChannel> channel, bool makeActive);
  void SetActiveChannel(CLinkChannel* channel) { m_pActive = channel; }
  CLinkChannel* GetActiveChannel() const { return m_pActive; }

  // One poll of a channel: read what is available, parse the frames (at
  // most CLinkChannel::kMaxFramesPerPoll, also when nothing new came but an
  // earlier poll left frames) and run their commands. Returns the number of
  // bytes read. A poll asked for while one runs (a command's handler waits
  // for the run to stop and pumps the UI thread's messages meanwhile) does
  // nothing, so that the commands after it run only after it.
  int PollActive(CLinkChannel* channel);

  ILinkHost* GetHost() const { return m_pHost; }
  const CHostLinkSettings& GetSettings() const { return m_settings; }

  // Set when a store of the current download failed; a download then does
  // not end as complete. Cleared when a download begins or the project is
  // cleared.
  bool IsDownloadFailed() const { return m_bDownloadFailed; }
  void SetDownloadFailed(bool failed) { m_bDownloadFailed = failed; }

  // The container batch of the download in progress: a download's entries
  // are committed together when it ends. A download that never ends (its
  // peer went away) has what it stored committed when the next download
  // begins or the manager goes; without the marker entry it still counts
  // as incomplete. Opening commits a batch that is still open.
  void OpenDownloadBatch(CStorageDiskSet* disks);
  // Commits the open batch: its result, 0 when none was open.
  int CloseDownloadBatch();
  bool HasDownloadBatch() const { return m_downloadBatch != nullptr; }
  // A download whose peer has gone quiet for this long has its batch
  // committed by the next poll: the batch holds back every container commit
  // of the UI thread, and a peer that broke off never sends the end. The
  // download itself stays open (no marker), so the project still counts as
  // incomplete; later entries of a download that goes on commit one by one.
  static constexpr std::uint32_t kQuietDownloadCommitMs = 10000;

  // --- serial ports of scripts ------------------------------------------------
  // The channel of the port, opened at kScriptPortBaud (8 data bits, no
  // parity, one stop bit) on first use; null when ten other ports are open
  // already. A port that could not be opened keeps its entry (and its -1).
  CLinkSerialChannel* GetPortChannel(std::uint32_t port);

  // 0 done; -1 when the port is not open (also: no channel for it) or the
  // write failed.
  int PortWriteByte(std::uint32_t port, BYTE value);
  // Reads pending input; moves the first buffered byte into out when there
  // is one. 0; -1 not open.
  int PortReadByte(std::uint32_t port, int& out);
  // The text's bytes and one zero byte. 0; -1 not open or failed.
  int PortWriteString(std::uint32_t port, const CString& text);
  // Reads pending input, then the bytes up to the first zero byte (which is
  // dropped too). Always 0; an empty text for a port that is not open.
  int PortReadString(std::uint32_t port, CString& out);
  // Reads pending input; the number of buffered bytes, -1 not open.
  int PortGetInputCount(std::uint32_t port);
  // 0; -1 not open or the setting refused.
  int PortSetBaud(std::uint32_t port, std::uint32_t baud);
  int PortSetDataBits(std::uint32_t port, BYTE bits);
  int PortSetStopBits(std::uint32_t port, BYTE code);
  int PortSetParity(std::uint32_t port, BYTE code);
  // The setting; -1 not open.
  std::int64_t PortGetBaud(std::uint32_t port);
  int PortGetDataBits(std::uint32_t port);
  int PortGetStopBits(std::uint32_t port);
  int PortGetParity(std::uint32_t port);

private:
  // The open channel of the port, under the port lock; null when not open.
  CLinkSerialChannel* OpenPort(std::uint32_t port);

  ILinkHost* m_pHost;
  CHostLinkSettings m_settings;
  CLinkChannel* m_pActive = nullptr;
  std::vector<std::unique_ptr<CLinkChannel>> m_channels;
  std::map<std::uint32_t, CLinkSerialChannel*> m_ports;
  CCriticalSection m_portLock;
  bool m_bDownloadFailed = false;
  std::unique_ptr<CStorageBatch> m_downloadBatch;
  std::uint32_t m_lastLinkInputTick = 0;
  bool m_bPolling = false;
};
