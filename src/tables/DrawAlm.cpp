/*
 * Places an alarm list on a drawing view and feeds it with the events of one data item or group.
 * Loading only fills the fields; the list itself is made by the first Update or Draw that finds a
 * view, and is then filled with recent alarms. Later events arrive through OfferAlarm, wait in
 * m_arrPending and reach the list when Update flushes them, about once a second. A refill and the
 * queue can both bring the same event, so the list's newest collected serial number decides which
 * copies are dropped. Update also evaluates the visibility expression and makes the list follow
 * it.
 */
#include "tables/DrawAlm.h"

#include <algorithm>

#include "gdi/Region.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawView.h"
#include "graphics/GraphReader.h"
#include "graphics/ObjRecords.h"
#include "graphics/UpdateReasons.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "tables/TableData.h"
#include "ui/Window.h"

namespace {

constexpr std::uint32_t kFlushPeriodMs = 999;

std::unique_ptr<CDrawObj> MakeDrawAlm() { return std::make_unique<CDrawAlm>(); }

// The fields the stream and the archive share, read into a record that the
// display takes whole.
struct AlarmFields {
  std::int32_t dataId = 0;
  std::int32_t groupFlag = 0;
  std::int32_t colors[3] = {0, 0, 0};
  std::int32_t resizable = 0;
  std::int32_t rowLimit = 0;
  std::int32_t invert = 0;
  CByteArray code;
  std::vector<std::int32_t> widths;
  std::vector<CString> texts;
};

// Uses the record up: the widths and texts are moved out of it.
void TakeFields(CDrawAlm& d, AlarmFields& f) {
  d.m_nDataId = f.dataId;
  d.m_nGroupFlag = f.groupFlag;
  for (int i = 0; i < 3; ++i) d.m_rowColors[i] = static_cast<COLORREF>(f.colors[i]);
  d.m_bResizable = f.resizable;
  d.m_nRowLimit = f.rowLimit;
  d.m_bInvert = f.invert;
  d.m_visibilityCode = f.code;
  d.m_columnWidths = std::move(f.widths);
  d.m_columnTexts = std::move(f.texts);
}

// The position of the message being handled, in the view's document
// coordinates.
POINT MessagePointInDoc(CDrawView* pView) {
  const DWORD pos = ::GetMessagePos();
  POINT pt;
  // The halves are signed: on a monitor left of or above the primary one, 0xFFF6 means -10, not
  // 65526.
  pt.x = static_cast<std::int16_t>(pos & 0xFFFF);
  pt.y = static_cast<std::int16_t>((pos >> 16) & 0xFFFF);
  ::ScreenToClient(pView->GetViewWindow(), &pt);
  pView->ClientToDoc(&pt);
  return pt;
}

}  // namespace

CDrawAlm::CDrawAlm() : m_nLastFlushTick(GetTickCount()), m_pData(&m_runData) {
  // The list reads its row limit, row colours, column widths and resizable flag back through this
  // pointer.
  m_list.SetOwner(this);
  m_bRedraw = 1;
}

CDrawAlm::~CDrawAlm() = default;

bool CDrawAlm::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  return CDrawObj::LoadFromStream(in);
}

bool CDrawAlm::LoadTail(CGraphReader& in) {
  AlarmFields f;
  CString dropped;
  // The order is that of the stream, and reading stops at the first failure. The two dropped texts
  // are read only to get past them.
  const bool ok = in.Int32(f.dataId) && in.Int32(f.groupFlag) && in.Int32(f.colors[0]) && in.Int32(f.colors[1]) &&
                  in.Int32(f.colors[2]) && in.Text(dropped) && in.Int32(f.resizable) && in.Int32(f.rowLimit) &&
                  in.Text(dropped) && in.Int32(f.invert) && in.ByteBlock(f.code) && in.Int32Array(f.widths) &&
                  in.TextArray(f.texts);
  // The display's fields are set only once everything was read, so a stream that ends early leaves
  // them as they were.
  if (!ok) return false;
  TakeFields(*this, f);
  AfterLoad();
  return true;
}

