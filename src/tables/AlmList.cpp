/*
 * Turns alarm events into rows of text and keeps copies of them, so that the rows can be rebuilt
 * when the display mode changes. A raised event is kept as open; a later event in another state
 * closes the newest open one of the same name and kind, and in open-alarms mode takes its row
 * away. Single events and a refill end in the same two-argument AddAlarmRow. The refill also notes
 * the newest serial number it brought, and its layout is held back from SetDone(false) until
 * EndCollection.
 */
#include "tables/AlmList.h"

#include <ctime>

#include "graphics/DrawView.h"
#include "os/Encoding.h"
#include "os/Time.h"
#include "rtdb/AlarmTexts.h"
#include "storage/StoredTime.h"
#include "tables/DrawAlm.h"
#include "ui/Window.h"

namespace {

constexpr std::int32_t kStateRaised = 0;
constexpr std::int32_t kStateAcknowledged = 2;
constexpr std::int32_t kDataInteger = 1;
constexpr std::int32_t kDataFloat = 2;
constexpr std::int32_t kDataEvent = 4;
constexpr std::uint32_t kKindLowDeviation = 16;
constexpr std::uint32_t kKindHighDeviation = 32;
constexpr std::int32_t kMaxRowsNoLimit = 2000;
constexpr std::int32_t kMaxStoredEvents = 300;

// The index of the first character with a code from 1 to 9, or -1.
int FirstMarker(const CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 1 && c <= 9) return i;
  }
  return -1;
}

CString TimeText(const CAlmEvent& event) {
  struct tm local {};
  CString text;
  // A time that cannot be converted to local time gives an empty text.
  if (!CTime(StoredSeconds(event.time)).GetLocalTm(&local)) return text;
  text.Format("%02d-%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
              local.tm_sec);
  // Each branch pads to three digits: 250 ends the text with ".250", 45 with ":045" and 7 with
  // ":007".
  const std::uint32_t ms = event.milliseconds;
  if (ms >= 100) {
    text.AppendFormat(".%u", ms);
  } else if (ms >= 10) {
    text.AppendFormat(":0%u", ms);
  } else {
    text.AppendFormat(":00%u", ms);
  }
  return text;
}

CString KindText(std::uint32_t kind) {
  if (kind == 0) return GbkFromUtf8("报警结束");
  return rtdb::AlarmKindName(kind);
}

CString Number(float value) {
  CString text;
  text.Format("%g", static_cast<double>(value));
  return text;
}

// Any value but 0 reads as on. The limit stays empty for an acknowledgement and for limits other
// than -1 (a change of state), 0 and 1.
void IntegerTexts(const CAlmEvent& event, CString& value, CString& limit) {
  value = GbkFromUtf8(event.intValue != 0 ? "开" : "关");
  if (event.state == kStateAcknowledged) return;
  switch (event.intLimit) {
    case -1:
      limit = GbkFromUtf8("跳变");
      break;
    case 0:
      limit = GbkFromUtf8("关");
      break;
    case 1:
      limit = GbkFromUtf8("开");
      break;
    default:
      break;
  }
}

// A deviation limit is shown as the base and the distance from it: base 50 with limit 5 reads "50
// + 5" for the high kind and "50 - 5" for the low one. Other kinds show the bare limit;
// acknowledgements and kind 0 show none.
void FloatTexts(const CAlmEvent& event, CString& value, CString& limit) {
  value = Number(event.floatValue);
  if (event.state == kStateAcknowledged || event.kind == 0) return;
  const double base = event.base;
  const double bound = event.floatLimit;
  if (event.kind == kKindLowDeviation) {
    limit.Format("%g - %g", base, bound);
  } else if (event.kind == kKindHighDeviation) {
    limit.Format("%g + %g", base, bound);
  } else {
    limit = Number(event.floatLimit);
  }
}

}  // namespace

CAlmList::~CAlmList() = default;

std::vector<CString> CAlmList::Titles() {
  static const char* const kTitles[kColumnCount] = {"时间", "对象名", "报警类型", "报警事件", "当前值", "界限值", "报警描述"};
  std::vector<CString> titles;
  for (const char* title : kTitles) titles.push_back(GbkFromUtf8(title));
  return titles;
}

