// CDevHisSyncProtocol: protocol 2 of the protocol device, the history data
// synchronisation. It copies this runtime's stored history to a peer that
// keeps a database: the records of a list of data groups (group mode) or the
// alarm records (alarm mode). It asks the peer to create the tables ("CQ"),
// takes from the answer the time range each table still needs ("CR"), then
// sends the stored records in blocks of up to 128 rows ("TQ"), each
// confirmed by the peer ("TR") before the next is read; tables take turns
// every 50 confirmed blocks; "END" says every table is done. The peer may ask
// for a new synchronisation at any time ("SQ").
//
// The stored records are read on the user-interface thread, where the
// storage runs: the query object is posted to the main frame
// (WMU_HISTORY_QUERY) and publishes its rows with its state (release and
// acquire). The request shares the query, so a query still queued when this
// object is deleted runs on live memory and its result is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/WinTypes.h"
#include "storage/HistorySync.h"
#include "storage/QueryResult.h"
#include "storage/TimeRangeCursor.h"

class CArchive;
class CByteStream;
class CDevFieldIo;
class CDevObj;
class CValuePackReader;
class CValuePackWriter;
class ILinkDispatch;

// The query of one block: prepared on the collection thread, run on the
// user-interface thread.
class CHisSyncBlockQuery final : public HisSyncQuery {
public:
  enum State : std::int32_t { kIdle = 0, kPrepared = 1, kWaiting = 2, kReady = 3 };
  static constexpr std::int32_t kRowLimit = 128;
  // Posts the request to the main frame; false when it could not be posted.
  using Poster = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;

  CHisSyncBlockQuery() = default;

  void Prepare(const CString& tableName, const CStringArray& columns);
  // -1 without columns or when from lies after to; else the query is posted
  // (the state becomes 2) and 0. A query that cannot be posted stays
  // prepared.
  std::int32_t Start(std::int32_t kind, const COleDateTime& from, const COleDateTime& to,
                     const std::shared_ptr<CHisSyncBlockQuery>& self, const Poster& poster);
  void Reset();

  // The user-interface thread: the filter of the record's range, the run,
  // then the rows published.
  void Run(HisSyncQueryRecord& record) override;
  void OnQueryDone(HisSyncQueryRecord& record) override;

  std::int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  void SetState(std::int32_t state) { m_state.store(state, std::memory_order_release); }
  // Valid in state 3 only.
  std::int32_t GetRowCount() const { return m_nRowCount; }
  const COleDateTime& GetLastRowTime() const { return m_lastRowTime; }
  std::int32_t GetLastRowMilliseconds() const { return m_nLastRowMs; }
  void SetLastRowMilliseconds(std::int32_t ms) { m_nLastRowMs = ms; }
  const CQueryResult& GetColumns() const { return m_values; }
  std::int32_t GetKind() const { return m_nKind; }
  const HisSyncQueryRecord& GetRecord() const { return m_record; }

private:
  CQueryResult m_values;
  std::atomic<std::int32_t> m_state{kIdle};
  std::int32_t m_nRowCount = -1;
  COleDateTime m_lastRowTime{1970, 1, 1, 0, 0, 0};
  std::int32_t m_nLastRowMs = 0;
  CString m_strTable;
  CStringArray m_columns;
  std::int32_t m_nKind = 0;
  std::int32_t m_nFromMs = 0;
  HisSyncQueryRecord m_record;
  std::unique_ptr<CTimeRangeCursor> m_filter;
};

class CDevHisSyncProtocol {
public:
  static constexpr std::int32_t kWriteBudgetMs = 2000;
  static constexpr std::int32_t kReadBudgetMs = 10;
  static constexpr std::int32_t kNoAlarmRecords = -5555;
  static constexpr std::int32_t kTableBudget = 51;
  static constexpr std::int32_t kWaitLimit = 100;
  static constexpr std::int32_t kRepeatEvery = 36;
  static constexpr std::int32_t kQueryKind = 5;
  static constexpr std::int32_t kLastBlockRows = 5;

  struct Table {
    CString name;
    std::int32_t groupId = -1;
  };

  CDevHisSyncProtocol();
  ~CDevHisSyncProtocol();
  CDevHisSyncProtocol(const CDevHisSyncProtocol&) = delete;
  CDevHisSyncProtocol& operator=(const CDevHisSyncProtocol&) = delete;

  bool LoadStream(CByteStream& stream);
  void StoreStream(CByteStream& stream) const;
  // The same items in the same order in the archive's encoding; errors
  // are thrown, and nothing changes then.
  void Serialize(CArchive& archive);

