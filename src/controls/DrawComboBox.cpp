/*
 * Runs a combo box: a list of texts, the current text and index, and the data objects that mirror
 * them. Layout derives the rectangles that drawing and hit tests share from the stored rectangle,
 * the client area and the item height that Draw measures. Once laid out, Update hands the mouse to
 * Click and Hover, or lets Refresh take over outside changes of the data. A selection goes through
 * Select and then WriteBack, which sends text and index to the data centre. Scripts reach the same
 * list through CallMethod.
 */
#include "controls/DrawComboBox.h"

#include <cstring>

#include "common/MainWindowMessages.h"
#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "controls/DrawEdit.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextRenderer.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphicsServices.h"
#include "graphics/InputDialogs.h"
#include "graphics/ObjRecords.h"
#include "os/Archive.h"
#include "os/MessageBox.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "rtdb/MainWindowPost.h"
#include "rtdb/ValueText.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "ui/Window.h"

namespace {

constexpr COLORREF kListPen = 0xFF0000;
constexpr COLORREF kTrack = 0xCDCDCD;
// Pixels between a frame and the text inside it, as in the edit and list
// controls: the first column of a glyph stays clear of the frame.
constexpr std::int32_t kTextGap = 2;

CRect Deflate(const CRect& rc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  return CRect(rc.left + l, rc.top + t, rc.right - r, rc.bottom - b);
}

}  // namespace

CDrawComboBox::CDrawComboBox() {
  m_bDynamic = 1;  // redrawn on every pass
  m_lfFont.lfHeight = 16;
  std::strncpy(m_lfFont.lfFaceName, "Arial", sizeof m_lfFont.lfFaceName - 1);
}

CDrawComboBox::~CDrawComboBox() = default;

// Name texts 1 and 2, data id and data type: items 2 to 5 of the stream.
bool CDrawComboBox::NameItems(ctrl::IItems& io) {
  return io.Text(m_strName1) && io.Text(m_strName2) && io.Int32(m_nDataId) && io.Int32(m_nDataType);
}

// Colours, selection mode and font: items 9 to 12 of the stream.
bool CDrawComboBox::LookItems(ctrl::IItems& io) {
  // The locals start with the current colours so that storing writes them; after loading they hold
  // the new ones.
  std::uint32_t back = m_crBack, text = m_crText;
  if (!io.UInt32(back) || !io.UInt32(text) || !io.Int32(m_nSelMode) || !io.LogFont(m_lfFont)) return false;
  m_crBack = back;
  m_crText = text;
  return true;
}

void CDrawComboBox::AfterLoad() {
  // The data centre numbers its objects from 0: id 0 is a data object.
  m_bBound = m_nDataId >= 0 ? 1 : 0;
  m_nListFlags = LIST_REFRESH | LIST_MOUSE;
}

bool CDrawComboBox::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  std::vector<CString> items;
  if (!in.TextArray(items) || !NameItems(in) || !in.Text(m_strName3) || !in.Int32(m_nIndexId) ||
      !in.Int32(m_nReserved) || !LookItems(in))
    return false;
  for (CString& item : items) m_arrItems.push_back(std::move(item));
  AfterLoad();
  return true;
}

// Both directions: the base part, the items, then the stream's items 2 to 5
// and 9 to 12 (name text 3, the index data id and the reserved word are not
// in this form and keep their values).
void CDrawComboBox::Serialize(CArchive& ar) {
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems io(ar);
  io.TextArray(m_arrItems);
  NameItems(io);
  LookItems(io);
  if (ar.IsStoring()) {
    m_nListFlags = LIST_REFRESH | LIST_MOUSE;
    return;
  }
  AfterLoad();
}

std::int32_t CDrawComboBox::FindItem(const CString& text) const {
  for (std::size_t k = 0; k < m_arrItems.size(); ++k)
    if (m_arrItems[k] == text) return static_cast<std::int32_t>(k);
  return -1;
}

void CDrawComboBox::Select(std::int32_t index) {
  // There is no range check here: callers test Names(index) first. Nor is anything sent to the
  // data centre until they call WriteBack.
  m_nCurIndex = index;
  m_strCur = m_arrItems[static_cast<std::size_t>(index)];
}

