// CCenterData: the data centre, the one real-time database of a run. It holds
// every data object of the project in one array addressed by its data id, the
// thirteen system variables, the alarm event queue and the serial-port
// registry, and answers typed get and set, lookups by name and the alarm
// operations from any thread.
//
// Data ids: 0 to N-1 address the objects, -1 to -13 the system variables,
// every other value is a bad id. Results of the typed operations: 0 success,
// 1 wrong type, 2 bad id, 5 no alarm information.
//
// Lock order: the data lock (recursive) first; while it is held the alarm
// event queue's lock, an alarm information's lock or the run database's lock
// may follow; none of them is held while the data lock is taken. The storage
// facade's lock comes before the data lock: a query holds it while it asks
// the data centre for names and runs conditions, so the data centre reads
// and writes its stored entries with the data lock released. Nothing here
// sends a message and waits: value changes post.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "os/CString.h"
#include "os/Sync.h"
#include "rtdb/AlmEventQueue.h"
#include "rtdb/ComPortRegistry.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/UnpostedAlarmRecords.h"

class CByteArray;
class CByteStream;
class CChannelLink;
class CRunDatabase;
class CSaveRecordHeap;
class CTime;
class CUserManagerSessionImpl;
class ICenterDataRunHooks;
class ICentreStorage;
class IDataMethodStack;
class IGroupWalkProbe;
class IObjModelInstance;
class IObjModelLoader;
class IRunDatabaseHost;
class IStartLookupProbe;
class IUserDialogs;
class IWindowTable;
struct CAlmEvent;
struct CUserTables;

class CCenterData {
public:
  CCenterData();
  ~CCenterData();
  CCenterData(const CCenterData&) = delete;
  CCenterData& operator=(const CCenterData&) = delete;

  // The data lock: every typed access, property access, alarm operation, the
  // load and the close take it. Recursive.
  CCriticalSection& GetDataLock() const { return m_dataLock; }

  // --- The object array, made and destroyed by the load and the close.
  // Replaces the array by `count` fresh records (type 0, id = index) and
  // empties the name cache. Under the data lock.
  void CreateObjects(std::int32_t count);
  // Destroys every record (its links forget it) and empties the name cache;
  // the object count becomes 0. Under the data lock.
  void DestroyObjects();
  std::int32_t GetObjectCount() const { return m_count.load(std::memory_order_acquire); }
  // The record of an id in 0..N-1, else null. The caller holds the data lock.
  CDataObj* GetDataObj(std::int32_t id) const;
  void ClearNameCache();
  // Data ids that are members of groups with timed saving (a link to them is
  // needed by its device), kept as a set: every attached channel asks.
  void AddTimedSaveMember(std::int32_t id);
  void ClearTimedSaveMembers();
  bool IsTimedSaveMember(std::int32_t id) const;

  // --- State behind the system variables.
  // Entry i is the name of id -(i+1).
  const CString& GetSystemVariableName(int index) const { return m_systemNames[static_cast<size_t>(index)]; }
  // The run start time (calendar seconds). The run time ($RunTime) counts
  // from it on the clock's steady count, so that a calendar clock set back
  // or forth does not change how long the run has been on.
  void SetRunStartTime(std::int64_t seconds);
  std::int64_t GetRunStartTime() const { return m_runStartTime.load(std::memory_order_relaxed); }
  // Whole seconds since the run start time.
  std::int64_t GetRunSeconds() const;
  std::int32_t GetPageNumber() const { return m_pageNumber.load(std::memory_order_relaxed); }
  void SetPageNumber(std::int32_t page) { m_pageNumber.store(page, std::memory_order_relaxed); }
  // The login state: the logged-in user's name ($UserName; empty when
  // nobody is logged in) and his group mask, always changed together under
  // the login lock (the once-a-second check writes them, the UI and the
  // scripts read them).
  CString GetCurrentUserName() const;
  void SetCurrentUserName(const CString& name);
  std::uint32_t GetCurrentGroupMask() const;
  void SetLoginState(const CString& name, std::uint32_t groupMask);
  // Both parts of the login state, read together.
  void GetLoginState(CString& name, std::uint32_t& groupMask) const;
  // Manual-reset; set when a run stops. Scripts on worker threads wait on it.
  CEvent& GetStopEvent() { return m_stopEvent; }

