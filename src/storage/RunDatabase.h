// CRunDatabase: the run-time storage front of the data centre, a member of
// the main frame published through one global pointer. At every run start it
// learns which data groups are saved, maps each data object to the history
// table of its group, sets up the data-group store and the alarm table, and
// keeps the entries of some user windows in memory. While running it turns
// the save requests of any thread into history records on the UI thread:
// a thread takes one of 1024 request slots, marks it pending and posts the
// slot number to the main window (WMU_SAVE_REQUEST); the main window's
// handler builds the record and writes it through the storage. It carries
// out requests to delete a group's stored history (WMU_HISTORY_REQUEST) and
// is the entry of every history query.
//
// Group save record (the request's buffer, a block of the data centre's
// private heap; ownership passes to the run database with the request):
//   int32 member count c; c x int32 member type; c x int32 value offset from
//   the start of the block; the values: type 1 int32, type 2 float, types 3
//   and 4 zero-terminated text.
// Save record (the history record written for it, CByteStream encodings):
//   int32 time (seconds since 1970), int32 milliseconds, then per member in
//   member order: type 1 int32, type 2 float, types 3 and 4 string (an empty
//   text stored as " "); other types add nothing.
//
// Locks: the run database's own lock guards the object-to-table map, the
// table flags and the definitions; it is taken after the data centre's data
// lock, never before, and never held while calling the data centre or the
// storage. The request slots need no lock (see SaveRequest.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/OleDateTime.h"
#include "os/Sync.h"
#include "storage/SaveRequest.h"
#include "storage/StorageManager.h"

class COleVariant;
class CQueryResult;
class IRunDatabaseHost;
class IRunDatabaseStorage;
struct QuerySettings;

// The request object of WMU_HISTORY_REQUEST. Made by the run database,
// posted with the message and deleted by its receiver.
class CReadRequest {
public:
  static constexpr std::int32_t kKindDeleteHistory = 4;

  CReadRequest(std::int32_t dataId, std::int32_t kind, float value) : m_nDataId(dataId), m_fValue(value), m_nKind(kind) {}

  CString m_texts[5];
  std::int32_t m_nDataId;
  float m_fValue;  // kind 4: hours of history to keep (0: delete all)
  std::int32_t m_nKind;
};

// One of the five exchange slots of the network database device's storage
// requests (served by the main window): the group's table, the time of its
// newest stored record, the time a peer asked for, the record to store and
// the answer read for the peer.
struct CExchangeSlot {
  std::uint8_t inUse = 0;
  CString tableName;
  COleDateTime time;
  COleDateTime startTime{1900, 1, 1, 0, 0, 0};
  CByteArray buffer;
  CByteArray buffer2;
};

class CRunDatabase {
public:
  static constexpr int kSlotCount = CSaveRequestRing::kSlotCount;
  static constexpr int kExchangeSlotCount = 5;
  static constexpr std::int32_t kMaxMemberCount = 1024;
  static constexpr const char* kAlarmTableName = "VEXO_ALARM";
  static constexpr const char* kDataStoreName = "VEXO_DB";

  CRunDatabase();
  // Frees the pending requests' records through the host (which must still
  // exist, or be detached with SetHost(nullptr)) and every member.
  ~CRunDatabase();
  CRunDatabase(const CRunDatabase&) = delete;
  CRunDatabase& operator=(const CRunDatabase&) = delete;

  // Not owned; set at start-up while no other thread uses the database.
  void SetHost(IRunDatabaseHost* host) { m_pHost = host; }
  void SetStorage(IRunDatabaseStorage* storage) { m_pStorage = storage; }
  IRunDatabaseStorage* GetStorage() const { return m_pStorage; }

  // --- run start (in this order, on the UI thread) ---------------------------
  // Allocates the table flags (m) and the object-to-table map (n entries of
  // -1). 1.
  int AllocIndexTable(std::int32_t objectCount, std::int32_t tableCount);
  // Adds the table definition of a saved group: its name and per member the
  // member's name and type (reserved -1).
  void AddObjectEntry(const CString& groupName, const CStringArray& memberNames,
                      const std::vector<std::int32_t>& memberTypes);
  // Switches every table on, maps each data object (by its trimmed name,
  // without regard to case) to the first definition of that name, and
  // creates the data-group store "VEXO_DB". 1.
  int SetUpDataTables(std::int32_t objectCount);
  // Creates the alarm table "VEXO_ALARM" (131072 bytes, pages of 16384) on
  // disk 0, then commits every disk.
  void SetUpAlarmTable();
  // Keeps the entries of these user windows in memory (names are trimmed;
  // empty names and absent entries are skipped).
  void PreloadWindowEntries(const CStringArray& windowNames);
  // A preloaded entry; false when it is not in the cache.
  bool FindCachedEntry(const CString& name, CByteArray& out) const;

  // --- map and flags (any thread) ----------------------------------------------
  // 1 when the object has a table, else 0.
  int IsIndexValid(std::int32_t dataId);
  // Switches the table of the object on (non-zero) or off; nothing for an
  // object without a table.
  void SetObjectFlag(std::int32_t dataId, std::int32_t enable);
  // Switches every table off until the next run start.
  void ClearTableFlags();