void CDrawComboBox::Layout() {
  if (!m_bHaveClient) {
    m_rcClient = CRect(0, 0, 640, 480);
    CDrawView* view = nullptr;
    IControlHost* host = ctrl::Host(GetRunContext());
    RECT client;
    if (GetView(&view) && view && host && host->GetClientRect(view, &client)) m_rcClient = client;
    m_bHaveClient = true;
  }
  // Laid out from the rectangle and the client cut to the device's range,
  // so that an extreme stored rectangle or item height cannot overflow.
  const CRect pos = DeviceRect(m_rcPos);
  const CRect client = DeviceRect(m_rcClient);
  // An item height that is not positive counts as 1, since the row counts below divide by it.
  const std::int32_t ih = m_nItemHeight > 0 ? DeviceRect(CRect(0, 0, 0, m_nItemHeight)).bottom : 1;
  m_bDown = 1;
  std::int32_t rows = 0;
  // With rows of 20, a box from 100 to 220 holds (120 - 20) / 20 = 5 rows below the header. If the
  // client ends at 200, 4 rows fit. If no more than the header's height is left below its top, the
  // list opens upward and counts the space above.
  if (pos.bottom <= client.bottom) {
    rows = (pos.Height() - ih) / ih;
  } else if (client.bottom - pos.top > ih) {
    rows = (client.bottom - pos.top - ih) / ih;
  } else {
    m_bDown = 0;
    rows = (pos.top - client.top - ih) / ih;
  }
  if (rows > kMaxRows) rows = kMaxRows;
  if (rows < 0) rows = 0;
  if (rows > ItemCount()) rows = ItemCount();
  m_nRows = rows;
  if (m_arrItems.empty()) m_bOpen = 0;
  m_rcHeader = pos;
  m_rcHeader.bottom = m_rcHeader.top + ih;
  // The button is as wide as a row is high, or half the header if that is too narrow: with rows of
  // 20 it takes 20 of 100, but 8 of 16.
  m_nButtonWidth = ih < m_rcHeader.Width() ? ih : m_rcHeader.Width() / 2;
  m_rcButton = CRect(m_rcHeader.right - m_nButtonWidth, m_rcHeader.top + 1, m_rcHeader.right - 1, m_rcHeader.bottom - 1);
  m_rcText = Deflate(m_rcHeader, 1, 1, m_nButtonWidth - 1, 1);
  m_rcList = m_nRows > 0 ? CRect::Union(RowRect(0), RowRect(m_nRows - 1)) : CRect();
  m_rcCover = m_nRows > 0 ? CRect::Union(m_rcHeader, m_rcList) : m_rcHeader;
  // The order matters: ClampFirst needs the new row count, and the thumb is placed from the
  // clamped m_nFirst.
  ClampFirst();
  LayoutScrollBar();
  m_bLaidOut = 1;
}

CRect CDrawComboBox::RowRect(std::int32_t row) const {
  // Row 0 touches the header. With a header from 100 to 120, row 0 is 120 to 140 when the list
  // opens downward and 80 to 100 upward, where higher rows move further up.
  CRect rc = m_rcHeader;
  const std::int64_t step = std::int64_t{row + 1} * m_rcHeader.Height();
  rc.OffsetRect(0, m_bDown ? step : -step);
  return rc;
}

CRect CDrawComboBox::RowHitRect(std::int32_t row) const {
  CRect rc = RowRect(row);
  if (m_bScroll) rc.right -= m_nButtonWidth;
  return rc;
}

void CDrawComboBox::ClampFirst() {
  const std::int32_t last = ItemCount() - m_nRows;
  // The upper limit comes first: with fewer items than rows it is negative, and the second test
  // brings m_nFirst back to 0.
  if (m_nFirst > last) m_nFirst = last;
  if (m_nFirst < 0) m_nFirst = 0;
}

