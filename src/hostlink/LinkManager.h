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
#include "storage/FullDriveNotice.h"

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

  // What a full drive refused of the files the commands write, each said
  // once a spell on standard error (storage/FullDriveNotice.h): the storage
  // settings of download begins ("VexoE.ini"), and program and driver files.
  CFullDriveNotice& GetSettingsSpaceNotice() { return m_settingsSpace; }
  CFullDriveNotice& GetProgramFileSpaceNotice() { return m_programFileSpace; }

  // Set when a store of the current download failed; a download then does
  // not end as complete. Cleared when a download begins or is dropped.
  bool IsDownloadFailed() const { return m_bDownloadFailed; }
  void SetDownloadFailed(bool failed) { m_bDownloadFailed = failed; }

  // --- the download in progress ----------------------------------------------
  // A download opens with a project clear or a download begin (a begin
  // after the clear goes on with the same download) and lasts until its end
  // has stored it whole. Until then nothing of it reaches disk 0's file: the
  // clear's removals and the entries wait in a container batch, and the
  // clear's deletions of the old project's state files wait for the end. A
  // download whose client is gone, because the client's connection closed
  // or nothing came over the link for kDownloadTimeoutMs, is dropped whole:
  // disk 0 reads its file again, which holds the project from before with
  // its marker, and run starts are allowed again. An open download is
  // dropped also when the manager goes (the runtime ends).
  static constexpr std::uint32_t kDownloadTimeoutMs = 60000;
  // The entry that marks a whole project on disk 0, and its one byte.
  static constexpr const char* kDownloadMarkerEntry = "filedownloadok";
  static constexpr BYTE kDownloadMarkerByte = 0x4F;
  // Writes the marker on disk 0 (its write commits the disk, or, inside the
  // open download's batch, waits for the batch's commit): false when it did
  // not take.
  static bool WriteDownloadMarker(CStorageDiskSet& disks);

  // Opens a download that came on the channel, or goes on with the open one.
  void OpenDownload(CStorageDiskSet* disks, const CLinkChannel& channel);
  bool IsDownloadOpen() const { return m_download != nullptr; }
  // The clear came: its deletions of the old project's state files wait for
  // the end.
  void SetDownloadClearsState();
  bool DownloadClearsState() const;
  // The download's own commit of disk 0 (its begin deletes the marker at
  // once): the disk's file still holds the project from before but for the
  // marker, which a drop writes again.
  void NoteDownloadCommit();
  // Commits what the open download holds: the batch's result, 0 when none
  // is open. When the commit fails the download stays open and held.
  int CommitDownload();
  // Holds the open download's later writes again (after a failed commit).
  void HoldDownload();
  // The download has been stored whole, marker and all.
  void CloseDownload();
  // Drops the open download whole (see above); `why` is said on standard
  // error. Nothing when none is open.
  void DropDownload(const char* why);
  // The peer connection of the channel has gone: its open download is
  // dropped.
  void OnLinkPeerGone(const CLinkChannel& channel);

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
  // Drops the open download; with `announce` the main window hears of it.
  void DropDownload(const char* why, bool announce);

  ILinkHost* m_pHost;
  CHostLinkSettings m_settings;
  CLinkChannel* m_pActive = nullptr;
  std::vector<std::unique_ptr<CLinkChannel>> m_channels;
  std::map<std::uint32_t, CLinkSerialChannel*> m_ports;
  CCriticalSection m_portLock;
  bool m_bDownloadFailed = false;
  struct OpenDownloadState;
  std::unique_ptr<OpenDownloadState> m_download;
  std::uint32_t m_lastLinkInputTick = 0;
  bool m_bPolling = false;
  CFullDriveNotice m_settingsSpace{"the storage settings of download begins (VexoE.ini)"};
  CFullDriveNotice m_programFileSpace{"program and driver files from the host link"};
};