  // --- Typed get.
  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& value);
  std::uint32_t GetFloatValue(std::int32_t id, float& value);
  std::uint32_t GetStringValue(std::int32_t id, CString& value);
  std::uint32_t GetEventValue(std::int32_t id, CString& value, std::int32_t* changeCount = nullptr);
  // The same reads of data object `id` (not a system variable: id >= 0) for
  // a caller that already holds the data lock, so that a run of reads can
  // take it once. Inline: a script's stretch of reads makes one per word.
  std::uint32_t GetIntValueLocked(std::int32_t id, std::int32_t& value) const {
    CDataObj* object = ObjectAt(id);
    if (object == nullptr) return rtdb::kResultBadId;
    if (object->GetType() != rtdb::kTypeInteger) return rtdb::kResultWrongType;
    value = object->ReadIntValue();
    return rtdb::kResultOk;
  }
  std::uint32_t GetFloatValueLocked(std::int32_t id, float& value) const {
    CDataObj* object = ObjectAt(id);
    if (object == nullptr) return rtdb::kResultBadId;
    if (object->GetType() != rtdb::kTypeFloat) return rtdb::kResultWrongType;
    value = object->ReadFloatValue();
    return rtdb::kResultOk;
  }

  // --- Typed set: each one a value change of the object.
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t value);
  std::uint32_t SetFloatValue(std::int32_t id, float value);
  std::uint32_t SetEventValue(std::int32_t id, const CString& text, std::int32_t stamp);
  std::uint32_t SetStringValue(std::int32_t id, const CString& text);

  // --- Property access by id (script object model, automation).
  std::uint32_t GetPropertyById(std::int32_t id, int property, float& f, std::int32_t& i, CString& text,
                                std::int32_t& argType);
  std::uint32_t SetPropertyById(std::int32_t id, int property, float f, std::int32_t i, const CString& text,
                                std::int32_t argType);
  std::uint32_t CallDataMethod(std::int32_t id, int method, IDataMethodStack& stack);

  // --- Queries.
  // 2 for a bad id, else 0 with the type code. Takes no lock: the type code
  // does not change while a project is loaded.
  std::uint32_t GetTypeById(std::int32_t id, std::int32_t& type) const;
  // 1 and the name for a valid id, 0 otherwise.
  int GetNameById(std::int32_t id, CString& name) const;
  std::uint32_t GetDbId(std::int32_t id, std::int32_t& databaseId) const;
  // The index of the first object whose id field is the argument; -1 when none.
  std::int32_t FindIndexById(std::int32_t objectId) const;
  // The data id of a name (trimmed, case ignored) or of a system variable;
  // -260 for an empty or unknown name.
  std::int32_t FindDataId(const CString& name);
  // The id and type code of a data object by name; -1 (type untouched) for an
  // unknown or empty name and for a system variable.
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type);
  // 2 bad id, 1 not a group; else 0 with flag 1 when the group holds the member.
  std::uint32_t IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag);
  // -1 for a bad id or a non-group; else 0 and the member ids in order.
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members);
  // 1 and the value of a float or integer object; 0 otherwise.
  int GetNumberByName(const CString& name, double& value);
  // 0 and the value as text of an integer, float or string object; -1 otherwise.
  int GetValueTextByName(const CString& name, CString& text);
  // Sets the change-notify flag of each object in the list (others skipped).
  void MarkChangeNotify(const std::vector<std::int32_t>& ids);
  // Sets the property a compiled object reference names through the instance
  // tree of the script object model; its result (1 without a tree).
  std::int32_t SetObjectProperty(const CByteArray& reference, float f, std::int32_t i, const CString& text,
                                 std::int32_t valueType);
  void IgnoreText(const CString&) {}
  // For scripts: 1 for an open window (state word 0), 2 for state word 2, 0
  // otherwise and for windows the main frame does not hold.
  std::int32_t GetWindowOpenState(std::int32_t window) const;

  // --- Delayed assignments: entries count down once per call and are
  // applied when their countdown has run out.
  void AddPendingAssignment(std::int32_t countdown, std::int32_t id, const CString& text);
  void ApplyPendingAssignments();
  int GetPendingAssignmentCount() const;

  // --- Retained values.
  // 0 for a bad id, 1 otherwise.
  int RetainValue(std::int32_t id);
  // Every object in id order, as one walk: an object already retained as a
  // member of an earlier group is not retained again.
  void RetainAllValues();
  void RetainValueChecked(std::int32_t id);

  // --- Event objects: 2 bad id, 1 not an event object (or a short text or a
  // stamp out of range), 0 success.
  std::uint32_t GetEventText(std::int32_t id, CString& text);
  std::uint32_t GetEventInterval(std::int32_t id, float& seconds);
  // The stamp as seconds since 1980-01-01 00:00:00 local time, milliseconds
  // included.
  std::uint32_t GetEventSeconds(std::int32_t id, float& seconds);

  // --- Alarm operations: 0 success, 2 bad id, 5 no alarm information.
  std::uint32_t GetActiveAlarms(std::int32_t id, std::uint32_t& bits);
  std::uint32_t SetActiveAlarms(std::int32_t id, std::uint32_t bits);
  // Selectors 0 low-low, 1 low, 2 high, 3 high-high, 4 base, 5 low deviation,
  // 6 high deviation; another selector answers 0 and changes nothing.
  std::uint32_t GetAlarmLimit(std::int32_t id, int selector, float& value);
  std::uint32_t SetAlarmLimit(std::int32_t id, float value, int selector);
  // A group without alarm information acknowledges its members, nested
  // groups included, each object once (see CGroupWalk).
  std::uint32_t AckAlarm(std::int32_t id);
  // AckAlarm of each member of the group in member order, as one walk in
  // which the group itself and every object count once (data method 3).
  void AckAlarmOfMembers(const CDataObj& group);
  std::uint32_t GetAlarmCount(std::int32_t id, std::int32_t& count);
  std::uint32_t GetAlarmAcked(std::int32_t id, std::int32_t& flag);
  // The previous state: 1.0 enabled, 0.0 otherwise (also for a bad id or no
  // alarm information).
  float EnableAlarm(std::int32_t id, std::int32_t flag);
  // Kinds 1 low-low, 2 low, 3 high, 4 high-high, 5 low deviation, 6 high
  // deviation, 7 base: 0.0 on success, 1.0 otherwise.
  float SetAlarmLimitByKind(std::int32_t id, float value, float kind);
  float GetAlarmLimitByKind(std::int32_t id, float& value, float kind);

  // --- The alarm event queue.
  void AnnounceAlarmEvent(const CAlmEvent& event);
  CAlmEventQueue& GetAlarmEventQueue() { return m_alarmEvents; }
  const CAlmEventQueue& GetAlarmEventQueue() const { return m_alarmEvents; }

  // --- Channel links (attached and detached by their devices).
  void AttachChannel(std::int32_t id, CChannelLink* link, bool writeNow);
  void DetachChannel(std::int32_t id, CChannelLink* link);
  // Removes one entry of the link from the object: true when one was removed.
  bool DetachChannelEntry(std::int32_t id, CChannelLink* link);

  // --- The serial-port registry, for the life of the data centre.
  CComPortRegistry& GetComPortRegistry() { return m_portRegistry; }

  // --- Neighbours installed by the layers above (at start-up, before a
  // run; none is owned).
  void SetObjModelRoot(std::unique_ptr<IObjModelInstance> root);
  IObjModelInstance* GetObjModelRoot() const { return m_objModelRoot.get(); }
  void SetWindowTable(IWindowTable* table) { m_windowTable = table; }
  void SetStorage(ICentreStorage* storage) { m_storage = storage; }
  ICentreStorage* GetStorage() const { return m_storage; }
  // The run database of the main frame: the data centre becomes its host
  // (private heap, run clock, object names). Null detaches (the pending
  // requests' records are freed first). The run database must stay until
  // it is detached; the destructor detaches it.
  void AttachRunDatabase(CRunDatabase* database);
  CRunDatabase* GetRunDatabase() const { return m_runDatabase; }
  IRunDatabaseHost& GetRunDatabaseHost();
  CSaveRecordHeap& GetSaveRecordHeap() { return *m_saveHeap; }
  // The object-model loader of the graphic object model; null puts the
  // built-in one back, which reads past those bytes.
  void SetObjModelLoader(IObjModelLoader* loader);
  void SetRunHooks(ICenterDataRunHooks* hooks) { m_runHooks = hooks; }
  void SetUserDialogs(IUserDialogs* dialogs) { m_userDialogs = dialogs; }
  // Sees every visit of the group walks (tests); null for none.
  void SetGroupWalkProbe(IGroupWalkProbe* probe) { m_groupWalkProbe = probe; }
  IGroupWalkProbe* GetGroupWalkProbe() const { return m_groupWalkProbe; }
  // Sees the work of the start's keyed lookups (tests); null for none.
  void SetStartLookupProbe(IStartLookupProbe* probe) { m_startLookupProbe = probe; }

  // --- Load and close (run start and stop, on the UI thread).
  // 1 on success, 0 when the data objects could not be loaded: standard
  // error and a box then say why (the run does not start).
  int Load();
  // Why the last LoadDataObjects answered 0.
  enum class LoadFailure {
    none,
    unreadable,       // a project entry is there but cannot be read, or
                      // asks for more objects than a panel holds: damaged
    pastPackedLimit,  // the data objects' entry is stored packed, with an
                      // unpacked length not below the packed-entry limit
    noMemory,
  };
  // Reads "VEXO_DATACENTRE", "VEXO_ALARMINFO" and the retained values; 1,
  // also for a missing entry. 0 when one of the two project entries is
  // there but cannot be read (the storage answers 6, or the entry is not
  // what a project holds), or memory runs out; GetLoadFailure then says
  // why and GetUnreadableEntry names the entry.
  int LoadDataObjects();
  // The project entry that the last LoadDataObjects could not read; empty
  // when there was none.
  const CString& GetUnreadableEntry() const { return m_strUnreadableEntry; }
  LoadFailure GetLoadFailure() const { return m_loadFailure; }
  // The type information; only flag 1 does anything.
  void LoadTypeInfo(int flag);
  // Applies "SaveInfo.bin" (disk 1, else the file in the program
  // directory) when its count is the object count; 1.
  int LoadRetainedValues();
  void Close();
  // The whole file into the array: 1 when read, 0 when it does not exist
  // or cannot be read.
  static int ReadWholeFile(const CString& path, CByteArray& out);
  // The save mode of an object read at the load (0 none, for every object
  // that is not a group, and for a bad id).
  std::int32_t GetSaveMode(std::int32_t id) const;

  // A group downloaded for saving whose save record would pass the record
  // limit, as the last load found it: it is never stored.
  struct OversizedGroup {
    std::int32_t id = 0;
    CString name;
    std::int32_t members = 0;
    // The bytes its record would take with the values of the load.
    std::int64_t recordBytes = 0;
    // The most of its members, in their order and with their types, that
    // one record holds.
    std::int32_t mostMembers = 0;
  };
  // The groups of the last load that are not stored for their size (UI
  // thread; emptied by the next load and by the close). The load names
  // each on standard error.
  const std::vector<OversizedGroup>& GetOversizedGroups() const { return m_oversizedGroups; }
  // One text for the operator (GBK) naming those groups and the most
  // members each can have; empty when there are none.
  CString OversizedGroupsNotice() const;

  // The first part of "VEXO_DATACENTRE" that the last load found damaged
  // and went on without (the reading of the entry ends there): none when
  // the entry was whole, or missing.
  enum class DamagedPart {
    none,
    counts,       // the entry ends inside its three counts: no objects
    objectIds,    // its highest id is negative or more than its bytes hold
    records,      // a data object record cannot be read
    objectModel,  // the record texts, the object-model tree or type node
    tail,         // the list after the object model (read and not used)
  };
  DamagedPart GetDamagedPart() const { return m_damage.part; }
  // For the operator (GBK): the damaged entry and what the run goes on
  // without; empty when the last load found none. The load says the same
  // on standard error.
  CString DamagedEntryNotice() const;

  // --- Saving (the retained values and the group records). These reach the
  // storage through the run database and the storage facade.
  // Writes every retained text to "SaveInfo.bin" on disk 1: 1 when it was
  // written, 0 when the storage refused it or there is none.
  int SaveRetainedValues();
  // 2 bad id; 0 when nothing was queued; 1 when the request was made.
  std::uint32_t SaveDataById(std::int32_t id);
  std::uint32_t SaveDataAtTime(std::int32_t seconds, std::int32_t milliseconds, std::int32_t id);
  // The group save record of a group (data lock held): 1 with a block of
  // the private heap and its size, 0 when none could be made.
  int BuildGroupRecord(const CDataObj& group, BYTE*& record, std::int32_t& size);
  // Queues the deletion of a group's history older than `hours` (0: all):
  // 0.0 when queued, else 1.0.
  float RequestHistoryDelete(std::int32_t id, float hours);

  // --- Alarm records (the main window's handler of WMU_ALARM_RECORD).
  void WriteAlarmRecord(std::int32_t id, std::int32_t recordNumber);
  // The main window writes the alarm records it finds queued as one pass:
  // each record reaches the storage when it is written, the commit to the
  // device follows once at the pass's end.
  void BeginAlarmRecordPass();
  void EndAlarmRecordPass();
  // Records whose request could not be posted (the main window's queue was
  // full): the evaluation notes the object (any thread, allocation-free),
  // and the main window writes every record pending in the alarm
  // informations noted (all of them once more were noted than the list
  // holds), in the order made: the number of records written. At most
  // maxRecords are written; the informations whose records that leaves are
  // noted again, for a later call.
  void NoteUnpostedAlarmRecord(std::int32_t id) { m_unpostedAlarmRecords.Note(id); }
  bool HasUnpostedAlarmRecords() const { return m_unpostedAlarmRecords.Any(); }
  int WriteUnpostedAlarmRecords(int maxRecords = std::numeric_limits<int>::max());

  // --- Users, groups and rights.
  // Reads the tables from "UserInfo.bin" or "VEXO_GROUPUSER" (nobody is
  // logged in afterwards): 1 read, 0 no bytes (tables unchanged), -1 the
  // bytes were malformed (tables unchanged).
  int LoadUsers();
  // Replaces "UserInfo.bin" with both tables: 1 written, 0 not.
  int SaveUsers();
  // The live tables (UI thread; hold GetUserLock while changing them).
  void GetUserTables(CUserTables*& tables) { tables = m_userTables.get(); }
  CCriticalSection& GetUserLock() const { return m_userTablesLock; }
  BOOL CheckRight(std::uint32_t mask) const;
  BOOL CheckRightByGroupName(const CString& name) const;
  BOOL Login();
  void Logout(BOOL quiet);
  void OpenUserManager();
  void ChangePassword();
  void CheckLoginTime(const CTime& time);
  void RequestRetainAll();
  std::int32_t GetLoginAccepted() const { return m_loginAccepted.load(std::memory_order_relaxed); }
  std::int32_t GetLogoutDone() const { return m_logoutDone.load(std::memory_order_relaxed); }

