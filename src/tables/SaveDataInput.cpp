// The stored-data browser's input: cell geometry and hit tests on the layout
// of the last draw, the selection, the scroll-bar thumbs and the key a
// vertical thumb stands for, the view's update reasons (press, hold, drag,
// release, click), thumb drags on mouse moves and the cursors.
#include <algorithm>

#include "controls/CtrlSupport.h"
#include "os/OleDateTime.h"
#include "storage/HisQueryValue.h"
#include "tables/DrawSaveData.h"
#include "ui/Window.h"

namespace {

// A held arrow or track steps again after this many milliseconds.
constexpr std::uint32_t kRepeatGap = 150;
// Press sets m_nDragState to one of these; OnMouseMove, Release and GetCursor act on it until
// Release or a click puts it back to none.
constexpr std::int32_t kDragNone = 0, kDragHorizontal = 1, kDragVertical = 2;
constexpr double kSecondsPerDay = 86400.0;

// The numbers are indexes into kPartActions and kPartCursors, and parts 1 to 4 less one index
// m_rcArrows (left, right, up, down), so a change of order here has to be made in all of them.
enum : std::int32_t {
  kPartNone = 0,
  kPartLeft = 1,
  kPartRight = 2,
  kPartUp = 3,
  kPartDown = 4,
  kPartHThumb = 5,
  kPartVThumb = 6,
  kPartTrackLeft = 7,
  kPartTrackRight = 8,
  kPartTrackUp = 9,
  kPartTrackDown = 10
};

// The scroll action a press on each part runs (0 for the thumbs).
constexpr std::int32_t kPartActions[] = {0, 1, 4, 5, 8, 0, 0, 2, 3, 6, 7};
constexpr UINT kPartCursors[] = {IDC_ARROW,
                                 IDC_SAVEDATA_LEFT,
                                 IDC_SAVEDATA_RIGHT,
                                 IDC_SAVEDATA_UP,
                                 IDC_SAVEDATA_DOWN,
                                 IDC_SAVEDATA_HTHUMB,
                                 IDC_SAVEDATA_VTHUMB,
                                 IDC_SAVEDATA_PAGE_LEFT,
                                 IDC_SAVEDATA_PAGE_RIGHT,
                                 IDC_SAVEDATA_PAGE_UP,
                                 IDC_SAVEDATA_PAGE_DOWN};

// Takes 64 bits so that a sum of mouse offsets reaches the limits unwrapped. When high is below
// low the result is low.
std::int32_t Clamp(std::int64_t v, std::int32_t low, std::int32_t high) {
  return static_cast<std::int32_t>(std::max<std::int64_t>(low, std::min<std::int64_t>(v, high)));
}

}  // namespace

// ------------------------------------------------------------ geometry

CRect CDrawSaveData::GetCellRect(std::int32_t row, std::int32_t column) const {
  // The rows are those whose heights the last draw laid out; a row or column outside the layout
  // gives an empty rectangle.
  const std::int32_t rows = static_cast<std::int32_t>(m_rowHeights.size());
  if (row < 0 || row >= rows || column < 0 || column >= ColumnCount()) return CRect();
  // In 64 bits (the widths come from the record), cut to the device range.
  std::int64_t top = m_rcTable.top;
  // Fixed rows ignore the scroll position; the others follow them, counted from m_nFirstScrollRow.
  // With one fixed row of 30, others of 20 and first scrolled row 3, row 5 starts at 30 + 40 = 70
  // and the scrolled-off row 2 at 30 - 20 = 10. Columns work the same way.
  if (row < m_nFixedRows) {
    top += HeightOfRows(0, row);
  } else {
    top += HeightOfRows(0, m_nFixedRows);
    top += row >= m_nFirstScrollRow ? HeightOfRows(m_nFirstScrollRow, row)
                                    : -std::int64_t{HeightOfRows(row, m_nFirstScrollRow)};
  }
  std::int64_t left = m_rcTable.left;
  if (column < m_nFixedColumns) {
    left += WidthOfColumns(0, column);
  } else {
    left += WidthOfColumns(0, m_nFixedColumns);
    left += column >= m_nFirstScrollColumn ? WidthOfColumns(m_nFirstScrollColumn, column)
                                           : -std::int64_t{WidthOfColumns(column, m_nFirstScrollColumn)};
  }
  return CRect(DeviceCoord(left), DeviceCoord(top), DeviceCoord(left + m_query.columns[static_cast<size_t>(column)].width),
               DeviceCoord(top + m_rowHeights[static_cast<size_t>(row)]));
}

