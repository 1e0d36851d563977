// The main window's requests that the run database and the storage container
// serve on the UI thread: a save-request slot (WMU_SAVE_REQUEST), a history
// request object (WMU_READ_REQUEST, whose object the handler takes over and
// deletes), a synchronisation query (WMU_HISTORY_QUERY) and the periodic
// flush of the container (WMU_FLUSH_STORAGE). The
// main frame hands these messages here with its run state.
#pragma once

#include "os/WinTypes.h"

class CRunDatabase;
class CStorageDiskSet;

struct StorageRequestState {
  bool running = false;  // the run state is "running"
  bool active = false;   // a run is starting, running or stopping
};

// Handles the three messages; false (result untouched) for any other one.
//   WMU_SAVE_REQUEST: while running, ProcessSaveRequest with the slot in
//     wParam (otherwise the slot stays pending); 0.
//   WMU_READ_REQUEST: in every state, OnHistoryRequest with the object in
//     wParam, which is deleted; 0.
//   WMU_FLUSH_STORAGE: while a run is active, FlushDisk(-1) and 1; else 0.
//   WMU_HISTORY_QUERY: the request in wParam (HistorySync.h, deleted here)
//     runs its query and then its completion with the record in lParam; 1,
//     or 0 when the request, its query or the record is missing.
//   WMU_STORAGE_READ, WMU_STORAGE_WRITE, WMU_STORAGE_LAST_TIME (wParam an
//     exchange slot): the slot's reply becomes the read-cursor block of its
//     table from its requested time, its record is stored in its table, or
//     its newest-record time is read (disk -1); 1, or 0 without a database,
//     a container or a valid slot.
bool HandleStorageRequest(CRunDatabase* database, CStorageDiskSet* container, const StorageRequestState& state,
                          UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