void CDrawAlm::Serialize(CArchive& ar) {
  CDrawCtrl::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteByteArray(m_visibilityCode);
    std::vector<std::uint32_t> widths(m_columnWidths.begin(), m_columnWidths.end());
    ar.WriteDWordArray(widths);
    CStringArray texts;
    for (const CString& text : m_columnTexts) texts.Add(text);
    ar.WriteStringArray(texts);
    return;
  }
  AlarmFields f;
  std::vector<std::uint32_t> widths;
  CStringArray texts;
  // The archive holds the three arrays before the numbers, while the stream in LoadTail has them
  // last; the two orders must not be mixed.
  ar.ReadByteArray(f.code);
  ar.ReadDWordArray(widths);
  ar.ReadStringArray(texts);
  f.dataId = ar.ReadInt32();
  f.groupFlag = ar.ReadInt32();
  for (std::int32_t& color : f.colors) color = ar.ReadInt32();
  // Read only to step over a stored text; without this the numbers after it would be taken from
  // the wrong place.
  ar.ReadString();
  f.resizable = ar.ReadInt32();
  f.rowLimit = ar.ReadInt32();
  ar.ReadString();
  f.invert = ar.ReadInt32();
  f.widths.assign(widths.begin(), widths.end());
  f.texts.assign(texts.vec().begin(), texts.vec().end());
  TakeFields(*this, f);
  AfterLoad();
}

void CDrawAlm::AfterLoad() {
  // Like every control its list word becomes 3; a display with a visibility
  // expression stays hidden until its first update has evaluated it.
  m_nListFlags = 3;
  // Any size but 0 tells Update that there is an expression to evaluate.
  m_nCtrlFlag = static_cast<std::int32_t>(m_visibilityCode.GetSize());
  if (m_nCtrlFlag != 0) m_bVisible = 0;
}

bool CDrawAlm::SetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != ALMDISP_PROP_MODE) return CDrawObj::SetProperty(pRecord);
  m_list.SetDisplayMode(pRecord->nValue);
  // Marked as handled even when the list ignores the value, as it does for modes other than 0 and
  // 1.
  pRecord->bHandled = 1;
  return true;
}

bool CDrawAlm::GetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != ALMDISP_PROP_MODE) return CDrawObj::GetProperty(pRecord);
  pRecord->bHandled = 1;
  pRecord->nType = OBJPROP_INT;
  pRecord->nValue = m_list.GetDisplayMode();
  pRecord->fValue = static_cast<float>(pRecord->nValue);
  return false;
}

bool CDrawAlm::CallMethod(CObjMethodRecord* pRecord) {
  if (pRecord->nMethod != ALMDISP_METHOD_RESET) return CDrawObj::CallMethod(pRecord);
  // Empties the kept events and the rows; events still waiting in m_arrPending come in with the
  // next flush.
  m_list.ResetContent();
  pRecord->bHandled = 1;
  return true;
}

void CDrawAlm::OfferAlarm(std::int32_t serial, std::int32_t dataId) {
  if (IsGroup()) {
    std::int32_t member = 0;
    // A failed lookup (not 0) and an item outside the group both drop the event.
    if (m_pData->IsGroupMember(m_nDataId, dataId, member) != 0 || member == 0) return;
  } else if (dataId != m_nDataId) {
    return;
  }
  // The refill took the event already when its message came after it.
  if (m_list.IsCollected(serial)) return;
  CAlmEvent event;
  event.serial = serial;
  // The event goes into the lookup with only its serial number set, and is queued only when the
  // lookup returns 0.
  if (m_pData->FindAlarmBySerial(event) == 0) m_arrPending.push_back(event);
}

