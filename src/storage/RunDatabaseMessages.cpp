/*
 * Turns a main-window message into calls on the run database or the container, and tells through
 * the return value whether the message was one it serves. A request that arrives as a raw pointer
 * goes into a unique_ptr at once, so it is deleted on whichever path leaves its case. The exchange
 * messages share one helper that works on the slot in place, so the sender finds its answer there.
 */
#include "storage/RunDatabaseMessages.h"

#include <memory>

#include "common/MainWindowMessages.h"
#include "storage/HistorySync.h"
#include "storage/RunDatabase.h"
#include "storage/StorageDiskSet.h"

namespace {

// The network database device's storage work on its exchange slot.
LRESULT HandleExchangeRequest(CRunDatabase* database, CStorageDiskSet* container, UINT message, WPARAM wParam) {
  // WPARAM is unsigned, so the one comparison also turns away a negative slot number before the
  // cast to int.
  if (database == nullptr || container == nullptr || wParam >= CRunDatabase::kExchangeSlotCount) return 0;
  CExchangeSlot& slot = database->GetExchangeSlot(static_cast<int>(wParam));
  // The 1 returned below means that the call was made; the container's own result is not passed
  // on.
  switch (message) {
    case WMU_STORAGE_READ:
      // Emptied first, so that an earlier reply is not taken for this one when the read adds
      // nothing.
      slot.buffer2.RemoveAll();
      container->GetReadCursor(slot.tableName, slot.startTime, slot.buffer2, -1);
      return 1;
    case WMU_STORAGE_WRITE: {
      std::int32_t recordNumber = 0;
      container->WriteRecord(slot.tableName, recordNumber, slot.buffer, -1);
      return 1;
    }
    // Stands for WMU_STORAGE_LAST_TIME, the one other message the caller sends here.
    default:
      container->GetLastRecordTime(slot.tableName, slot.time, -1);
      return 1;
  }
}

}  // namespace

bool HandleStorageRequest(CRunDatabase* database, CStorageDiskSet* container, const StorageRequestState& state,
                          UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WMU_SAVE_REQUEST:
      if (database && state.running) database->ProcessSaveRequest(static_cast<int>(wParam));
      result = 0;
      return true;
    case WMU_READ_REQUEST: {
      // The object was made with new by the requester; it is ours now.
      std::unique_ptr<CReadRequest> request(reinterpret_cast<CReadRequest*>(wParam));
      // Without a database the request is simply deleted at the end of this case.
      if (database) database->OnHistoryRequest(std::move(request));
      result = 0;
      return true;
    }
    case WMU_HISTORY_QUERY: {
      std::unique_ptr<HisSyncRequest> request(reinterpret_cast<HisSyncRequest*>(wParam));
      auto* record = reinterpret_cast<HisSyncQueryRecord*>(lParam);
      result = 0;
      // The record must be the very one the request points to; two parameters that do not belong
      // together run nothing and give 0.
      if (request && request->query && record != nullptr && record == request->record) {
        request->query->Run(*record);
        request->query->OnQueryDone(*record);
        result = 1;
      }
      return true;
    }
    case WMU_STORAGE_READ:
    case WMU_STORAGE_WRITE:
    case WMU_STORAGE_LAST_TIME:
      result = HandleExchangeRequest(database, container, message, wParam);
      return true;
    case WMU_FLUSH_STORAGE:
      result = 0;
      if (container && state.active) {
        container->FlushDisk(-1);
        result = 1;
      }
      return true;
    default:
      return false;
  }
}
