/*
 * Copies stored history to a peer database over a link, one confirmed block at a time. Init sets
 * up the per-table state and phase 0. Step then sends the create request until Receive gets a
 * valid answer, which sets the time ranges and starts phase 1. From there Step drives SendBlock,
 * which prepares a query, posts it to the main window's thread and sends the rows once they are
 * ready. A table's position moves only when the peer's confirmation matches the block sent, so an
 * unconfirmed range is read again. The state of the shared query object tells the two threads
 * which of them may touch its rows.
 */
#include "devices/HisSyncProtocol.h"

#include <algorithm>
#include <cstdio>

#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "devices/DevObj.h"
#include "devices/LinkFaces.h"
#include "devices/DevFieldIo.h"
#include "devices/ProtocolStreamHead.h"
#include "os/Archive.h"
#include "devices/ValuePackIo.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Messages.h"
#include "os/Variant.h"
#include "rtdb/CenterData.h"

namespace {

constexpr const char* kCreate = "CQ";
constexpr const char* kCreated = "CR";
constexpr const char* kBlock = "TQ";
constexpr const char* kConfirmed = "TR";
constexpr const char* kEnd = "END";
constexpr const char* kRestart = "SQ";
constexpr const char* kTimeColumn = "VEXO_Time";
constexpr const char* kTimeMsColumn = "VEXO_TimeMS";
// The first name is the table queried here; the second is the one the peer is told to create.
constexpr const char* kAlarmTable = "VEXO_ALARM";
constexpr const char* kAlarmPeerTable = "VEXO_Alarminfo";

// These numbers go out in the create request as the column types, so changing one changes the
// protocol.
enum ColumnType : std::int32_t { kDate = 0, kFloat = 1, kInteger = 2, kText = 3 };

struct AlarmColumn {
  const char* name;
  std::int32_t type;
};
// The order here is also the order of the values in each alarm row: the create request announces
// the columns from this list, and the query's column list is built from it too.
const AlarmColumn kAlarmColumns[] = {{"ALMNAME", kText},    {"TIMES", kDate},      {"TIMESMS", kInteger},
                                     {"TIMEE", kDate},      {"TIMEEMS", kInteger}, {"TIMEA", kDate},
                                     {"TIMEAMS", kInteger}, {"ID", kInteger},      {"TYPE", kInteger},
                                     {"VALUE", kFloat},     {"LIMITVALUE", kFloat}, {"STANDVALUE", kFloat},
                                     {"INFO", kText}};
constexpr std::int32_t kAlarmColumnCount = static_cast<std::int32_t>(sizeof kAlarmColumns / sizeof kAlarmColumns[0]);

// A stored table record holds at least a text length and a group id.
constexpr std::int32_t kTableRecordBytes = 8;
// In the archive: a name length byte and the group id.
constexpr std::int32_t kArchiveTableRecordBytes = 5;

// False when there is no main window or the post fails. Start then puts the query back to
// prepared, and a later SendBlock tries again.
bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND target = GetMainWindowTarget();
  return target != nullptr && PostMessage(target, message, wParam, lParam);
}

// Applied to the dates the peer sends, before any of them becomes a query range.
bool IsValidDate(double days) {
  return COleDateTime(days).GetStatus() == COleDateTime::valid;
}

}  // namespace

// ---------------------------------------------------------------------------
// The block query.

void CHisSyncBlockQuery::Prepare(const CString& tableName, const CStringArray& columns) {
  m_strTable = tableName;
  m_columns = columns;
  m_values.RemoveAll();
  m_values.SetSize(columns.GetSize());
  m_nRowCount = -1;
  m_nKind = 0;
  // The starting millisecond goes back to 0 here, so SetLastRowMilliseconds has to be called after
  // Prepare, not before it.
  m_nLastRowMs = 0;
  SetState(kPrepared);
}