void CDrawAlm::Refill() {
  // The list is passed as an IAlarmEventList, so its rows come in through the one-argument
  // AddAlarmRow, which notes the serial numbers. If the refill reached serial 20, queued copies of
  // 19 and 20 go below and 21 stays.
  m_pData->CollectRecentAlarms(m_list, m_nDataId, IsGroup() ? 1 : 0);
  // The rows were only marked while the data centre's locks were held.
  m_list.EndCollection();
  // Copies queued before the refill that it took as well would show a
  // second time, after newer rows.
  m_arrPending.erase(std::remove_if(m_arrPending.begin(), m_arrPending.end(),
                                    [this](const CAlmEvent& event) { return m_list.IsCollected(event.serial); }),
                     m_arrPending.end());
}

// A failure is silent: the list stays uncreated, and the next Update or Draw tries again.
void CDrawAlm::CreateList() {
  CDrawView* pView = nullptr;
  if (!GetView(&pView) || !pView) return;
  if (!m_list.Create(m_rcPos.Normalized(), pView)) return;
  m_list.SetResizable(m_bResizable != 0);
  Refill();
}

bool CDrawAlm::InvalidateListRegion(CDrawView* pView) {
  CRgn region;
  if (!m_list.GetUpdateRegion(region)) return false;
  // The region is in document coordinates; the window wants client ones.
  RECT shift{0, 0, 0, 0};
  // Converting an empty rectangle at the document's origin yields the offset between the two
  // systems: if it lands at client (-30, -50), the region moves by just that.
  pView->DocToClient(&shift);
  region.OffsetRgn(shift.left, shift.top);
  ::InvalidateRgn(pView->GetViewWindow(), &region, TRUE);
  return true;
}

// Mouse input and repainting come first and go by the visibility of the previous update; then the
// expression is evaluated, the list is created or refilled and shown or hidden, and the queue is
// flushed. The result is 1 when part of the list was invalidated, but 0 whenever the expression
// could not be evaluated.
std::int32_t CDrawAlm::Update(CDrawView* pView, std::int32_t nReason) {
  std::int32_t result = 0;
  if (m_bVisible && pView) {
    const POINT pt = MessagePointInDoc(pView);
    if (nReason == kReasonClick || nReason == OWNER_MOUSE_DOWN || nReason == OWNER_MOUSE_UP) {
      m_list.OnMouse(nReason, pt.x, pt.y);
    }
    if (InvalidateListRegion(pView)) result = 1;
  }
  bool evaluated = true;
  if (m_nCtrlFlag != 0) {
    float value = 0.0f;
    // When evaluation fails, the visibility and the list stay as they are until a later update
    // succeeds.
    evaluated = m_pData->EvalExpression(m_visibilityCode, value) == 0;
    if (evaluated) {
      // The fraction is cut off, so 0.7 counts as 0: it hides the display, or shows it when
      // m_bInvert is set.
      const std::int32_t v = static_cast<std::int32_t>(value);
      const std::int32_t wanted = m_bInvert ? (v == 0) : (v != 0);
      if (wanted != (m_bVisible != 0)) SetVisible(wanted);
    }
  }
  if (evaluated) {
    if (!m_list.IsCreated()) {
      CreateList();
    } else if (nReason == kReasonOpened) {
      // Emptied first, or the refill would add the recent alarms beside the rows already there. A
      // list just created needs neither, since CreateList has filled it.
      m_list.ResetContent();
      Refill();
    }
    // Must follow creation and refill: the list's SetDone(true) at the end of a collection makes
    // it visible, even in a hidden display.
    if (!m_bVisible) {
      if (m_list.IsVisible()) {
        m_list.SetVisible(false);
        m_list.Invalidate();
      }
    } else if (!m_list.IsVisible()) {
      m_list.SetVisible(true);
      m_list.Invalidate();
    } else if (m_bRedrawOnce == 1) {
      // A requested redraw is done once, and only while the list stays shown.
      m_list.Invalidate();
      m_bRedrawOnce = 0;
    }
  }
  // The flush runs whatever the expression gave, so that events offered to
  // a display that never evaluates do not pile up.
  const std::uint32_t now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps to 0.
  if (now - m_nLastFlushTick > kFlushPeriodMs) {
    if (m_list.IsCreated() && !m_arrPending.empty()) m_list.AddPendingRows(m_arrPending);
    // Without a list the events are dropped: its creation refills it from
    // the queue.
    m_arrPending.clear();
    m_nLastFlushTick = now;
  }
  return evaluated ? result : 0;
}