  // --- save requests -------------------------------------------------------------
  // Queues a group save record (any thread). Without hasTime the request is
  // stamped with the run-time clock. 1 when queued. 0 when no slot is free,
  // the record is missing or the main window cannot take the request: the
  // record is then given back to the heap at once and counted as refused.
  int QueueSaveRequest(std::int32_t dataId, BYTE* record, std::int32_t recordSize, bool hasTime,
                       std::int32_t seconds, std::int32_t milliseconds);
  // The UI thread's handling of WMU_SAVE_REQUEST for a slot.
  void ProcessSaveRequest(int slot);
  // Turns a group save record into the save record; false for a record
  // whose counts or offsets do not lie inside it.
  static bool EncodeSaveRecord(std::int32_t seconds, std::int32_t milliseconds, const BYTE* record,
                               std::int32_t recordSize, CByteArray& out);
  // Encodes and writes the save record into the object's table.
  bool BuildSaveRecord(std::int32_t dataId, std::int32_t seconds, std::int32_t milliseconds, const BYTE* record,
                       std::int32_t recordSize, CByteArray& work);
  // Frees every pending request (the memory-shortage handler); true when
  // there was one.
  bool FreeDoneRequests();
  // Frees every pending group-record request.
  void FreeKind3Requests();
  int GetRefusedRequestCount() const { return m_nRefused.load(std::memory_order_relaxed); }
  bool IsSlotPending(int slot) const { return m_ring.IsPending(slot); }
  int GetLastSlot() const { return m_ring.GetLastSlot(); }

  // --- history deletion ----------------------------------------------------------
  // Posts a request to delete the group's history older than `hours` (all of
  // it for 0): 1 when posted; 0 for negative hours, a bad id, an object
  // without a table, or no main window.
  int RequestHistoryDelete(std::int32_t dataId, float hours);
  // The UI thread's handling of WMU_HISTORY_REQUEST; the request is deleted.
  // 1.
  int OnHistoryRequest(std::unique_ptr<CReadRequest> request);
  // The oldest stored record of the group's table, one value per field
  // ("VEXO_Time", then the members): 1 when found, else 0 (values untouched).
  int ReadFirstGroupRecord(const CString& groupName, std::vector<COleVariant>& values);

  // --- queries ---------------------------------------------------------------------
  // The table query: the storage's time query on disk 0 under the caller's
  // settings. The condition list is not looked at. Always 1.
  int QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                 const COleDateTime& end, const CStringArray* conditions, CQueryResult& result,
                 QuerySettings& settings);
  // With default settings.
  int QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                 const COleDateTime& end, const CStringArray* conditions, CQueryResult& result);
  // The sampling interval of history curves: -1 s.
  static double GetQueryInterval() { return -1.0; }
  int IsReady() const { return 1; }

  // --- run stop ------------------------------------------------------------------------
  // Frees flags, map and definitions, and the requests still pending from
  // the run (no handler will take them any more).
  void Close();

  // --- state -------------------------------------------------------------------------
  int GetDefinitionCount() const;
  CTableDefArray GetDefinitions() const;
  // The table index of the object, -1 for none.
  std::int32_t GetTableOf(std::int32_t dataId);
  bool GetTableFlag(std::int32_t table);
  CExchangeSlot& GetExchangeSlot(int index) { return m_exchange[static_cast<size_t>(index)]; }
  // Takes the first free exchange slot afresh: its index, -1 when all are
  // taken. Any thread.
  int AllocExchangeSlot();
  // Gives a slot back (an index out of range does nothing); the run stop
  // gives every slot back.
  void FreeExchangeSlot(int index);

private:
  void FreeRecord(BYTE* record);
  void TakeAndFree(int slot);
  void DeleteHistory(std::int32_t dataId, float hours);
  // Under the lock: the table of an object whose records are written now,
  // with its name; false for none.
  bool WritableTableOf(std::int32_t dataId, CString& tableName);

  struct CachedEntry {
    CString name;
    CByteArray bytes;
  };

  std::vector<CachedEntry> m_cache;
  CExchangeSlot m_exchange[kExchangeSlotCount];
  std::int32_t m_nObjectCount = 0;
  std::vector<BYTE> m_tableFlags;
  std::int32_t m_nTableCount = 0;
  std::vector<std::int32_t> m_objectTable;
  bool m_bHasMap = false;
  CTableDefArray m_definitions;
  mutable CCriticalSection m_lock;
  CSaveRequestRing m_ring;
  std::atomic<int> m_nRefused{0};
  IRunDatabaseHost* m_pHost = nullptr;
  IRunDatabaseStorage* m_pStorage = nullptr;
};

// The main frame's run database (g_pRunDatabase); null before the frame
// exists. Set by the shell (and by tests).
CRunDatabase* GetRunDatabase();
void SetRunDatabase(CRunDatabase* database);
