// CChannelLink: the link of a data object to one channel of a device. The
// device makes and owns its links and attaches each to its data object in the
// data centre. Through the link the data object marks that its value was read,
// and a value change is written back to the device as a command text posted to
// the device's collection thread, never by calling the device.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/WinTypes.h"

class CCenterData;
class CString;

// Thread message to a device's collection thread: wParam the link's device
// (the IChannelDevice pointer), lParam a new CString "VEXO_WRITE(channel=value)"
// that the receiver takes over and deletes.
constexpr UINT WMD_DEVICE_WRITE = 0x8022;

// Writes beyond this many pending on one collection thread are dropped.
constexpr std::int32_t kMaxPendingWrites = 100;

// What a link needs of its device; the device framework implements it.
class IChannelDevice {
public:
  virtual ~IChannelDevice() = default;
  // The pending-write count of the device's collection thread, which that
  // thread decreases after it has handled a write; null while the device has
  // no collection thread.
  virtual std::atomic<std::int32_t>* GetPendingWriteCount() = 0;
};

// Mutes the links of one device on the calling thread for its lifetime: a
// device that reads or writes its own data objects neither marks its links
// read nor gets its own values back as write commands, while writes made on
// other threads meanwhile still reach it. Nests; the previous mark comes back.
class CChannelMute {
public:
  explicit CChannelMute(const IChannelDevice* device);
  ~CChannelMute();
  CChannelMute(const CChannelMute&) = delete;
  CChannelMute& operator=(const CChannelMute&) = delete;
  // True when the calling thread mutes this device's links.
  static bool IsMuted(const IChannelDevice* device);

private:
  const IChannelDevice* m_previous;
};

class CChannelLink {
public:
  // Needed flag 0, read flag 1, enabled, last read time 200 seconds ago.
  CChannelLink(IChannelDevice* device, DWORD threadId, std::int32_t channel);
  // A link still attached to a data object takes itself out of its link
  // array first, so the object never keeps a link that is gone.
  ~CChannelLink();
  CChannelLink(const CChannelLink&) = delete;
  CChannelLink& operator=(const CChannelLink&) = delete;

  // The read mark: read flag 1 and last read time now, when enabled and not
  // muted on this thread (CChannelMute). Called
  // under the data lock by every read of the object's value.
  void MarkRead();

  // Posts "VEXO_WRITE(%d=%s)" with the channel and the text to the device's
  // collection thread, unless the link is disabled, muted on this thread
  // (CChannelMute) or 100 writes are pending there. Called under the data lock. Answers 0.
  int Write(const CString& text);

  // Whether the device should still collect the channel: always while the
  // data centre marks the link needed; once after each read mark (the first
  // check, which this clears); otherwise while the last read lies less than
  // kIdleSeconds back. Called on the device's collection thread. The read
  // times are seconds of the clock's steady count, so that a calendar clock
  // set back or forth neither keeps an unread channel collected nor drops a
  // read one.
  static constexpr std::int64_t kIdleSeconds = 120;
  bool IsInUse();

  // Read by the device side; set by the data centre.
  bool IsNeeded() const { return m_needed.load(std::memory_order_relaxed) != 0; }
  bool GetReadFlag() const { return m_read.load(std::memory_order_relaxed) != 0; }
  void SetReadFlag(bool read) { m_read.store(read ? 1 : 0, std::memory_order_relaxed); }
  // Steady seconds (GetSteadySeconds) of the last read mark.
  std::int32_t GetLastReadTime() const { return m_lastReadTime.load(std::memory_order_relaxed); }

  bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed) != 0; }
  void SetEnabled(bool enabled) { m_enabled.store(enabled ? 1 : 0, std::memory_order_relaxed); }

  DWORD GetThreadId() const { return m_threadId; }
  IChannelDevice* GetDevice() const { return m_device; }
  std::int32_t GetChannel() const { return m_channel; }

  // Kept by the data centre under its data lock.
  void SetNeeded(bool needed) { m_needed.store(needed ? 1 : 0, std::memory_order_relaxed); }
  void NoteAttached(CCenterData* center, std::int32_t dataId);
  // Hands the link back to its device in one step, the store of the centre:
  // once GetAttachedCenter reads null the data centre no longer touches the
  // link and its device may free it.
  void NoteDetached();
  CCenterData* GetAttachedCenter() const { return m_attachedCenter.load(std::memory_order_acquire); }
  std::int32_t GetAttachedId() const { return m_attachedId.load(std::memory_order_acquire); }

private:
  std::atomic<std::uint8_t> m_needed{0};
  std::atomic<std::uint8_t> m_read{1};
  DWORD m_threadId;
  IChannelDevice* m_device;
  std::int32_t m_channel;
  std::atomic<std::uint8_t> m_enabled{1};
  std::atomic<std::int32_t> m_lastReadTime;
  std::atomic<CCenterData*> m_attachedCenter{nullptr};
  std::atomic<std::int32_t> m_attachedId{-1};
};
