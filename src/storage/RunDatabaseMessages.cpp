#include "storage/RunDatabaseMessages.h"

#include <memory>

#include "common/MainWindowMessages.h"
#include "storage/HistorySync.h"
#include "storage/RunDatabase.h"
#include "storage/StorageDiskSet.h"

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
      if (database) database->OnHistoryRequest(std::move(request));
      result = 0;
      return true;
    }
    case WMU_HISTORY_QUERY: {
      std::unique_ptr<HisSyncRequest> request(reinterpret_cast<HisSyncRequest*>(wParam));
      auto* record = reinterpret_cast<HisSyncQueryRecord*>(lParam);
      result = 0;
      if (request && request->query && record != nullptr && record == request->record) {
        request->query->Run(*record);
        request->query->OnQueryDone(*record);
        result = 1;
      }
      return true;
    }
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