void CDrawComboBox::LayoutScrollBar() {
  m_bScroll = ItemCount() > m_nRows && m_nRows > 0 ? 1 : 0;
  if (!m_bScroll) {
    m_rcUp = m_rcDown = m_rcTrack = m_rcThumb = CRect();
    return;
  }
  const std::int32_t left = m_rcHeader.right - m_nButtonWidth;
  // Row 0 is the topmost row only when the list opens downward; otherwise the up arrow sits on the
  // last row.
  const CRect top = m_bDown ? RowRect(0) : RowRect(m_nRows - 1);
  const CRect bottom = m_bDown ? RowRect(m_nRows - 1) : RowRect(0);
  m_rcUp = CRect(left, top.top, m_rcHeader.right, top.bottom);
  m_rcDown = CRect(left, bottom.top, m_rcHeader.right, bottom.bottom);
  m_rcTrack = CRect(left, m_rcUp.bottom, m_rcHeader.right, m_rcDown.top);
  // Above 0 here, because m_bScroll needs more items than rows, so the divisions below have a
  // divisor. With 20 items in 5 rows of 20 the span is 15 and the track 60 high: a thumb of 60 /
  // 16 = 3 grows to 10, and at m_nFirst 5 it starts 20 below the track's top.
  const std::int32_t span = ItemCount() - m_nRows;
  std::int32_t thumb = m_rcTrack.Height() / (span + 1);
  if (thumb < 10) thumb = 10;
  const std::int32_t at = m_rcTrack.top + static_cast<std::int32_t>(static_cast<std::int64_t>(m_nFirst) * m_rcTrack.Height() / span);
  m_rcThumb = CRect(left, at, m_rcHeader.right, at + thumb);
}

void CDrawComboBox::GetRect(CRect* pOut) const {
  // Opened downward, the rows lie inside the stored rectangle; opened upward they lie above it, so
  // only the covering rectangle includes them.
  if (m_bVisible <= 0) {
    *pOut = CRect(0, 0, 0, 0);
  } else if (!m_bOpen) {
    *pOut = m_rcHeader;
  } else {
    *pOut = m_bDown ? m_rcPos : m_rcCover;
  }
}

HCURSOR CDrawComboBox::GetCursor(std::int32_t x, std::int32_t y) {
  // The control cursor over the header, the arrow everywhere else.
  if (m_rcHeader.PtInRect(POINT{x, y})) return LoadCursor(IDC_DRAWOBJ_HAND);
  return LoadCursor(IDC_ARROW);
}

void CDrawComboBox::WriteBack() {
  m_strCur.Trim();
  CCenterData* centre = ctrl::Centre(GetRunContext());
  if (!centre) return;
  if (m_nDataId != -1 && m_bBound) {
    ctrl::WriteTextByType(*centre, m_nDataId, m_nDataType, m_strCur);
  }
  if (m_nIndexId != -1) centre->SetFloatValue(m_nIndexId, static_cast<float>(m_nCurIndex));
}

void CDrawComboBox::SyncFromIndex() {
  CCenterData* centre = ctrl::Centre(GetRunContext());
  float v = 0.0f;
  // The value must be readable and, cut to an integer, name an item: 2.9 selects item 2. With an
  // index object but no usable value the selection is cleared; without an index object it stays.
  if (m_nIndexId != -1 && centre && centre->GetFloatValue(m_nIndexId, v) == 0 && Names(rtdb::TruncateToInt(v))) {
    Select(rtdb::TruncateToInt(v));
  } else if (m_nIndexId != -1) {
    m_strCur.Empty();
    m_nCurIndex = -1;
  }
  WriteBack();
}

bool CDrawComboBox::ReadDataText(CString& text) {
  return ctrl::ReadTextByType(ctrl::Centre(GetRunContext()), m_nDataId, m_nDataType, m_bBound, text);
}