// On a miss past the last row or column, row or column comes back as -1; cell is written only on
// success.
bool CDrawSaveData::HitTestCell(POINT point, std::int32_t& row, std::int32_t& column, CRect& cell) const {
  const std::int32_t rows = static_cast<std::int32_t>(m_rowHeights.size());
  if (ColumnCount() == 0 || RowCount() < 2 || rows < 2) return false;
  const std::int64_t x = std::int64_t{point.x} - m_rcTable.left, y = std::int64_t{point.y} - m_rcTable.top;
  if (x < 0 || y < 0) return false;
  // Walks the edges as they appear on the screen: the fixed cells, then those from the first
  // scrolled one on, skipping the hidden ones between. With one fixed row of 30, others of 20 and
  // first scrolled row 3, y = 45 passes edge 30 and is below edge 50, so it gives row 3. A point
  // exactly on an edge belongs to the next cell.
  auto find = [](std::int64_t at, std::int32_t fixed, std::int32_t firstScrolled, std::int32_t count, auto size) {
    std::int64_t edge = 0;
    for (std::int32_t i = 0; i < fixed && i < count; ++i) {
      edge += size(i);
      if (at < edge) return i;
    }
    // Starting no earlier than the fixed count keeps a fixed cell from being counted twice.
    for (std::int32_t i = std::max(firstScrolled, fixed); i < count; ++i) {
      edge += size(i);
      if (at < edge) return i;
    }
    return -1;
  };
  row = find(y, m_nFixedRows, m_nFirstScrollRow, rows,
             [this](std::int32_t r) { return m_rowHeights[static_cast<size_t>(r)]; });
  column = find(x, m_nFixedColumns, m_nFirstScrollColumn, ColumnCount(),
                [this](std::int32_t c) { return m_query.columns[static_cast<size_t>(c)].width; });
  if (row < 0 || column < 0) return false;
  cell = GetCellRect(row, column);
  return true;
}

void CDrawSaveData::SelectCell(std::int32_t row, std::int32_t column, CDC* pDC) {
  // The smaller of the page and the layout, because the scroll loop below indexes m_rowHeights.
  const std::int32_t rows = std::min(RowCount(), static_cast<std::int32_t>(m_rowHeights.size()));
  if (row < m_nFixedRows || row > rows - 1 || column < m_nFixedColumns || column > ColumnCount() - 1) return;
  // The old selection must be erased before the scroll positions change, since DrawSelection finds
  // its cell through them. With a null DC neither drawing call does anything.
  DrawSelection(pDC, m_nSelRow, m_nSelColumn, true);
  if (row < m_nSelRow && row < m_nFirstScrollRow) {
    m_nFirstScrollRow = row;
  } else if (row > m_nSelRow) {
    std::int64_t bottom = GetCellRect(row, column).bottom;
    // Scrolls rows off the top until the cell's bottom fits: with the table ending at 200, a
    // bottom of 230 and rows of 20, two steps give 190. It stops at the row itself, so a cell
    // taller than the table ends up as the first one.
    while (bottom > m_rcTable.bottom && m_nFirstScrollRow < row && m_nFirstScrollRow < rows - 1) {
      bottom -= m_rowHeights[static_cast<size_t>(m_nFirstScrollRow)];
      ++m_nFirstScrollRow;
    }
  }
  if (column < m_nSelColumn && column < m_nFirstScrollColumn) {
    m_nFirstScrollColumn = column;
  } else if (column > m_nSelColumn) {
    std::int64_t right = GetCellRect(row, column).right;
    while (right > m_rcTable.right && m_nFirstScrollColumn < column && m_nFirstScrollColumn < ColumnCount() - 1) {
      right -= m_query.columns[static_cast<size_t>(m_nFirstScrollColumn)].width;
      ++m_nFirstScrollColumn;
    }
  }
  m_nSelRow = row;
  m_nSelColumn = column;
  DrawSelection(pDC, m_nSelRow, m_nSelColumn, false);
  OutputSelectedRow();
}