private:
  friend class CUserManagerSessionImpl;

  struct PendingAssignment {
    std::int32_t countdown;
    std::int32_t id;
    CString text;
  };

  // The record of an id in 0..N-1, else null; inline, as every typed access
  // starts with it.
  CDataObj* ObjectAt(std::int32_t id) const {
    if (id < 0 || id >= m_count.load(std::memory_order_acquire)) return nullptr;
    return m_objects[static_cast<size_t>(id)].get();
  }
  void ComputeNumericSystemVariable(std::int32_t id, float& value) const;
  void ComputeTextSystemVariable(std::int32_t id, CString& value) const;
  std::uint32_t WithAlarmInfo(std::int32_t id, CDataObj*& object) const;
  bool ReadDataObject(CByteStream& stream, std::int32_t count);
  // Reads "VEXO_ALARMINFO" (storage lock, no data lock): false when it is
  // there but cannot be read.
  bool ReadAlarmSettings(CByteArray& bytes);
  // Applies the alarm settings read (data lock held).
  void LoadAlarmSettings(const CByteArray& bytes);
  // Notes why the load fails: the reason and the entry.
  void NoteLoadFailure(LoadFailure failure, const char* entry);
  // Says on standard error and in a box what kept the load from starting a
  // run.
  void ReportLoadFailure() const;
  void EvaluateLoadedAlarms();
  void SetUpRunDatabase();
  bool ReadRetainedBytes(CByteArray& bytes);
  void ApplyRetainedBytes(const CByteArray& bytes);
  void ApplyRetainedValues(CByteStream& stream);
  std::uint32_t QueueGroupSave(std::int32_t id, bool hasTime, std::int32_t seconds, std::int32_t milliseconds);
  // Finds the saved groups whose record passes the limit and names each on
  // standard error.
  void FindOversizedGroups();
  // Notes the first damaged part of the data objects' entry.
  void NoteDamage(DamagedPart part);
  // Says on standard error what the damage noted leaves the run without.
  void ReportDamage() const;
  // What the damaged part leaves out, in English and in Chinese.
  std::string DamageConsequence(bool chinese) const;
  int WriteUsersFile(const CByteArray& bytes);

  mutable CCriticalSection m_dataLock;
  std::vector<std::unique_ptr<CDataObj>> m_objects;
  std::atomic<std::int32_t> m_count{0};
  std::unordered_map<std::string, std::int32_t> m_nameCache;
  std::vector<CString> m_systemNames;
  std::atomic<std::int32_t> m_pageNumber{0};
  std::atomic<std::int64_t> m_runStartTime{0};
  std::atomic<std::int64_t> m_runStartSteady{0};  // steady seconds at the run start time
  mutable std::mutex m_userLock;
  CString m_userName;
  CString m_strUnreadableEntry;
  LoadFailure m_loadFailure = LoadFailure::none;
  // The unpacked length that a pastPackedLimit entry declares.
  std::uint32_t m_nPackedLength = 0;
  std::uint32_t m_groupMask = 0xFFFFFFFFu;
  std::atomic<std::int32_t> m_loginAccepted{0};
  std::atomic<std::int32_t> m_logoutDone{0};
  mutable CCriticalSection m_userTablesLock;
  std::unique_ptr<CUserTables> m_userTables;
  std::vector<std::int32_t> m_saveModes;
  CEvent m_stopEvent;
  std::vector<PendingAssignment> m_pending;
  std::unordered_set<std::int32_t> m_timedSaveMembers;
  std::vector<OversizedGroup> m_oversizedGroups;
  struct EntryDamage {
    DamagedPart part = DamagedPart::none;
    std::int32_t recordsRead = 0;    // records read before the damage
    std::int32_t recordCount = 0;    // records the entry counts
    std::int64_t objectCount = 0;    // objects its highest id asks for
    std::int32_t objectsMade = 0;    // objects the run has
  };
  EntryDamage m_damage;
  CAlmEventQueue m_alarmEvents;
  CUnpostedAlarmRecords m_unpostedAlarmRecords;
  // The sweep's alarm informations with pending records, taken under one
  // data lock (main window only; kept for the next sweep).
  std::vector<CAlmInfo*> m_alarmSweep;
  CComPortRegistry m_portRegistry;
  std::unique_ptr<IObjModelInstance> m_objModelRoot;
  IWindowTable* m_windowTable = nullptr;
  ICentreStorage* m_storage = nullptr;
  CRunDatabase* m_runDatabase = nullptr;
  std::unique_ptr<CSaveRecordHeap> m_saveHeap;
  std::unique_ptr<IRunDatabaseHost> m_dbHost;
  std::unique_ptr<IObjModelLoader> m_skipLoader;
  IObjModelLoader* m_objModelLoader = nullptr;
  ICenterDataRunHooks* m_runHooks = nullptr;
  IUserDialogs* m_userDialogs = nullptr;
  IGroupWalkProbe* m_groupWalkProbe = nullptr;
  IStartLookupProbe* m_startLookupProbe = nullptr;
};

// The data centre of the program (inside the main frame), or null.
CCenterData* GetCenterData();
// Set by the main frame when it publishes its data centre.
void SetCenterData(CCenterData* center);