bool CAlmList::Create(const CRect& rc, CDrawView* pView) {
  if (!pView || !CreateList(rc, Titles(), pView->GetViewWindow())) return false;
  if (m_pOwner) {
    // The stored widths may be fewer or more than the columns: with five stored, the last two
    // columns keep the width they were created with.
    const std::int32_t n = std::min(static_cast<std::int32_t>(m_pOwner->m_columnWidths.size()), GetColumnCount());
    for (std::int32_t i = 0; i < n; ++i) SetColumnWidth(i, m_pOwner->m_columnWidths[static_cast<size_t>(i)]);
  }
  return true;
}

// An event of data type 4 carries two columns in valueText, split at the first character with a
// code from 1 to 9: the part before it replaces the time, the trimmed part after it becomes the
// current value. Without such a character the whole text goes into the first column.
std::vector<CString> CAlmList::RowTexts(const CAlmEvent& event) {
  std::vector<CString> texts(kColumnCount);
  const int marker = FirstMarker(event.valueText);
  if (event.dataType == kDataEvent) {
    texts[0] = marker < 0 ? event.valueText : event.valueText.Left(marker);
  } else {
    texts[0] = TimeText(event);
  }
  texts[1] = event.alarmName;
  texts[2] = KindText(event.kind);
  texts[3] = rtdb::AlarmStateName(event.state);
  switch (event.dataType) {
    case kDataInteger:
      IntegerTexts(event, texts[4], texts[5]);
      break;
    case kDataFloat:
      FloatTexts(event, texts[4], texts[5]);
      break;
    case kDataEvent:
      if (marker >= 0) {
        texts[4] = event.valueText.Mid(marker + 1);
        texts[4].Trim();
      }
      break;
    default:
      break;
  }
  texts[6] = event.description;
  return texts;
}

void CAlmList::ShowRecord(const CAlmEvent& event, bool redraw) {
  const std::int32_t limit = m_pOwner ? m_pOwner->m_nRowLimit : 0;
  const std::int32_t n = GetRowCount();
  // At most one row goes for each row added, so a limit of 100 holds the list at 100, and no limit
  // (0) holds it at 2001. A list already above a lowered limit does not shrink here.
  if ((limit != 0 && n >= limit) || (limit == 0 && n > kMaxRowsNoLimit)) DeleteItems(0, 1);
  COLORREF color = 0;
  // Only states 0 to 2 have a colour in the owner's array; the check keeps other states from
  // indexing past it.
  if (m_pOwner && event.state >= 0 && event.state < 3) color = m_pOwner->m_rowColors[event.state];
  const std::int32_t row = InsertItem(GetRowCount(), RowTexts(event), color);
  if (row < 0) return;
  // DeleteRowOfSerial finds the row again by this number.
  SetItemData(row, event.serial);
  if (!redraw) return;
  ScrollToEnd();
  Layout();
  // Marked only: the caller may hold the data centre's locks.
  MarkPart(LIST_PART_ALL);
  MarkPart(LIST_PART_ALL_ROWS);
}

void CAlmList::Keep(const CAlmEvent& event, std::int32_t mark) {
  // Trimming comes before the append, so 301 events are the most ever held, and matching reaches
  // back only that far.
  if (static_cast<std::int32_t>(m_events.size()) > kMaxStoredEvents) m_events.erase(m_events.begin());
  auto copy = std::make_unique<CAlmEvent>(event);
  copy->reserved = mark;
  m_events.push_back(std::move(copy));
}

// Searches from the last row up and stops at the first hit, so one call takes out one row at most.
void CAlmList::DeleteRowOfSerial(std::int32_t serial) {
  for (std::int32_t row = GetRowCount() - 1; row >= 0; --row) {
    if (GetItemData(row) == serial) {
      DeleteItems(row, 1);
      return;
    }
  }
}