  void SetOwner(CDevObj* owner) { m_pOwner = owner; }
  // Tests and the shell may post the queries elsewhere; the default posts to
  // the main window.
  void SetPoster(CHisSyncBlockQuery::Poster poster) { m_poster = std::move(poster); }
  // Pauses between sends; the default sleeps.
  void SetSleeper(std::function<void(std::uint32_t)> sleeper) { m_sleep = std::move(sleeper); }

  std::int32_t Init(ILinkDispatch* link);
  std::int32_t Step();
  std::int32_t Receive();
  bool IsFinished() const { return m_bFinished != 0; }

  const CString& GetLocalName() const { return m_strLocalName; }
  const CString& GetPeerName() const { return m_strPeerName; }
  std::int32_t GetPeriod() const { return m_nPeriod; }
  std::int32_t GetEnabled() const { return m_nEnabled; }
  bool IsAlarmMode() const { return m_bAlarmMode != 0; }
  bool IsInitialised() const { return m_bInitialised != 0; }
  const std::vector<Table>& GetTables() const { return m_tables; }
  std::int32_t GetPhase() const { return m_nPhase; }
  std::int32_t GetWaitCounter() const { return m_nWaitCounter; }
  std::int32_t GetCurrentTable() const { return m_nCurrentTable; }
  std::int32_t GetActiveTables() const { return m_nActiveTables; }
  std::int32_t GetBudget(int table) const { return m_budgets[static_cast<size_t>(table)]; }
  std::int32_t GetAcknowledgedTotal(int table) const { return m_ackTotals[static_cast<size_t>(table)]; }
  const COleDateTime& GetPositionTime(int table) const { return m_positions[static_cast<size_t>(table)]; }
  std::int32_t GetPositionMilliseconds(int table) const { return m_positionMs[static_cast<size_t>(table)]; }
  bool IsAcknowledged() const { return m_bAcknowledged != 0; }
  const CHisSyncBlockQuery& GetQuery() const { return *m_pQuery; }
  // Messages dropped because they were cut short or did not fit.
  std::int32_t GetBadMessages() const { return m_nBadMessages; }

private:
  // Both forms, one list of items; loading changes nothing unless all were read.
  bool Exchange(CDevFieldIo& io);
  void SendCreateTables();
  void WriteGroupCreate(CValuePackWriter& message);
  void WriteAlarmCreate(CValuePackWriter& message);
  bool OnCreated(CValuePackReader& message);
  void SendBlock();
  void WriteBlock();
  void OnConfirmed(const CString& name, CValuePackReader& message);
  void NextTableOrEnd();
  void OnRestart();
  void SetStatusText(const char* utf8);
  void SetStatusText(const CString& text);
  void Write(const CByteArray& bytes);
  void Sleep(std::uint32_t ms);
  void MoveToNextTable();
  void DeleteColumnLists();

  // Settings.
  CString m_strLocalName;
  CString m_strDescription;
  std::int32_t m_nPeriod = 1000;
  std::int32_t m_nEnabled = 1;
  CString m_strPeerName;
  std::int32_t m_nPassive = 0;
  std::int32_t m_nSettingWord = 0;
  std::vector<Table> m_tables;
  std::int32_t m_range[6] = {0, 0, 0, 100, 0, 0};
  CString m_strStatusName;
  std::int32_t m_nStatusId = -1;

  // Run-time state; the per-table arrays hold K entries.
  std::vector<COleDateTime> m_fromTimes;
  std::vector<COleDateTime> m_toTimes;
  CDevObj* m_pOwner = nullptr;
  ILinkDispatch* m_pLink = nullptr;
  std::int32_t m_bInitialised = 0;
  std::int32_t m_nWaitCounter = 0;
  std::int32_t m_nPhase = 0;
  std::vector<COleDateTime> m_positions;
  std::vector<std::int32_t> m_positionMs;
  std::int32_t m_nRowsInLastBlock = 0;
  // The last row of the block awaiting confirmation.
  COleDateTime m_blockLastTime;
  std::int32_t m_nBlockLastMs = 0;
  std::vector<std::int32_t> m_budgets;
  std::int32_t m_nCurrentTable = -1;
  std::int32_t m_nTableNumber = -1;
  std::int32_t m_bAcknowledged = 1;
  std::int32_t m_nK = 0;
  std::int32_t m_nActiveTables = 0;
  std::int32_t m_bFinished = 0;
  std::vector<std::int32_t> m_ackTotals;
  std::vector<std::unique_ptr<CStringArray>> m_columnLists;
  std::shared_ptr<CHisSyncBlockQuery> m_pQuery;
  std::int32_t m_bAlarmMode = 0;
  std::int32_t m_nBadMessages = 0;

  CHisSyncBlockQuery::Poster m_poster;
  std::function<void(std::uint32_t)> m_sleep;
};
