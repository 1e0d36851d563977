#include "storage/StorageSettingsNotice.h"

#include <mutex>

namespace {

// The listener and the lock that keeps a notice from reaching a listener
// that is being removed.
struct ListenerSlot {
  std::mutex lock;
  IStorageSettingsListener* listener = nullptr;
};

ListenerSlot& Slot() {
  static ListenerSlot slot;
  return slot;
}

}  // namespace

void SetStorageSettingsListener(IStorageSettingsListener* listener) {
  ListenerSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  slot.listener = listener;
}

void ClearStorageSettingsListener(IStorageSettingsListener* listener) {
  ListenerSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  if (slot.listener == listener) slot.listener = nullptr;
}

void NotifyStorageSettingsWritten() {
  ListenerSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  if (slot.listener) slot.listener->OnStorageSettingsWritten();
}