// ------------------------------------------------------------ thumbs

void CDrawSaveData::UpdateThumbs() {
  const std::int32_t columns = ColumnCount();
  if (m_nFirstScrollColumn >= 1 && m_nFirstScrollColumn <= columns - 1) {
    // The thumb stands at the share of the scrollable width that is hidden on the left: track 300,
    // total 600 and 150 hidden give 75.
    const std::int64_t total = WidthOfColumns(m_nFixedColumns, columns);
    const std::int64_t before = WidthOfColumns(m_nFixedColumns, m_nFirstScrollColumn);
    if (total != 0) m_nHThumb = static_cast<std::int32_t>(m_nHTrack * before / total);
  }
  const std::int32_t records = m_query.rowTotal;
  // The share of the records before the first shown one: record 50 of 1000 on a track of 200 gives
  // 10. An empty result fails the test, so there is no division by zero.
  if (m_nFirstShown >= 0 && m_nFirstShown < records)
    m_nVThumb = static_cast<std::int32_t>(static_cast<std::int64_t>(m_nVTrack) * m_nFirstShown / records);
  // The track may be shorter than at the last call, or negative in a very small table; the thumb
  // then goes back to its end or to 0.
  m_nHThumb = Clamp(m_nHThumb, 0, std::max(m_nHTrack, 0));
  m_nVThumb = Clamp(m_nVThumb, 0, std::max(m_nVTrack, 0));
}

// Turns the thumb's place between the query's first and last value into m_query.referenceTime. It
// runs no query itself; Release does that afterwards.
void CDrawSaveData::ThumbToKey() {
  if (m_nVTrack <= 0) return;
  double first = 0.0, last = 0.0;
  CString text;
  COleDateTime firstTime, lastTime;
  int kind = 0;
  VariantToValue(m_query.firstValue, first, text, firstTime, kind);
  VariantToValue(m_query.lastValue, last, text, lastTime, kind);
  const double share = static_cast<double>(m_nVThumb) / m_nVTrack;
  switch (m_query.timeColumnKind) {
    case 1:
    case 2:
      // Linear between the two ends, in either direction: from 100 to 300 with the thumb at 50 of
      // 200 gives 150, from 300 to 100 it gives 250.
      m_query.referenceTime = COleVariant(first + (last - first) * share);
      break;
    case 3:
      // This kind is not interpolated: the first value is taken wherever the thumb stands.
      m_query.referenceTime = m_query.firstValue;
      break;
    case 10: {
      // Put in order so that the span is not negative; the top of the track is the earlier time
      // even when the result runs backwards.
      const COleDateTime earlier = std::min(firstTime, lastTime);
      const COleDateTime later = std::max(firstTime, lastTime);
      const auto seconds = static_cast<std::int64_t>((later - earlier).GetTotalSeconds());
      // Multiplied before dividing to keep the whole seconds: one day with the thumb at 50 of 200
      // gives 21600 s, passed on as 0.25 day because the span counts in days.
      const std::int64_t offset = seconds * m_nVThumb / m_nVTrack;
      m_query.referenceTime = COleVariant(earlier + COleDateTimeSpan(static_cast<double>(offset) / kSecondsPerDay));
      break;
    }
    default:
      break;
  }
}

// ------------------------------------------------------------ parts

std::int32_t CDrawSaveData::ButtonAt(POINT point) const {
  // Without a button bar m_rcButton is empty, so no point hits and the result is -1.
  for (std::int32_t p = 0; p < 3; ++p)
    if (ButtonRect(p).PtInRect(point)) return p;
  return -1;
}