// The self argument must be the shared pointer that owns this object; the request keeps a copy of
// it, which keeps the query alive until the request is gone.
std::int32_t CHisSyncBlockQuery::Start(std::int32_t kind, const COleDateTime& from, const COleDateTime& to,
                                       const std::shared_ptr<CHisSyncBlockQuery>& self, const Poster& poster) {
  if (m_columns.IsEmpty() || from > to) return -1;
  m_nKind = kind;
  // The last-row millisecond doubles as an input: the caller sets it to the millisecond at which
  // the range begins, and OnQueryDone later overwrites it with that of the last row read.
  m_nFromMs = m_nLastRowMs;
  m_values.RemoveAll();
  m_values.SetSize(m_columns.GetSize());
  m_filter = std::make_unique<CTimeRangeCursor>(from, to, m_nFromMs, 999, CTimeRangeCursor::kWithMilliseconds);
  m_record = HisSyncQueryRecord();
  m_record.tableName = m_strTable;
  m_record.fields = &m_columns;
  m_record.recordLimit = kRowLimit;
  // The record holds bare pointers to this object's columns, values and filter, so none of them
  // may be changed while the state is waiting.
  m_record.result = &m_values;
  m_record.filter = m_filter.get();
  m_record.start = from;
  m_record.end = to;
  auto request = std::make_unique<HisSyncRequest>();
  request->query = self;
  request->record = &m_record;
  // Set before posting, because the other thread may finish the query before the poster returns;
  // setting it afterwards could overwrite the ready state and lose the result.
  SetState(kWaiting);
  if (!poster(WMU_HISTORY_QUERY, reinterpret_cast<WPARAM>(request.get()), reinterpret_cast<LPARAM>(&m_record))) {
    // The request was not taken over, so the unique pointer still frees it on return.
    SetState(kPrepared);
    return -1;
  }
  // The main frame owns the request now.
  request.release();
  return 0;
}

void CHisSyncBlockQuery::Reset() {
  SetState(kIdle);
  m_nRowCount = -1;
  m_nLastRowMs = 0;
  m_values.RemoveAll();
  m_lastRowTime = COleDateTime(1970, 1, 1, 0, 0, 0);
}

void CHisSyncBlockQuery::Run(HisSyncQueryRecord& record) { HisSyncQuery::Run(record); }

void CHisSyncBlockQuery::OnQueryDone(HisSyncQueryRecord&) {
  // The first column is the row's time and decides the row count; other columns may hold fewer
  // values.
  m_nRowCount = m_values.GetSize() > 0 ? m_values[0].GetCount() : 0;
  if (m_nRowCount > 0) {
    m_lastRowTime = COleDateTime(m_values[0].GetTail().GetDate());
    // Both column lists put the millisecond column second, right after the time, and this line
    // depends on that order.
    m_nLastRowMs = m_values.GetSize() > 1 ? m_values[1].GetTail().GetLong() : 0;
  }
  // The rows are published with the state.
  SetState(kReady);
}

// ---------------------------------------------------------------------------
// Settings.

CDevHisSyncProtocol::CDevHisSyncProtocol()
    : m_pQuery(std::make_shared<CHisSyncBlockQuery>()), m_poster(&PostToMainWindow), m_sleep(&::Sleep) {}

CDevHisSyncProtocol::~CDevHisSyncProtocol() = default;

// One routine loads and stores, so both directions keep the same item order. It works on local
// copies and assigns the members only after every item was read; a failed load therefore leaves
// the old settings whole.
bool CDevHisSyncProtocol::Exchange(CDevFieldIo& io) {
  CString localName = m_strLocalName, description = m_strDescription, peerName = m_strPeerName;
  CString statusName = m_strStatusName;
  std::int32_t period = m_nPeriod, enabled = m_nEnabled, passive = m_nPassive, setting = m_nSettingWord;
  std::int32_t statusId = m_nStatusId;
  std::int32_t range[6];
  std::copy(std::begin(m_range), std::end(m_range), range);
  // The count word: the count in group mode; minus the count, or -5555 for
  // none, in alarm mode.
  const auto stored = static_cast<std::int32_t>(m_tables.size());
  // The sign carries the mode: three tables are stored as 3 in group mode and as -3 in alarm mode.
  // Zero has no sign, hence the special word for an empty alarm list.
  std::int32_t countWord = m_bAlarmMode != 0 ? (stored == 0 ? kNoAlarmRecords : -stored) : stored;
  if (!ExchangeProtocolHead(io, localName, description, period) || !io.Int(enabled) || !io.Text(peerName) ||
      !io.Int(passive) || !io.Int(setting) || !io.Int(countWord)) {
    return false;
  }
  const bool alarmMode = countWord < 0;
  // Widened before negation, since the smallest 32-bit value has no positive counterpart in 32
  // bits.
  const std::int64_t count =
      countWord == kNoAlarmRecords ? 0 : (alarmMode ? -static_cast<std::int64_t>(countWord) : countWord);
  // Checked before the vector is sized, so that a damaged count cannot cause a huge allocation.
  if (!io.Fits(count, io.IsArchive() ? kArchiveTableRecordBytes : kTableRecordBytes)) return false;
  std::vector<Table> tables = io.IsLoading() ? std::vector<Table>(static_cast<size_t>(count)) : m_tables;
  for (Table& t : tables) {
    if (!io.Text(t.name) || !io.Int(t.groupId)) return false;
  }
  for (std::int32_t& r : range) {
    if (!io.Int(r)) return false;
  }
  if (!io.Text(statusName) || !io.Int(statusId)) return false;
  if (!io.IsLoading()) return true;
  m_strLocalName = localName;
  m_strDescription = description;
  m_nPeriod = period;
  m_nEnabled = enabled;
  m_strPeerName = peerName;
  m_nPassive = passive;
  m_nSettingWord = setting;
  m_bAlarmMode = alarmMode ? 1 : 0;
  m_tables = std::move(tables);
  for (int i = 0; i < 6; ++i) m_range[i] = range[i];
  m_strStatusName = statusName;
  m_nStatusId = statusId;
  return true;
}

