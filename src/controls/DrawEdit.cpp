/*
 * Keeps one text in step with a data object, draws it in a bordered box and lets the operator
 * change it. Both loading forms read the fields through LoadItems and end in AfterLoad, which sets
 * the flags for refresh and mouse input. On a refresh pass Update pulls the value through
 * RefreshText; a press or the hot key leads to PopupInput, which calls WriteBack when the entry
 * differs. SetProperty also ends in WriteBack, which writes the text out before it runs the
 * value-changed handler, with m_bInValueEvent held across that run.
 */
#include "controls/DrawEdit.h"

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextRenderer.h"
#include "graphics/EventDispatch.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "graphics/InputDialogs.h"
#include "graphics/ObjRecords.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"
#include "ui/Window.h"

CString PopupInputTitle() { return GbkFromUtf8("请输入："); }

// The flag is the caller's own and is held across the script run, so it must live as long as the
// object. When the handler sets the text again, WriteBack still writes it and only the nested
// event is dropped.
void RunValueChangedEvent(CDrawObj& obj, bool& bRunning) {
  if (bRunning || obj.m_arrEvents.empty()) return;
  CEventDispatch* handler = FindEventHandler(obj.m_arrEvents, kEventValueChanged);
  if (!handler) return;
  // A handler that writes the box's own value must not run itself again.
  bRunning = true;
  handler->RunEventScript(obj.GetRunContext());
  bRunning = false;
}

CDrawEdit::CDrawEdit() { m_bDynamic = 1; }  // redrawn on every pass
CDrawEdit::~CDrawEdit() = default;

// Items 1 to 14 of the stream, in the order both forms store them.
bool CDrawEdit::LoadItems(ctrl::IItems& in) {
  std::uint32_t text = 0, back = 0;
  // The reads stop at the first failure, so fields before it already hold new values, while the
  // two colours change only after a full read. The upper limit comes before the lower one.
  if (!in.UInt32(text) || !in.UInt32(back) || !in.Int32(m_nBorder) || !in.Int32(m_nHAlign) || !in.Int32(m_bBound) ||
      !in.Int32(m_nDataId) || !in.Int32(m_nDataType) || !in.SkipText() || !in.Float(m_fMax) || !in.Float(m_fMin) ||
      !in.Int32(m_nHotKey) || !in.Int32(m_nHotKeyMods) || !in.SkipText() || !in.Int32(m_bInvert))
    return false;
  m_crText = text;
  m_crBack = back;
  return true;
}

// The hot key was read as the virtual key alone; the modifiers merge in.
void CDrawEdit::AfterLoad() {
  // The merged code replaces the plain key, because Update compares m_nHotKey directly with the
  // reason it is given.
  m_nHotKey = ctrl::MergeHotKey(m_nHotKey, m_nHotKeyMods);
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  m_nListFlags = LIST_REFRESH | LIST_MOUSE;
}

// Here the condition comes after the font, while Serialize reads it before item 1. A failed read
// returns before AfterLoad, so the list flags stay unset.
bool CDrawEdit::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!LoadItems(in) || !in.LogFont(m_lfFont) || !in.ByteBlock(m_condition)) return false;
  AfterLoad();
  return true;
}

// Loading only: the base part, the condition, items 1 to 14, the font. Only
// this form starts a box with a condition hidden until its first refresh.
void CDrawEdit::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  in.ByteBlock(m_condition);
  LoadItems(in);
  in.LogFont(m_lfFont);
  AfterLoad();
  if (m_nCtrlFlag) m_bVisible = 0;
}

void CDrawEdit::GetRect(CRect* pOut) const { *pOut = ctrl::ControlRect(*this); }

std::int32_t CDrawEdit::Update(CDrawView*, std::int32_t nReason) {
  // A press is served before the condition is looked at; the hot key below is reached only when
  // the condition could be evaluated.
  if (nReason == kReasonPress) {
    PopupInput();
    return 1;
  }
  std::int32_t visibilityChanged = 0;
  if (m_nCtrlFlag) {
    const std::int32_t r = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    // A negative result means the condition gave no answer: the pass ends with neither hot key nor
    // refresh.
    if (r < 0) return 0;
    visibilityChanged = r;
  }
  // The reason doubles as a key code here, so 0 and the click reason are ruled out before it is
  // compared with the hot key.
  if (nReason != 0 && nReason != kReasonClick && m_nHotKey != 0 && nReason == m_nHotKey) {
    PopupInput();
    return visibilityChanged;
  }
  if (nReason == kReasonRefresh && m_nDataId != -1) {
    const std::int32_t refreshed = RefreshText();
    // Either change is enough to report: a new text with unchanged visibility gives 1, and so does
    // the reverse.
    return refreshed > visibilityChanged ? refreshed : visibilityChanged;
  }
  return visibilityChanged;
}

// Without a data centre a bound box keeps its last text. A failed read of a text type keeps it
// too, while for other types the failure is accepted and the text is replaced.
std::int32_t CDrawEdit::RefreshText() {
  if (m_bBound && !ctrl::Centre(GetRunContext())) return 0;
  CString text;
  // A type without a value shows an empty text.
  if (!ctrl::ReadTextByType(ctrl::Centre(GetRunContext()), m_nDataId, m_nDataType, m_bBound, text) &&
      ctrl::IsTextDataType(m_nDataType))
    return 0;
  if (text == m_strText) return 0;
  m_strText = text;
  return 1;
}