std::int32_t CDrawSaveData::ScrollPartAt(POINT point) const {
  for (std::int32_t part = kPartLeft; part <= kPartDown; ++part)
    if (m_rcArrows[static_cast<size_t>(part - kPartLeft)].PtInRect(point)) return part;
  const CRect hThumb = GetHThumbRect(), vThumb = GetVThumbRect();
  if (hThumb.PtInRect(point)) return kPartHThumb;
  if (vThumb.PtInRect(point)) return kPartVThumb;
  const CRect& left = m_rcArrows[0];
  const CRect& right = m_rcArrows[1];
  const CRect& up = m_rcArrows[2];
  const CRect& down = m_rcArrows[3];
  // The track parts are the gaps between an arrow and the thumb. A thumb resting against an arrow
  // leaves an empty gap, which no point hits.
  if (CRect(left.right, left.top, hThumb.left, left.bottom).PtInRect(point)) return kPartTrackLeft;
  if (CRect(hThumb.right, left.top, right.left, left.bottom).PtInRect(point)) return kPartTrackRight;
  if (CRect(up.left, up.bottom, up.right, vThumb.top).PtInRect(point)) return kPartTrackUp;
  if (CRect(up.left, vThumb.bottom, up.right, down.top).PtInRect(point)) return kPartTrackDown;
  return kPartNone;
}

// ------------------------------------------------------------ update reasons

std::int32_t CDrawSaveData::Update(CDrawView* pView, std::int32_t nReason) {
  std::int32_t changed = CDrawObj::Update(pView, nReason);
  if (m_bFirstUpdated == 0) {
    FirstUpdate();
    changed = 1;
  }
  // The reset touches no view; it runs for a window reopened without one
  // as well.
  if (nReason == kReasonOpened) {
    m_pScreenPage.reset();
    ResetUpdate();
    changed = 1;
  }
  // Comes after the reset above: reopening has dropped the saved screen page, so only the end of a
  // print job brings one back here.
  if (RestoreScreenPage()) changed = 1;
  IControlHost* host = ctrl::Host(GetRunContext());
  if (pView == nullptr || host == nullptr) return changed;
  POINT point{0, 0};
  const bool pointed = host->GetLastMousePoint(pView, &point);
  switch (nReason) {
    case kReasonOpened:
      return changed;
    // A click clears the press state without turning a dragged thumb into a new position; only
    // Release does that.
    case kReasonClick:
      if (pointed) {
        const std::int32_t position = ButtonAt(point);
        if (position >= 0) ButtonAction(position);
      }
      m_nDragState = kDragNone;
      m_nPressedButton = 0;
      m_query.pageCommand = 0;
      return 1;
    case kReasonRelease:
      Release();
      return 1;
    case kReasonPress:
      if (pointed) Press(point);
      return 1;
    default:
      break;
  }
  // Other reasons arrive here while a part is held: pageCommand stays set from Press until Release
  // or a click.
  if (m_query.pageCommand != 0) {
    const std::uint32_t now = m_ticks();
    // After a step at 1000, a call at 1150 does nothing and one at 1151 steps again. A tick count
    // below the last one, as after a wrap, steps at once.
    if (now < m_dwLastStep || now - m_dwLastStep > kRepeatGap) {
      m_dwLastStep = now;
      ScrollAction();
      changed = 1;
    }
  }
  return changed;
}