bool CDevHisSyncProtocol::LoadStream(CByteStream& stream) {
  CDevStreamIo io(stream);
  return Exchange(io);
}

void CDevHisSyncProtocol::StoreStream(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // Casting const away is harmless here as long as Exchange returns before its assignments when it
  // is not loading.
  const_cast<CDevHisSyncProtocol*>(this)->Exchange(io);
}

void CDevHisSyncProtocol::Serialize(CArchive& archive) {
  CDevArchiveIo io(archive);
  Exchange(io);
}

// ---------------------------------------------------------------------------
// Run.

void CDevHisSyncProtocol::Sleep(std::uint32_t ms) {
  if (m_sleep) m_sleep(ms);
}

void CDevHisSyncProtocol::Write(const CByteArray& bytes) {
  // The result of the write is not examined; a lost message shows up as a missing answer, which
  // Step handles by its wait counter.
  if (m_pLink != nullptr) m_pLink->Write(bytes.GetData(), bytes.GetSize(), kWriteBudgetMs, 0);
}

void CDevHisSyncProtocol::SetStatusText(const CString& text) {
  CCenterData* centre = GetCenterData();
  // Without a status id or a data centre the text is dropped, so callers need not check first.
  if (centre != nullptr && m_nStatusId >= 0 && !text.IsEmpty()) centre->SetStringValue(m_nStatusId, text);
}

void CDevHisSyncProtocol::SetStatusText(const char* utf8) { SetStatusText(GbkFromUtf8(utf8)); }

void CDevHisSyncProtocol::DeleteColumnLists() { m_columnLists.clear(); }

void CDevHisSyncProtocol::MoveToNextTable() {
  // A query the main frame still holds keeps its own object; this one starts
  // afresh, so nothing it fills is touched while that query runs.
  if (m_pQuery->GetState() == CHisSyncBlockQuery::kWaiting) {
    m_pQuery = std::make_shared<CHisSyncBlockQuery>();
  } else {
    m_pQuery->SetState(CHisSyncBlockQuery::kIdle);
  }
}

// Also the restart path: Step calls it after too long a wait and OnRestart at the peer's request.
// Positions and totals are dropped, and the peer is asked again for the ranges it needs.
std::int32_t CDevHisSyncProtocol::Init(ILinkDispatch* link) {
  if (link == nullptr || m_nPassive == 1) return -1;
  m_nPhase = 0;
  m_bAcknowledged = 1;
  m_nActiveTables = 0;
  m_nCurrentTable = -1;
  m_nTableNumber = -1;
  m_bFinished = 0;
  DeleteColumnLists();
  m_pLink = link;
  // K counts tables without a group too, so one index serves m_tables, the column lists and the
  // per-table arrays. Alarm mode has a single table whatever the list holds.
  m_nK = m_bAlarmMode != 0 ? 1 : static_cast<std::int32_t>(m_tables.size());
  if (m_nK == 0) return -1;
  const auto k = static_cast<size_t>(m_nK);
  m_budgets.assign(k, kTableBudget);
  m_positionMs.assign(k, 0);
  // Totals start at -1 so that they name the zero-based index of the last confirmed row: after a
  // first block of 128 rows the total is 127, after a second 255.
  m_ackTotals.assign(k, -1);
  m_positions.assign(k, COleDateTime());
  m_fromTimes.assign(k, COleDateTime());
  m_toTimes.assign(k, COleDateTime());
  if (m_bAlarmMode != 0) {
    m_nActiveTables = 1;
  } else {
    for (const Table& t : m_tables) {
      if (t.groupId != -1) ++m_nActiveTables;
    }
    if (m_nActiveTables == 0) return -1;
  }
  // A waiting query may be filled by the other thread at this moment, so it is replaced rather
  // than reset.
  if (m_pQuery->GetState() == CHisSyncBlockQuery::kWaiting) m_pQuery = std::make_shared<CHisSyncBlockQuery>();
  m_pQuery->Reset();
  m_nWaitCounter = 0;
  m_bInitialised = 1;
  return 0;
}