bool CDrawComboBox::Refresh() {
  CString text;
  // The text object has priority over the index object. Selection mode 1 accepts any text, with
  // index -1 if it is not listed; other modes accept only listed texts, and WriteBack then
  // overwrites the foreign text with the current one.
  if (m_nDataId != -1 && ReadDataText(text) && text != m_strCur) {
    const std::int32_t found = FindItem(text);
    if (m_nSelMode == 1 || found >= 0) {
      m_strCur = text;
      m_nCurIndex = found;
    }
    WriteBack();
    return true;
  }
  CCenterData* centre = ctrl::Centre(GetRunContext());
  float v = 0.0f;
  if (m_nIndexId == -1 || !centre || centre->GetFloatValue(m_nIndexId, v) != 0 || m_arrItems.empty()) return false;
  const std::int32_t index = rtdb::TruncateToInt(v);
  if (index == m_nCurIndex) return false;
  if (Names(index)) {
    Select(index);
    WriteBack();
    return true;
  }
  // An index that names no item is replaced by the current one: with 5 items and item 2 selected,
  // a 12 becomes 2 again.
  centre->SetFloatValue(m_nIndexId, static_cast<float>(m_nCurIndex));
  return false;
}

std::int32_t CDrawComboBox::Update(CDrawView* pView, std::int32_t nReason) {
  if (!m_bLaidOut) {
    Layout();
    SyncFromIndex();
    return 0;
  }
  if (!pView) return 0;
  // Without the mouse point (no host installed) the box still follows its
  // data objects.
  IControlHost* host = ctrl::Host(GetRunContext());
  POINT pt{0, 0};
  const bool havePoint = host && host->GetLastMousePoint(pView, &pt);
  if (nReason == kReasonClick) {
    if (havePoint) Click(pt);
    return 1;
  }
  // m_bDragEnded passes the end of a drag on to the click that follows, which must not be taken as
  // the choice of a row.
  if (nReason == kReasonRelease) {
    // The view sends the release before the click of the same gesture.
    m_bDragEnded = m_bDragging;
    m_bDragging = 0;
    return 0;
  }
  // The thumb is taken at the press and follows the pointer until the
  // release: the click that the view sends after the release is not a page.
  if (nReason == kReasonPress && havePoint && m_bOpen && m_bScroll && m_rcThumb.PtInRect(pt)) {
    m_bDragging = 1;
    m_bDragEnded = 0;
    m_ptAnchor = pt;
    return 0;
  }
  if (havePoint && Hover(pt) > 0) return 1;
  return Refresh() ? 1 : 0;
}

// The tests go from the header to the scroll bar to the rows, and a hit returns at once. A point
// that hits none of them reaches the end and closes the list.
void CDrawComboBox::Click(POINT pt) {
  if (m_nSelMode == 1 && m_rcText.PtInRect(pt)) {
    Close();
    m_nListMode = 1;
    PopupInput();
    return;
  }
  if (!m_arrItems.empty() && m_rcButton.PtInRect(pt)) {
    if (m_bOpen) {
      Close();
    } else {
      m_bOpen = 1;
      m_nHover = m_nHoverDrawn = -1;
    }
    m_nListMode = 2;
    return;
  }
  if (m_bDragEnded) {
    // The click that ends a thumb drag: the list stays as dragged.
    m_bDragEnded = 0;
    if (m_bOpen) return;
  }
  if (m_bOpen && m_bScroll) {
    const std::int32_t last = ItemCount() - m_nRows;
    // A tap on the thumb: its press and release were the drag.
    if (m_rcThumb.PtInRect(pt)) return;
    if (m_rcTrack.PtInRect(pt)) {
      if (pt.y >= m_rcThumb.bottom) {
        // A page is one row less than the visible count, so the last row stays in view as the
        // first: with 5 rows showing items 3 to 7, m_nFirst becomes 7.
        m_nFirst += m_nRows - 1;
        if (m_nFirst > last) m_nFirst = last;
      } else {
        m_nFirst -= m_nRows - 1;
        if (m_nFirst < 0) m_nFirst = 0;
      }
      LayoutScrollBar();
      return;
    }
    if (m_rcUp.PtInRect(pt) || m_rcDown.PtInRect(pt)) {
      m_nFirst += m_rcUp.PtInRect(pt) ? -1 : 1;
      ClampFirst();
      LayoutScrollBar();
      return;
    }
  }
  if (m_bOpen) {
    for (std::int32_t row = 0; row < m_nRows; ++row) {
      if (!RowHitRect(row).PtInRect(pt) || !Names(m_nFirst + row)) continue;
      Close();
      m_nClicked = row;
      Select(m_nFirst + row);
      // The data objects are written before a strategy or window is started, so these find the new
      // values, and the name looked up is the trimmed one.
      WriteBack();
      IAutomationStrategies* strategies = m_nSelMode == 3 ? GetRunStrategies(GetRunContext()) : nullptr;
      if (strategies != nullptr) {
        strategies->RunStrategyByName(m_strCur);
      } else if (m_nSelMode == 4) {
        IControlHost* host = ctrl::Host(GetRunContext());
        const std::int32_t window = host ? host->FindWindowIdByName(m_strCur) : -1;
        if (window >= 0) rtdb::PostToMainWindow(WMU_OPEN_WINDOW, static_cast<WPARAM>(window), 0);
      }
      return;
    }
  }
  Close();
}