void CDrawSaveData::Press(POINT point) {
  m_nDragState = kDragNone;
  // Counted from 1, so that 0 means no button; DrawButton compares with position + 1.
  m_nPressedButton = ButtonAt(point) + 1;
  const std::int32_t part = ScrollPartAt(point);
  // Thumbs and empty places have action 0, so a nonzero command below means an arrow or track,
  // which steps at once and then repeats from Update.
  m_query.pageCommand = kPartActions[part];
  if (part == kPartHThumb || part == kPartVThumb) {
    m_nDragState = part == kPartHThumb ? kDragHorizontal : kDragVertical;
    // The drag is measured from this point and thumb position rather than from move to move, so
    // being held at the track's end adds no error.
    m_ptDragStart = point;
    m_nDragStartPos = part == kPartHThumb ? m_nHThumb : m_nVThumb;
  } else if (m_query.pageCommand != 0) {
    ScrollAction();
  } else if (part == kPartNone) {
    std::int32_t row = 0, column = 0;
    CRect cell;
    if (HitTestCell(point, row, column, cell) && (row != m_nSelRow || column != m_nSelColumn)) SelectCell(row, column);
  }
  // Taken after the step, so the time the step itself needs does not shorten the wait for the
  // first repeat.
  m_dwLastStep = m_ticks();
}

void CDrawSaveData::Release() {
  m_nPressedButton = 0;
  // Stops the repeat in Update, and lets the Refresh below run without a scroll action.
  m_query.pageCommand = 0;
  if (m_nDragState == kDragVertical && m_nVTrack > 0) {
    ThumbToKey();
    m_query.positionMode = 1;
    Refresh();
  } else if (m_nDragState == kDragHorizontal && m_nHTrack > 0) {
    const std::int32_t columns = ColumnCount();
    const std::int64_t total = WidthOfColumns(m_nFixedColumns, columns);
    // The reverse of UpdateThumbs: track 300, total 600 and thumb 100 give 200. With columns of
    // 150 and 100 the running sums are 150 and 250, so the second one becomes the first shown, and
    // UpdateThumbs then moves the thumb to 75.
    const std::int64_t target = static_cast<std::int64_t>(m_nHThumb) * total / m_nHTrack;
    // Kept when the thumb is at the very end: the target then equals the total, which the running
    // sum never exceeds.
    std::int32_t first = std::max(columns - 1, m_nFixedColumns);
    std::int64_t running = 0;
    for (std::int32_t c = std::max(m_nFixedColumns, 0); c < columns; ++c) {
      running += m_query.columns[static_cast<size_t>(c)].width;
      if (running > target) {
        first = c;
        break;
      }
    }
    m_nFirstScrollColumn = std::max(first, m_nFixedColumns);
    UpdateThumbs();
  }
  m_nDragState = kDragNone;
}

void CDrawSaveData::OnMouseMove(CDrawView* pView, UINT /*nFlags*/, std::int32_t x, std::int32_t y) {
  if (m_nDragState == kDragVertical) {
    // A thumb at 40 pressed at y = 100 and moved to 130 stands at 70. The grid keeps its rows
    // until Release runs the query.
    m_nVThumb = Clamp(std::int64_t{m_nDragStartPos} + y - m_ptDragStart.y, 0, std::max(m_nVTrack, 0));
    ThumbToKey();
  } else if (m_nDragState == kDragHorizontal) {
    m_nHThumb = Clamp(std::int64_t{m_nDragStartPos} + x - m_ptDragStart.x, 0, std::max(m_nHTrack, 0));
  } else {
    return;
  }
  ctrl::InvalidateDocRect(GetRunContext(), pView, InflatedClamped(m_rcPos, 3));
}

HCURSOR CDrawSaveData::GetCursor(std::int32_t x, std::int32_t y) {
  // The thumb's cursor stays for the whole drag, even when the mouse has left the scroll bar.
  if (m_nDragState == kDragHorizontal) return LoadCursor(IDC_SAVEDATA_HTHUMB);
  if (m_nDragState == kDragVertical) return LoadCursor(IDC_SAVEDATA_VTHUMB);
  const POINT point{x, y};
  const std::int32_t part = ScrollPartAt(point);
  if (part != kPartNone) return LoadCursor(kPartCursors[part]);
  const std::int32_t position = ButtonAt(point);
  if (position >= 0 && IsButtonShown(position)) return LoadCursor(IDC_DRAWOBJ_HAND);
  return LoadCursor(IDC_ARROW);
}