// Called repeatedly; each call does at most one small piece of work. Waits are counted in calls,
// not in time.
std::int32_t CDevHisSyncProtocol::Step() {
  if (m_bInitialised == 0 || m_nPassive == 1) return -1;
  if (m_nPhase == 0) {
    if (m_nWaitCounter == 0) {
      SendCreateTables();
      Sleep(200);
    }
    // The request goes out at count 0. The count then runs to 100 and wraps on the next call, so
    // an unanswered request is repeated every 101 calls.
    if (++m_nWaitCounter > kWaitLimit) m_nWaitCounter = 0;
    return 0;
  }
  if (m_bFinished != 0) return 0;
  ++m_nWaitCounter;
  // After a confirmation SendBlock runs on every call. While one is missing it runs only at counts
  // 36, 72 and so on: if more blocks were due, the first such call posts the query again from the
  // unchanged position and the next sends the rows if they are ready.
  if (m_bAcknowledged == 1 || m_nWaitCounter % kRepeatEvery == 0) {
    SendBlock();
    Sleep(10);
  }
  // Only OnConfirmed and Init set the counter back, so a peer silent for more than 100 calls makes
  // the whole synchronisation start over from the create request.
  if (m_nWaitCounter > kWaitLimit) {
    Init(m_pLink);
    Sleep(10);
    m_nWaitCounter = 0;
  }
  return 0;
}

// Takes at most one message per call. No data is not an error and gives 0; -1 means the protocol
// is not running.
std::int32_t CDevHisSyncProtocol::Receive() {
  if (m_nPassive == 1 || m_pLink == nullptr || m_bInitialised == 0) return -1;
  CByteArray data;
  if (m_pLink->Read(data, kReadBudgetMs, 1) != 0) return 0;
  CValuePackReader message(data);
  CString name;
  if (!message.Text(name)) {
    ++m_nBadMessages;
    return 0;
  }
  // Without an owner the device counts as enabled.
  const bool ownerEnabled = m_pOwner == nullptr || m_pOwner->GetEnabled() != 0;
  if (m_bFinished == 0 && ownerEnabled) {
    if (m_nPhase == 0) {
      if (name == kCreated && !OnCreated(message)) ++m_nBadMessages;
    } else if (name == kConfirmed || name == kEnd) {
      OnConfirmed(name, message);
    }
  } else if (name.CompareNoCase(kRestart) == 0) {
    OnRestart();
  }
  return 0;
}

