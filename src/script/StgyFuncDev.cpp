/*
 * Turns a strategy row into one request to a device's collection thread and waits a bounded time
 * for it. Execute finds the device by name, takes its shared request lock, clears the done event,
 * has PostRequest choose the message and then waits. An absent or idle device and a timeout both
 * end the row with SCRIPT_OK.
 */
#include "script/StgyFuncDev.h"

#include <memory>

#include "common/MainWindowMessages.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "rtdb/ChannelLink.h"
#include "script/StgyStream.h"
#include "script/StrategyContext.h"

void CStgyFuncDev::LoadFromStream(CByteStream& stream) {
  stgy::ReadText(stream, m_device);
  m_device.TrimLeft(' ');
  m_device.TrimRight(' ');
  m_operation = stgy::ReadInt(stream);
  m_argument = stgy::ReadInt(stream);
  stgy::ReadText(stream, m_text);
}

ScriptResult CStgyFuncDev::Execute(CStrategyRun& run, std::int32_t& continueFlag) {
  continueFlag = 1;
  IStgyDeviceDirectory* devices = run.Context().devices;
  IStgyDevice* device = devices ? devices->FindStgyDevice(m_device) : nullptr;
  if (!device || !device->IsCollecting() || device->GetThreadId() == 0) return SCRIPT_OK;
  // Held until the wait is over: a device edit may replace the thread meanwhile.
  const std::shared_ptr<CRequestSync> sync = device->GetRequestSync();
  // Stays held through the wait: requests to one device share one done event, and another row's
  // reset could lose this row's signal.
  CSingleLock lock(&sync->lock, TRUE);
  // Must precede the post; a signal left from an earlier request would end the wait at once.
  sync->done.ResetEvent();
  if (!PostRequest(*device, *sync)) return SCRIPT_OK;
  sync->done.Wait(kDoneWaitMs);
  return SCRIPT_OK;
}

bool CStgyFuncDev::PostRequest(IStgyDevice& device, CRequestSync& sync) const {
  const WPARAM self = device.GetMessageParam();
  switch (m_operation) {
    case kEnable: ::PostThreadMessage(device.GetThreadId(), STGY_WMD_ENABLE, self, 1); break;
    case kDisable: ::PostThreadMessage(device.GetThreadId(), STGY_WMD_ENABLE, self, 0); break;
    case kStart: ::PostMessage(GetMainWindowTarget(), WMU_EDIT_DEVICE, self, 0); return false;
    case kCollectNow: ::PostThreadMessage(device.GetThreadId(), STGY_WMD_COLLECT_NOW, self, 0); break;
    case kSetPeriod:
      if (m_argument >= kMinPeriodMs) {
        ::PostThreadMessage(device.GetPeriodThreadId(), STGY_WMD_SET_PERIOD, self, static_cast<LPARAM>(m_argument));
      }
      break;
    case kWrite: PostWrite(device, sync); break;
    default: break;
  }
  return true;
}

void CStgyFuncDev::PostWrite(IStgyDevice& device, CRequestSync& sync) const {
  std::atomic<std::int32_t>& pending = sync.pendingWrites;
  if (pending.load(std::memory_order_acquire) >= kStgyMaxPendingWrites) return;
  // Counted before the post, so the collection thread cannot take the write off before it was
  // added. At 99 pending this makes 100, and the next write is dropped.
  pending.fetch_add(1, std::memory_order_acq_rel);
  // The collection thread takes over the copy and deletes it after the write.
  auto text = std::make_unique<CString>(m_text);
  if (::PostThreadMessage(device.GetThreadId(), WMD_DEVICE_WRITE, device.GetMessageParam(),
                          reinterpret_cast<LPARAM>(text.get()))) {
    // Gives up the pointer only; the receiver may already have deleted the copy.
    text.release();
  } else {
    pending.fetch_sub(1, std::memory_order_acq_rel);
  }
}
