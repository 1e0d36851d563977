#include "rtdb/ChannelLink.h"

#include <memory>

#include "os/CString.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "rtdb/CenterData.h"

namespace {
thread_local const IChannelDevice* t_mutedDevice = nullptr;
}  // namespace

CChannelMute::CChannelMute(const IChannelDevice* device) : m_previous(t_mutedDevice) { t_mutedDevice = device; }

CChannelMute::~CChannelMute() { t_mutedDevice = m_previous; }

bool CChannelMute::IsMuted(const IChannelDevice* device) { return device != nullptr && t_mutedDevice == device; }

CChannelLink::CChannelLink(IChannelDevice* device, DWORD threadId, std::int32_t channel)
    : m_threadId(threadId),
      m_device(device),
      m_channel(channel),
      m_lastReadTime(static_cast<std::int32_t>(GetSteadySeconds() - 200)) {}

CChannelLink::~CChannelLink() {
  // Each pass removes one entry of this link from its object; the centre
  // forgets the attachment once no entry is left.
  while (CCenterData* center = GetAttachedCenter()) {
    if (!center->DetachChannelEntry(GetAttachedId(), this)) break;
  }
}

void CChannelLink::MarkRead() {
  if (!IsEnabled() || CChannelMute::IsMuted(m_device)) return;
  m_read.store(1, std::memory_order_relaxed);
  m_lastReadTime.store(static_cast<std::int32_t>(GetSteadySeconds()), std::memory_order_relaxed);
}

bool CChannelLink::IsInUse() {
  if (IsNeeded()) return true;
  std::uint8_t first = 1;
  if (m_read.compare_exchange_strong(first, 0, std::memory_order_relaxed)) return true;
  const std::int64_t age = GetSteadySeconds() - m_lastReadTime.load(std::memory_order_relaxed);
  return age < kIdleSeconds;
}

int CChannelLink::Write(const CString& text) {
  if (!IsEnabled() || m_device == nullptr || CChannelMute::IsMuted(m_device)) return 0;
  std::atomic<std::int32_t>* pending = m_device->GetPendingWriteCount();
  if (pending == nullptr) return 0;
  std::int32_t count = pending->load(std::memory_order_acquire);
  do {
    if (count >= kMaxPendingWrites) return 0;
  } while (!pending->compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));

  auto command = std::make_unique<CString>();
  command->Format("VEXO_WRITE(%d=%s)", m_channel, text.c_str());
  if (PostThreadMessage(m_threadId, WMD_DEVICE_WRITE, reinterpret_cast<WPARAM>(m_device),
                        reinterpret_cast<LPARAM>(command.get()))) {
    command.release();  // the collection thread owns the text now
  } else {
    // Nobody will handle it: give the slot back so the thread is not
    // counted as busy for ever.
    pending->fetch_sub(1, std::memory_order_acq_rel);
  }
  return 0;
}

void CChannelLink::NoteAttached(CCenterData* center, std::int32_t dataId) {
  m_attachedId.store(dataId, std::memory_order_release);
  m_attachedCenter.store(center, std::memory_order_release);
}

void CChannelLink::NoteDetached() {
  // Clearing the centre is the hand-over, and the data centre's last touch of
  // the link: a device that reads it clear may free the link at once, without
  // the data lock (a thread given up at a stop does).
  m_attachedId.store(-1, std::memory_order_release);
  m_attachedCenter.store(nullptr, std::memory_order_release);
}