void CDevHisSyncProtocol::WriteGroupCreate(CValuePackWriter& message) {
  CCenterData* centre = GetCenterData();
  const std::int32_t active = m_nActiveTables;
  // A list is announced by its count and then 0 and count minus one: three tables give 3, 0, 2
  // ahead of the names. The second list of the same length repeats only the 0 and the 2.
  message.Text(kCreate).Int(active).Int(0).Int(active - 1);
  for (const Table& t : m_tables) {
    if (t.groupId != -1) message.Text(t.name);
  }
  message.Int(0).Int(active - 1);
  for (std::int32_t i = 0; i < active; ++i) message.Text(kTimeColumn);
  // Sized to all tables, so a table without a group leaves an empty slot and the indexes still
  // match m_tables.
  m_columnLists.resize(m_tables.size());
  for (size_t i = 0; i < m_tables.size(); ++i) {
    const Table& t = m_tables[i];
    CString progress = GbkFromUtf8("正在发送创建数据库表");
    progress += t.name;
    progress += GbkFromUtf8("的信息");
    SetStatusText(progress);
    if (t.groupId < 0) continue;
    std::vector<std::int32_t> members;
    if (centre == nullptr || centre->GetGroupMembers(t.groupId, members) < 0) members.clear();
    auto columns = std::make_unique<CStringArray>();
    columns->Add(kTimeColumn);
    columns->Add(kTimeMsColumn);
    std::vector<std::int32_t> types{kDate, kInteger};
    for (std::int32_t id : members) {
      CString name;
      if (centre != nullptr) centre->GetNameById(id, name);
      std::int32_t type = 0;
      const bool known = centre != nullptr && !name.IsEmpty() && centre->FindDataIdAndType(name, type) >= 0;
      columns->Add(name);
      // Data centre types 1, 2 and 3 become integer, float and text. Any other type, and a member
      // that cannot be found, is announced as integer.
      types.push_back(!known ? kInteger : type == 2 ? kFloat : type == 1 ? kInteger : type == 3 ? kText : kInteger);
    }
    const std::int32_t c = columns->GetSize();
    // Every member is named, an empty name too, so that the peer reads as
    // many names and types as the count announces.
    message.Int(c).Int(0).Int(c - 1);
    for (int n = 0; n < c; ++n) message.Text((*columns)[n]);
    message.Int(0).Int(c - 1);
    for (std::int32_t type : types) message.Int(type);
    m_columnLists[i] = std::move(columns);
  }
}

void CDevHisSyncProtocol::WriteAlarmCreate(CValuePackWriter& message) {
  SetStatusText("正在发送创建报警数据库表的信息");
  auto columns = std::make_unique<CStringArray>();
  // These two columns are queried but not announced to the peer: OnQueryDone needs them to find
  // where the block ended, and WriteBlock skips them. The query therefore has 15 columns and the
  // peer's table 13.
  columns->Add("VEXO_TIME");
  columns->Add("VEXO_TIMEMS");
  for (const AlarmColumn& c : kAlarmColumns) columns->Add(c.name);
  m_columnLists.clear();
  m_columnLists.push_back(std::move(columns));
  message.Text(kCreate).Int(1).Int(0).Int(0).Text(kAlarmPeerTable).Int(0).Int(0).Text("TIMES");
  message.Int(kAlarmColumnCount).Int(0).Int(kAlarmColumnCount - 1);
  for (const AlarmColumn& c : kAlarmColumns) message.Text(c.name);
  message.Int(0).Int(kAlarmColumnCount - 1);
  for (const AlarmColumn& c : kAlarmColumns) message.Int(c.type);
}

void CDevHisSyncProtocol::SendCreateTables() {
  DeleteColumnLists();
  CValuePackWriter message;
  if (m_bAlarmMode != 0) {
    WriteAlarmCreate(message);
  } else {
    WriteGroupCreate(message);
  }
  Write(message.Bytes());
}

// Gives false without changing anything when the answer is for another number of tables, is cut
// short or holds an invalid date; Receive counts it as bad and phase 0 goes on.
bool CDevHisSyncProtocol::OnCreated(CValuePackReader& message) {
  std::int32_t count = 0, skip = 0;
  if (!message.Int(count) || count != m_nActiveTables) return false;
  message.Int(skip);
  message.Int(skip);
  // The tables the answer covers, in order.
  std::vector<size_t> covered;
  for (size_t i = 0; i < static_cast<size_t>(m_nK); ++i) {
    // The peer answers only for tables with a group. With groups 4, -1 and 7 the covered indexes
    // are 0 and 2, so the second range in the answer belongs to table 2.
    if (m_bAlarmMode != 0 || m_tables[i].groupId >= 0) covered.push_back(i);
  }
  std::vector<double> from(covered.size()), to(covered.size());
  double extra = 0.0;
  for (double& f : from) {
    message.Date(f);
    message.Date(extra);
    message.Int(skip);
    message.Int(skip);
  }
  for (double& t : to) {
    message.Date(t);
    message.Date(extra);
    message.Int(skip);
    message.Int(skip);
  }
  // The reads above are not checked one by one; this single test covers them all, before any value
  // is used.
  if (!message.Ok()) return false;
  for (size_t n = 0; n < covered.size(); ++n) {
    if (!IsValidDate(from[n]) || !IsValidDate(to[n])) return false;
  }
  for (size_t n = 0; n < covered.size(); ++n) {
    const size_t i = covered[n];
    m_fromTimes[i] = COleDateTime(from[n]);
    // Sending begins at the start of the range the peer asked for.
    m_positions[i] = m_fromTimes[i];
    m_toTimes[i] = COleDateTime(to[n]);
  }
  m_nPhase = 1;
  // Nothing is awaiting confirmation yet, so the next Step may go straight to SendBlock.
  m_bAcknowledged = 1;
  m_nCurrentTable = 0;
  m_nTableNumber = 0;
  SetStatusText("对方创建数据库表完毕");
  return true;
}