void CAlmList::AddAlarmRow(const CAlmEvent& event, bool redraw) {
  if (event.state == kStateRaised) {
    Keep(event, 0);
    ShowRecord(event, redraw);
    return;
  }
  bool found = false;
  std::int32_t serial = 0;
  // Newest first: when the same alarm was raised as serial 7 and again as 9, the first event in
  // another state closes 9 and the next one closes 7.
  for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
    CAlmEvent& kept = **it;
    if (kept.alarmName == event.alarmName && kept.kind == event.kind && kept.state == kStateRaised &&
        kept.reserved == 0) {
      kept.reserved = 1;
      serial = kept.serial;
      found = true;
      break;
    }
  }
  // Kept only after the search, because Keep may drop the oldest event, which could be the one
  // looked for.
  Keep(event, 1);
  if (m_nMode == ALMLIST_ALL_EVENTS) {
    ShowRecord(event, redraw);
  } else if (found) {
    DeleteRowOfSerial(serial);
  }
}

// Rows are rebuilt through ShowRecord, not AddAlarmRow, which would keep the events a second time
// and change m_events during the loop. An unknown mode changes neither the rows nor the mode.
void CAlmList::SetDisplayMode(std::int32_t mode) {
  if (mode == m_nMode) return;
  if (mode == ALMLIST_ALL_EVENTS) {
    DeleteAllItems();
    std::int32_t shown = 0;
    for (const auto& kept : m_events) {
      if (shown++ >= kMaxRefillRows) break;
      ShowRecord(*kept, true);
    }
  } else if (mode == ALMLIST_OPEN_ALARMS) {
    DeleteAllItems();
    std::int32_t shown = 0;
    for (auto it = m_events.rbegin(); it != m_events.rend() && shown < kMaxRefillRows; ++it) {
      // Closed events are skipped without being counted, so they do not use up the 201 rows.
      if ((*it)->state != kStateRaised || (*it)->reserved != 0) continue;
      ShowRecord(**it, true);
      ++shown;
    }
  } else {
    return;
  }
  m_nMode = mode;
}

// The display mode and the serial number noted by the last collection stay as they are.
bool CAlmList::ResetContent() {
  m_events.clear();
  DeleteAllItems();
  return true;
}

void CAlmList::AddPendingRows(const std::vector<CAlmEvent>& events) {
  for (const CAlmEvent& event : events) AddAlarmRow(event, true);
  ScrollToEnd();
  Layout();
  Invalidate();
}

void CAlmList::AddAlarmRow(const CAlmEvent& event) {
  // Keeps the highest serial number whatever the order of arrival: 12, 10, 15 leaves 15. The flag
  // is set only afterwards, so that the first event is not compared with a number left from an
  // earlier collection.
  if (!m_bCollected || !IsCollected(event.serial)) m_nNewestCollected = event.serial;
  m_bCollected = true;
  AddAlarmRow(event, true);
}

// The end of a collection only shows the list again; the layout stays deferred until
// EndCollection.
void CAlmList::SetDone(bool done) {
  SetVisible(done);
  if (done) return;
  DeferLayout(true);
  m_bCollected = false;
}

bool CAlmList::IsCollected(std::int32_t serial) const {
  // The difference in 32 bits keeps the order across the wrap.
  const auto after = static_cast<std::int32_t>(static_cast<std::uint32_t>(serial) -
                                               static_cast<std::uint32_t>(m_nNewestCollected));
  // With 10 as the newest, serial 9 gives -1 and counts as collected, while 12 gives 2 and does
  // not.
  return m_bCollected && after <= 0;
}

void CAlmList::EndCollection() {
  DeferLayout(false);
  ScrollToEnd();
  Layout();
  Invalidate();
}

HCURSOR CAlmList::GetCursor(std::int32_t x, std::int32_t y) const {
  if (!IsCreated()) return ::LoadCursor(IDC_ARROW);
  // While a column is being dragged the sizing cursor stays, even when the pointer leaves the
  // border.
  if (IsResizing()) return ::LoadCursor(IDC_SIZEWE);
  if (BorderAt(x - m_origin.x, y - m_origin.y) >= 0) return ::LoadCursor(IDC_SIZEWE);
  return ::LoadCursor(IDC_ARROW);
}

// Without an owner, or when the owner is not resizable, the base class never sees the press.
void CAlmList::OnButtonDown(std::int32_t x, std::int32_t y) {
  if (m_pOwner && m_pOwner->m_bResizable != 0) COwnerListCtrl::OnButtonDown(x, y);
}