std::int32_t CDrawComboBox::Hover(POINT pt) {
  if (!m_bOpen) return 0;
  if (m_bDragging) {
    const std::int32_t track = m_rcTrack.Height() > 0 ? m_rcTrack.Height() : 1;
    // Pointer travel becomes rows in proportion to the track: with 20 items, 5 rows and a track of
    // 60, 12 pixels give 16 * 12 / 60 = 3 rows. The product is taken in 64 bits, so a long list
    // cannot overflow it.
    m_nFirst += static_cast<std::int32_t>(static_cast<std::int64_t>(ItemCount() - m_nRows + 1) * (pt.y - m_ptAnchor.y) / track);
    ClampFirst();
    m_ptAnchor = pt;
    LayoutScrollBar();
    return 1;
  }
  if (m_bScroll && (m_rcUp.PtInRect(pt) || m_rcDown.PtInRect(pt))) return 0;
  for (std::int32_t row = 0; row < m_nRows; ++row) {
    if (!RowHitRect(row).PtInRect(pt)) continue;
    m_nHover = row;
    m_nListMode = 3;
    // DrawList records the row it drew, so a pointer resting on one row causes no further redraw.
    if (m_nHover == m_nHoverDrawn) return 0;
    m_rcCover = CRect::Union(m_rcHeader, m_rcList);
    return 1;
  }
  return 0;
}

void CDrawComboBox::PopupInput() {
  CDrawView* view = nullptr;
  GetView(&view);
  CStandInInputDialogs standIn(GetRunContext());
  IInputDialogs& dialogs = GetInputDialogs(GetRunContext(), standIn);
  if (m_nDataType == 1 || m_nDataType == 2) {
    const float v = rtdb::NarrowToFloat(rtdb::ParseDecimalNumber(m_strCur));
    const KeypadDialogResult r = dialogs.RunKeypad(view, m_nDataId, m_bBound, v, PopupInputTitle(), 0.0f, 0.0f);
    if (r.nAnswer == IDOK) m_strCur = ctrl::FormatFloat(r.fValue);
  } else {
    const KeyboardDialogResult r = dialogs.RunKeyboard(view, m_nDataId, m_bBound, m_strCur, PopupInputTitle());
    if (r.nAnswer == IDOK) m_strCur = r.strResult;
  }
  m_bRedraw = 1;
  // Confirmed or not, the index follows the text.
  m_nCurIndex = FindItem(m_strCur);
  // Typed text that is not in the list has index -1, and the index object receives that too.
  WriteBack();
}