// Advances the current table by one stage per call: prepare and post the query, wait for it, or
// send its rows. Changing table or marking one as done takes a call of its own.
void CDevHisSyncProtocol::SendBlock() {
  const std::int32_t t = m_nCurrentTable;
  // Past the last table, which is where the increments below lead, the search starts again from
  // the first one.
  if (t < 0 || t >= m_nK) {
    NextTableOrEnd();
    return;
  }
  const auto i = static_cast<size_t>(t);
  if (m_bAlarmMode == 0) {
    if (m_columnLists.size() < i + 1) {
      NextTableOrEnd();
      return;
    }
    // A budget of 0 means the table is done; a table without a group is treated the same way.
    if (m_tables[i].groupId < 0 || m_budgets[i] == 0) {
      m_budgets[i] = 0;
      MoveToNextTable();
      ++m_nCurrentTable;
      ++m_nTableNumber;
      return;
    }
    // The budget starts at 51 and loses one per confirmed block, so it reaches 1 after 50 blocks
    // and the table's turn is over. It is refilled rather than left to reach 0, which would mark
    // the table as done.
    if (m_budgets[i] < 2) {
      m_budgets[i] = kTableBudget;
      int withBudget = 0;
      for (std::int32_t b : m_budgets) withBudget += b != 0 ? 1 : 0;
      // The current table was just refilled and counts itself, so more than one means another
      // table still has data. Otherwise this table simply carries on.
      if (withBudget > 1) {
        MoveToNextTable();
        ++m_nCurrentTable;
        ++m_nTableNumber;
        return;
      }
    }
  }
  if (m_positions[i] > m_toTimes[i]) {
    MoveToNextTable();
    // In group mode the zero budget makes the next call move on to the next table.
    m_budgets[i] = 0;
    return;
  }
  CHisSyncBlockQuery& query = *m_pQuery;
  if (query.GetState() == CHisSyncBlockQuery::kIdle) {
    const CStringArray* columns = m_columnLists[i].get();
    query.Prepare(m_bAlarmMode != 0 ? CString(kAlarmTable) : m_tables[i].name, columns ? *columns : CStringArray());
  }
  switch (query.GetState()) {
    case CHisSyncBlockQuery::kPrepared:
      SetStatusText("查询数据库...");
      // Must come before Start, which takes its starting millisecond from this field; until now it
      // holds either 0 from Prepare or the last row of the previous block.
      query.SetLastRowMilliseconds(m_positionMs[i]);
      query.Start(kQueryKind, m_positions[i], m_toTimes[i], m_pQuery, m_poster);
      return;
    case CHisSyncBlockQuery::kReady:
      if (query.GetRowCount() < 1) {
        query.SetState(CHisSyncBlockQuery::kIdle);
        m_budgets[i] = 0;
        return;
      }
      SetStatusText("发送数据库纪录...");
      WriteBlock();
      m_bAcknowledged = 0;
      SetStatusText("等待对方确认信息...");
      // Fewer than 5 rows is taken as the end of the table. With 5 or more the query stays
      // prepared with the same columns, and its next start uses the position the confirmation has
      // moved.
      if (query.GetRowCount() < kLastBlockRows) {
        query.SetState(CHisSyncBlockQuery::kIdle);
        m_budgets[i] = 0;
      } else {
        query.SetState(CHisSyncBlockQuery::kPrepared);
      }
      return;
    default:
      return;  // the main frame has not answered yet
  }
}

