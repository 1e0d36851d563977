/*
 * Lets the user choose a pen's line style or thickness from a small pop-up. The button keeps the
 * current width and style and hands them to the pop-up, which marks the matching item. Mouse moves
 * change the marked item, and releasing the mouse button posts its style and width to the owner
 * button, where TakeChoice unpacks such a pair.
 */
#include "curves/LineStylePicker.h"

#include "curves/CurvePickerLayout.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"

// ---------------------------------------------------------------------------
// CLineStylePopup

CLineStylePopup::~CLineStylePopup() = default;

void CLineStylePopup::Setup(HWND owner, int width, int style) {
  SetOwnerButton(owner);
  m_item = curvepick::LineItemOf(width, style);
}

void CLineStylePopup::Paint(CDC& dc) {
  PaintBackground(dc, curvepick::kLinePopupWidth, curvepick::kLinePopupHeight);
  for (int i = 0; i < curvepick::kLineItemCount; ++i) {
    const RECT rc = curvepick::LineItemRect(i);
    int style = 0;
    int width = 0;
    curvepick::LineItemValue(i, style, width);
    // Items 0 to 3 are one-pixel lines in their own style; the later ones are filled bars inset by
    // 3 on each side, so an item 10 high shows a bar 4 high.
    if (i < 4) {
      CPen pen(static_cast<std::uint32_t>(style), 1, RGB(0, 0, 0));
      CPen* old = dc.SelectObject(&pen);
      dc.MoveTo(rc.left + 3, rc.top + 3);
      dc.LineTo(rc.right - 4, rc.top + 3);
      // GDI cannot delete a pen that is still selected, so the old one goes back before pen leaves
      // its scope.
      dc.SelectObject(old);
    } else {
      dc.FillSolidRect(rc.left + 3, rc.top + 3, rc.right - rc.left - 6, rc.bottom - rc.top - 6, RGB(0, 0, 0));
    }
  }
  RECT highlighted = curvepick::LineItemRect(curvepick::ClampLineItem(m_item));
  dc.DrawEdge(&highlighted, EDGE_RAISED, BF_RECT);
}

void CLineStylePopup::OnMouseMove(POINT pt) {
  const int item = curvepick::HitLineItem(pt);
  if (item == m_item) return;
  // The old item's rectangle has to be invalidated before m_item changes, or its raised edge would
  // stay on screen.
  InvalidateItem(curvepick::LineItemRect(curvepick::ClampLineItem(m_item)));
  m_item = item;
  InvalidateItem(curvepick::LineItemRect(curvepick::ClampLineItem(m_item)));
}

void CLineStylePopup::OnButtonDown(POINT pt) { m_item = curvepick::HitLineItem(pt); }

void CLineStylePopup::OnButtonUp(POINT) {
  // A negative item posts nothing, yet the pop-up still closes.
  if (m_item >= 0 && GetOwnerButton() != nullptr) {
    int style = 0;
    int width = 0;
    curvepick::LineItemValue(m_item, style, width);
    ::PostMessage(GetOwnerButton(), curvepick::kPickMessage, static_cast<WPARAM>(style),
                  curvepick::PackLineWidth(width));
  }
  Close();
}

// ---------------------------------------------------------------------------
// CLineStyleButton

CLineStyleButton::~CLineStyleButton() = default;

void CLineStyleButton::SetStyle(int width, int style) {
  m_width = width;
  m_style = style;
}

void CLineStyleButton::ExchangePen(LOGPEN& pen, bool saving) {
  if (saving) {
    pen.lopnStyle = static_cast<std::uint32_t>(m_style);
    pen.lopnWidth.x = m_width;
    pen.lopnWidth.y = m_width;
  } else {
    m_width = pen.lopnWidth.x;
    m_style = static_cast<int>(pen.lopnStyle);
  }
}

int CLineStyleButton::PopupWidth() const { return curvepick::kLinePopupWidth; }
int CLineStyleButton::PopupHeight() const { return curvepick::kLinePopupHeight; }

void CLineStyleButton::DrawValue(CDC& dc, const RECT& field) {
  CPen pen(static_cast<std::uint32_t>(m_style), m_width, RGB(0, 0, 0));
  // ExchangePen takes style and width unchecked, so creating the pen can fail; a thin solid line
  // is drawn then.
  if (pen.GetSafeHandle() == nullptr) pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* old = dc.SelectObject(&pen);
  const int y = (field.top + field.bottom) / 2;
  dc.MoveTo(field.left, y);
  dc.LineTo(field.right, y);
  dc.SelectObject(old);
}

bool CLineStyleButton::ShowPopup(HWND parent, POINT at) {
  // Setup comes before Open so that the pop-up already has the current item when it first paints.
  m_popup.Setup(GetSafeHwnd(), m_width, m_style);
  return m_popup.Open(parent, at, curvepick::kLinePopupWidth, curvepick::kLinePopupHeight);
}

void CLineStyleButton::TakeChoice(WPARAM wParam, LPARAM lParam) {
  m_style = static_cast<int>(wParam);
  m_width = curvepick::LowByte(lParam);
}