void CDrawComboBox::Draw(CDC* pDC, CDC*) {
  CFont font;
  font.CreateFontIndirect(&m_lfFont);
  CGdiSelector selectFont;
  selectFont.Select(pDC, &font);
  // A row is one and a half times the text height, 24 for a height of 16. Layout has to follow, as
  // the header and row rectangles are built from it.
  m_nItemHeight = pDC->GetTextExtent(CString("A2000-01-01 00:00:00")).cy * 3 / 2;
  Layout();
  RECT header = m_rcHeader;
  pDC->DrawEdge(&header, EDGE_SUNKEN, BF_RECT);
  const CRect textBack = Deflate(m_rcText, 1, 1, 1, 1);
  pDC->FillSolidRect(&textBack, m_crBack);
  // This replaces the left edge from Layout; Click tests the button as drawn here.
  m_rcButton.left = m_rcButton.right - pDC->GetTextExtent(CString("2000-01-01 00:00")).cy * 3 / 2;
  RECT button = m_rcButton;
  pDC->DrawFrameControl(&button, DFC_SCROLL, DFCS_SCROLLDOWN);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  // The list is drawn before m_crText is set, so DrawList finds the device's earlier text colour
  // and uses it for the rows that are not highlighted.
  if (m_bOpen) DrawList(pDC);
  const COLORREF oldColor = pDC->SetTextColor(m_crText);
  // Inside the header's sunken edge, which is 2 pixels wide.
  RECT text = Deflate(m_rcText, 1 + kTextGap, 0, 1, 0);
  pDC->DrawText(m_strCur, &text, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
}

void CDrawComboBox::DrawList(CDC* pDC) {
  if (m_nRows <= 0) return;
  {
    CBrush brush(m_crBack);
    CPen pen(PS_SOLID, GetSystemMetrics(SM_CXBORDER), kListPen);
    CGdiSelector selectBrush, selectPen;
    selectBrush.Select(pDC, &brush);
    selectPen.Select(pDC, &pen);
    pDC->Rectangle(&m_rcList);
  }
  const COLORREF oldColor = pDC->GetTextColor();
  for (std::int32_t row = 0; row < m_nRows; ++row) {
    if (!Names(m_nFirst + row)) break;
    CRect rc = RowHitRect(row);
    COLORREF color = oldColor;
    if (m_nListMode == 3 && row == m_nHover) {
      const CRect mark = Deflate(rc, 1, 1, 1, 1);
      pDC->FillSolidRect(&mark, m_crHighlight);
      color = 0xFFFFFF;
    }
    pDC->SetTextColor(color);
    // Inside the list's frame line.
    RECT text = Deflate(rc, 1 + kTextGap, 0, 0, 0);
    pDC->DrawText(m_arrItems[static_cast<std::size_t>(m_nFirst + row)], &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  pDC->SetTextColor(oldColor);
  m_nHoverDrawn = m_nHover;
  if (!m_bScroll) return;
  RECT up = m_rcUp, down = m_rcDown;
  pDC->DrawFrameControl(&up, DFC_SCROLL, DFCS_SCROLLUP);
  pDC->DrawFrameControl(&down, DFC_SCROLL, DFCS_SCROLLDOWN);
  pDC->FillSolidRect(&m_rcTrack, kTrack);
  // Two rows are filled by the arrows, which leaves a track of height 0 and no room for a thumb.
  if (m_nRows > 2) {
    pDC->FillSolidRect(&m_rcThumb, m_crThumb);
    RECT thumb = m_rcThumb;
    pDC->DrawEdge(&thumb, EDGE_RAISED, BF_RECT);
  }
}

bool CDrawComboBox::SetProperty(CObjPropRecord* pRecord) {
  const bool result = CDrawCtrl::SetProperty(pRecord);
  Layout();
  return result;
}

void CDrawComboBox::WriteNumber(std::int32_t id, std::int32_t type, double number) const {
  // Callers must have had a true answer from ObjectType, which also shows that the data centre
  // exists. Type 1 is cut to an integer, 3.7 to 3, and types other than 1 and 2 write nothing.
  CCenterData* centre = ctrl::Centre(GetRunContext());
  const float v = rtdb::NarrowToFloat(number);
  if (type == 1) centre->SetIntValue(id, rtdb::TruncateToInt(v));
  if (type == 2) centre->SetFloatValue(id, v);
}

bool CDrawComboBox::ObjectType(std::int32_t id, std::int32_t& type) const {
  CCenterData* centre = ctrl::Centre(GetRunContext());
  return centre != nullptr && centre->GetTypeById(id, type) == 0;
}

void CDrawComboBox::ClearItems() {
  m_arrItems.clear();
  Close();
  m_nFirst = 0;
  m_nHover = m_nHoverDrawn = -1;
}

void CDrawComboBox::WriteItemToObject(CObjMethodRecord& record, bool asNumber) {
  CScriptStack& stack = *record.pStack;
  // The id lies on top of the index. Both are taken before any test, so every way out leaves the
  // stack without them.
  const std::int32_t id = stack.PopInt();
  const std::int32_t index = stack.PopInt();
  std::int32_t type = 0;
  if (!ObjectType(id, type)) {
    stack.PushInt(-1);
    return;
  }
  if (!asNumber) {
    // Only a string object takes the text; the others are answered alike.
    if (!Names(index)) {
      record.bHandled = 0;
      return;
    }
    if (type == 3) ctrl::Centre(GetRunContext())->SetStringValue(id, m_arrItems[static_cast<std::size_t>(index)]);
    stack.PushInt(0);
    return;
  }
  // -1.0 marks an index that names no item; a negative number in the item text takes the same way
  // out and is not written.
  const double number = Names(index) ? rtdb::ParseDecimalNumber(m_arrItems[static_cast<std::size_t>(index)]) : -1.0;
  if (number < 0.0) {
    record.bHandled = 0;
    return;
  }
  WriteNumber(id, type, number);
  stack.PushInt(0);
}

std::int32_t CDrawComboBox::InsertItem(std::int32_t index, const CString& text) {
  if (index < 0) return 0;
  if (index >= ItemCount()) {
    // Gaps are filled with empty texts: index 5 in a list of 3 adds two empty items, then the text
    // as item 5.
    m_arrItems.resize(static_cast<std::size_t>(index));
    m_arrItems.push_back(text);
  } else {
    m_arrItems.insert(m_arrItems.begin() + index, text);
  }
  return 1;
}

bool CDrawComboBox::CallMethod(CObjMethodRecord* pRecord) {
  if (pRecord->nMethod < 0 || pRecord->nMethod > 10) return CDrawCtrl::CallMethod(pRecord);
  CScriptStack& stack = *pRecord->pStack;
  pRecord->bHandled = 1;
  auto textArg = [&stack]() {
    const CString* text = stack.PopString();
    return text ? *text : CString();
  };
  switch (pRecord->nMethod) {
    case 0: ClearItems(); break;
    case 1: stack.PushString(pRecord->pTemps->New(m_strCur)); break;
    case 2: {
      const std::int32_t id = stack.PopInt();
      std::int32_t type = 0;
      const bool known = ObjectType(id, type);
      if (known) WriteNumber(id, type, rtdb::ParseDecimalNumber(m_strCur));
      stack.PushInt(known ? 0 : -1);
      break;
    }
    case 3:
      m_arrItems.push_back(textArg());
      stack.PushInt(0);
      break;
    case 4:
    case 5: WriteItemToObject(*pRecord, pRecord->nMethod == 5); break;
    case 6: stack.PushInt(ItemCount()); break;
    case 7: {
      const std::int32_t index = stack.PopInt();
      const bool selected = Names(index);
      if (selected) {
        Select(index);
        WriteBack();
      }
      stack.PushInt(selected ? 0 : -1);
      if (!selected) pRecord->bHandled = 0;
      break;
    }
    case 8: {
      const std::int32_t index = stack.PopInt();
      const bool removed = Names(index);
      // m_nRows and m_nFirst stay until the next Layout, so Click and DrawList test Names for the
      // rows they use.
      if (removed) m_arrItems.erase(m_arrItems.begin() + index);
      stack.PushInt(removed ? 1 : 0);
      break;
    }
    case 9: {
      const CString text = textArg();
      const std::int32_t index = stack.PopInt();
      const bool replaced = Names(index);
      if (replaced) m_arrItems[static_cast<std::size_t>(index)] = text;
      stack.PushInt(replaced ? 1 : 0);
      break;
    }
    default: {
      const CString text = textArg();
      // The text lies on top of the index, so it has to be popped first, in its own statement.
      stack.PushInt(InsertItem(stack.PopInt(), text));
      break;
    }
  }
  return true;
}

void CDrawComboBox::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  // The item height is measured from this font at the next Draw, so the rows follow the scaling.
  ctrl::ScaleFontTo(rcRef, m_lfFont);
}

void CDrawComboBox::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_lfFont);
}