void CDevHisSyncProtocol::WriteBlock() {
  const CHisSyncBlockQuery& query = *m_pQuery;
  const auto i = static_cast<size_t>(m_nCurrentTable);
  const std::int32_t rows = query.GetRowCount();
  m_nRowsInLastBlock = rows;
  // Copied out of the query because a repeated query can overwrite its last-row values before the
  // confirmation arrives.
  m_blockLastTime = query.GetLastRowTime();
  m_nBlockLastMs = query.GetLastRowMilliseconds();
  CValuePackWriter message;
  // The total is the one the peer must send back. With 127 confirmed and 128 rows in this block it
  // is 255; the confirmed total itself does not change until then.
  message.Text(kBlock).Int(m_nTableNumber).Int(m_ackTotals[i] + rows).Int(rows);
  const CQueryResult& columns = query.GetColumns();
  // Skips the two leading alarm columns that only track the position. In group mode the time
  // columns are part of the peer's table and are sent.
  const int first = m_bAlarmMode != 0 ? 2 : 0;
  for (int r = 0; r < rows; ++r) {
    if (m_bAlarmMode != 0) message.Int(0);
    for (int c = first; c < columns.GetSize(); ++c) {
      // A column the table did not deliver has no values.
      if (r >= columns[c].GetCount()) continue;
      const COleVariant& v = columns[c].GetAt(r);
      switch (v.GetType()) {
        case VT_I4: message.Int(v.GetLong()); break;
        case VT_R4: message.Float(v.GetFloat()); break;
        // Narrowed so that both real types go out in the same form.
        case VT_R8: message.Float(static_cast<float>(v.GetDouble())); break;
        case VT_BSTR: message.Text(v.GetString()); break;
        case VT_DATE: message.Date(v.GetDate()); break;
        default: break;
      }
    }
  }
  Write(message.Bytes());
}

// Handles both the confirmation and the peer's end message. Either one restarts the wait count,
// but only a confirmation that matches the outstanding block moves the position.
void CDevHisSyncProtocol::OnConfirmed(const CString& name, CValuePackReader& message) {
  std::int32_t a = 0, b = 0;
  if (!message.Int(a) || !message.Int(b)) {
    ++m_nBadMessages;
    return;
  }
  m_nWaitCounter = 0;
  const std::int32_t t = m_nCurrentTable;
  if (name != kConfirmed || t < 0 || t >= m_nK) return;
  const auto i = static_cast<size_t>(t);
  // Also stops a repeated confirmation: once 127 is accepted after a block of 128 rows, the
  // expected total becomes 255 and a second 127 no longer fits.
  if (a != t || b != m_ackTotals[i] + m_nRowsInLastBlock) return;
  m_positions[i] = m_blockLastTime;
  // The next query asks from one millisecond after the last confirmed row: a row at 250 gives 251.
  m_positionMs[i] = m_nBlockLastMs + 1;
  // The last block of a table has already set the budget to 0, which must not go negative, since
  // any nonzero budget means unfinished.
  if (m_budgets[i] > 0) --m_budgets[i];
  m_ackTotals[i] += m_nRowsInLastBlock;
  m_bAcknowledged = 1;
  SetStatusText("纪录发送成功");
}

void CDevHisSyncProtocol::NextTableOrEnd() {
  // Looks for the lowest table that still has a budget. Tables whose turn merely ended were
  // refilled, so they are found here and continue from their own positions.
  std::int32_t next = -1;
  for (std::int32_t i = 0; i < m_nK; ++i) {
    if (m_budgets[static_cast<size_t>(i)] != 0) {
      next = i;
      break;
    }
  }
  if (next >= 0) {
    m_nCurrentTable = next;
    m_nTableNumber = next;
    // Unfinished tables start the new round with a full turn; finished ones stay at 0.
    for (std::int32_t& b : m_budgets) {
      if (b != 0) b = kTableBudget;
    }
    MoveToNextTable();
    m_bAcknowledged = 1;
    SetStatusText("轮训下一个表");
    return;
  }
  // From here Step does nothing more, so the end message is sent once and not repeated.
  m_bFinished = 1;
  CValuePackWriter message;
  message.Text(kEnd).Int(-1);
  Write(message.Bytes());
  SetStatusText(m_bAlarmMode != 0 ? "报警数据同步完毕" : "全部数据发送完毕");
}

void CDevHisSyncProtocol::OnRestart() {
  // Init comes first, so the per-table state is fresh before the owner is enabled again. The link
  // is the one already in use.
  Init(m_pLink);
  if (m_pOwner != nullptr) m_pOwner->SetEnabled(1);
}