void CDrawEdit::PopupInput() {
  CDrawView* view = nullptr;
  GetView(&view);
  CStandInInputDialogs standIn(GetRunContext());
  IInputDialogs& dialogs = GetInputDialogs(GetRunContext(), standIn);
  bool changed = false;
  if (m_nDataType == 1 || m_nDataType == 2) {
    const float v = rtdb::NarrowToFloat(rtdb::ParseDecimalNumber(m_strText));
    const KeypadDialogResult r =
        dialogs.RunKeypad(view, m_nDataId, m_bBound, v, PopupInputTitle(), m_fMin, m_fMax);
    if (r.nAnswer == IDOK) {
      m_strText = ctrl::FormatFloat(r.fValue);
      // Numbers are compared, not texts: if "5.0" is confirmed as 5, the text is formatted anew
      // but nothing is written back and no event runs.
      changed = r.fValue != v;
    }
  } else {
    const KeyboardDialogResult r = dialogs.RunKeyboard(view, m_nDataId, m_bBound, m_strText, PopupInputTitle());
    if (r.nAnswer == IDOK) {
      // The comparison must come before the assignment, or no entry would ever count as changed.
      changed = r.strResult != m_strText;
      m_strText = r.strResult;
    }
  }
  m_bRedraw = 1;
  if (changed) WriteBack();
}

// Trimming comes first, so the box shows the same text that is written. A box that is unbound, has
// no object or has a type without text skips the write and still runs the event; a missing centre
// or a failed write ends without it.
void CDrawEdit::WriteBack() {
  m_strText.Trim();
  if (m_nDataId != -1 && ctrl::IsTextDataType(m_nDataType) && m_bBound) {
    CCenterData* centre = ctrl::Centre(GetRunContext());
    if (!centre) return;
    if (ctrl::WriteTextByType(*centre, m_nDataId, m_nDataType, m_strText, m_fMin, m_fMax) != 0) return;
  }
  RunValueChangedEvent(*this, m_bInValueEvent);
}

void CDrawEdit::Draw(CDC* pDC, CDC*) {
  CRect rc = DeviceRect(m_rcPos);
  CRect text = rc;
  if (m_nBorder == 0) {
    pDC->FillSolidRect(&rc, m_crBack);
  } else if (m_nBorder == 1) {
    const std::int32_t b = GetSystemMetrics(SM_CXBORDER);
    CBrush brush(m_crBack);
    CPen pen(PS_SOLID, b, 0x000000);
    // Locals are destroyed in reverse order, so the selectors go before the brush and pen they
    // were given; keep them declared last.
    CGdiSelector selectBrush, selectPen;
    selectBrush.Select(pDC, &brush);
    selectPen.Select(pDC, &pen);
    pDC->Rectangle(&rc);
    // The text area is inset by two border widths and then shifted one to the right and down: with
    // b = 1, a box from 0 to 100 gives text from 3 to 99.
    text = CRect(rc.left + 2 * b + b, rc.top + 2 * b + b, rc.right - 2 * b + b, rc.bottom - 2 * b + b);
  } else if (m_nBorder == 2) {
    const std::int32_t e = GetSystemMetrics(SM_CXEDGE);
    pDC->FillSolidRect(&rc, m_crBack);
    RECT edge = rc;
    pDC->DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    text = CRect(rc.left + 2 * e + e, rc.top + 2 * e + e, rc.right - 2 * e + e, rc.bottom - 2 * e + e);
  }
  CFont font;
  font.CreateFontIndirect(&m_lfFont);
  CGdiSelector selectFont;
  selectFont.Select(pDC, &font);
  const COLORREF oldColor = pDC->SetTextColor(m_crText);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  // Values other than 1 and 2 fall back to left alignment.
  const unsigned align = m_nHAlign == 1 ? DT_CENTER : (m_nHAlign == 2 ? DT_RIGHT : DT_LEFT);
  RECT out = text;
  pDC->DrawText(m_strText, &out, DT_SINGLELINE | DT_NOPREFIX | DT_TOP | align);
  pDC->SetBkMode(oldMode);
  pDC->SetTextColor(oldColor);
}

// Setting the text does not test for a change: even an equal text is written out and runs the
// event.
bool CDrawEdit::SetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != OBJPROP_EDIT_TEXT) return CDrawCtrl::SetProperty(pRecord);
  pRecord->bHandled = 1;
  m_strText = pRecord->strValue;
  WriteBack();
  return true;
}

bool CDrawEdit::GetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != OBJPROP_EDIT_TEXT) return CDrawCtrl::GetProperty(pRecord);
  pRecord->bHandled = 1;
  pRecord->nType = OBJPROP_TEXT;
  pRecord->strValue = m_strText;
  return false;
}

// The font follows the same reference rectangle as the base part; ScaleFrom is the counterpart, so
// the two must be changed together.
void CDrawEdit::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  ctrl::ScaleFontTo(rcRef, m_lfFont);
}

void CDrawEdit::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_lfFont);
}