void CDrawAlm::Draw(CDC* pDC, CDC*) {
  CDrawView* pView = nullptr;
  if (!GetView(&pView) || !pView) return;
  // A draw may come before the first update, so the list is created here too.
  if (!m_list.IsCreated()) CreateList();
  if (!m_list.IsCreated()) return;
  const CRect rc = m_rcPos.Normalized();
  // The list is moved only when the object's rectangle differs from the one it was last placed on.
  if (rc != m_list.GetPlacedRect()) m_list.Move(rc);
  m_list.DrawTo(pDC);
}

void CDrawAlm::OnMouseMove(CDrawView* pView, UINT, std::int32_t x, std::int32_t y) {
  if (!pView) return;
  POINT pt;
  pt.x = x;
  pt.y = y;
  pView->ClientToDoc(&pt);
  m_list.OnMouse(OWNER_MOUSE_MOVE, pt.x, pt.y);
  InvalidateListRegion(pView);
}

HCURSOR CDrawAlm::GetCursor(std::int32_t x, std::int32_t y) { return m_list.GetCursor(x, y); }

void CDrawAlm::ScaleListFonts(CRect rcRef, bool toScreen) {
  // Both fonts are the list's own, changed in place through the pointers.
  for (LOGFONT* lf : {&m_list.TitleFont(), &m_list.RowFont()}) {
    if (toScreen) {
      ScaleFontSize(&rcRef, &lf->lfHeight);
    } else {
      UnscaleFontSize(&rcRef, &lf->lfHeight);
    }
  }
}

void CDrawAlm::ScaleColumns(double ratio) {
  for (std::int32_t i = 0; i < m_list.GetColumnCount(); ++i) {
    // Adding 0.5 rounds to the nearest pixel: 75 at ratio 1.5 gives 112.5 and becomes 113.
    m_list.SetColumnWidth(i, static_cast<std::int32_t>(m_list.GetColumnWidth(i) * ratio + 0.5));
  }
  m_list.ScaleMetrics(ratio);
}

void CDrawAlm::ScaleTo(CRect rcRef) {
  // Taken before the base class changes m_rcPos, since the columns scale by new width over old:
  // 200 to 300 gives 1.5.
  const std::int32_t before = m_rcPos.Width();
  ScaleListFonts(rcRef, true);
  CDrawObj::ScaleTo(rcRef);
  // A display without a width has nothing to scale its columns by.
  if (before != 0) ScaleColumns(static_cast<float>(m_rcPos.Width()) / static_cast<float>(before));
}

void CDrawAlm::ScaleFrom(CRect rcRef) {
  const std::int32_t before = m_rcPos.Width();
  ScaleListFonts(rcRef, false);
  CDrawObj::ScaleFrom(rcRef);
  // The way back uses the inverse ratio: from 300 to 200, a column of 113 becomes 75 again.
  if (before != 0) ScaleColumns(static_cast<float>(m_rcPos.Width()) / static_cast<float>(before));
}

IMPLEMENT_DRAW_CLASS(CDrawAlm, CDrawCtrl);

// Ties the control's type code to the factory function and the class record.
bool RegisterAlarmDisplay() { return RegisterDrawControl(DRAW_CODE_ALARM_DISPLAY, MakeDrawAlm, &CDrawAlm::kClass); }
