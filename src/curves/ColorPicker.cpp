/*
 * Paints a pop-up colour palette, turns mouse input on it into a choice and hands that choice to
 * the button that opened it. The button copies its colour, has-colour flag and none kind into the
 * pop-up at each opening, so the two hold separate state. A choice comes back only as a posted
 * message, which the button unpacks before telling its own parent. While the colour dialog is up,
 * m_item holds the marker kColorDialogOpen, which makes the pop-up's mouse handlers return at
 * once.
 */
#include "curves/ColorPicker.h"

#include "curves/CurvePickerLayout.h"
#include "gdi/Dc.h"
#include "gdi/TextRenderer.h"
#include "os/MessageBox.h"
#include "widgets/ColorDlg.h"
#include "widgets/CtrlCommon.h"

using curvepick::kColorDialogOpen;

// ---------------------------------------------------------------------------
// CColorPickPopup

CColorPickPopup::CColorPickPopup() = default;
CColorPickPopup::~CColorPickPopup() = default;

// Must run before the pop-up is sized or painted, because the height and the number of entries
// follow from m_noneKind. No item is highlighted afterwards.
void CColorPickPopup::Setup(COLORREF color, int hasColor, int noneKind) {
  m_color = color;
  m_hasColor = hasColor;
  m_noneKind = noneKind;
  m_item = -1;
  m_pressed = 0;
}

int CColorPickPopup::Width() const { return curvepick::kColorPopupWidth; }
int CColorPickPopup::Height() const { return curvepick::ColorPopupHeight(m_noneKind); }

void CColorPickPopup::Paint(CDC& dc) {
  PaintBackground(dc, Width(), Height());
  const int saved = dc.SaveDC();
  ctrl::SelectFont(dc, nullptr);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  for (int i = 0; i < curvepick::ColorItemCount(m_noneKind); ++i) {
    RECT rc = curvepick::ColorItemRect(i);
    if (i < curvepick::kSwatchCount) {
      dc.FillSolidRect(&rc, curvepick::PaletteColor(i));
    } else {
      RECT text = rc;
      dc.DrawText(curvepick::ColorEntryText(i, m_noneKind), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    dc.DrawEdge(&rc, i == m_item ? EDGE_RAISED : EDGE_BUMP, BF_RECT);
  }
  dc.RestoreDC(saved);
}

// Moves the highlight only: m_color stays as the press set it. Pressing swatch 3, dragging to
// swatch 5 and releasing there posts the colour of swatch 3.
void CColorPickPopup::OnMouseMove(POINT pt) {
  if (m_item == kColorDialogOpen) return;
  const int item = curvepick::HitColorItem(pt, m_noneKind);
  if (item == m_item) return;
  InvalidateItem(curvepick::ColorItemRect(m_item));
  m_item = item;
  InvalidateItem(curvepick::ColorItemRect(m_item));
}

void CColorPickPopup::OnButtonDown(POINT pt) {
  if (m_item == kColorDialogOpen) return;
  m_pressed = 1;
  m_item = curvepick::HitColorItem(pt, m_noneKind);
  if (m_item < 0) return;
  // Tested before the fixed index 16 below, so the no-colour branch is reached only when 16 is not
  // the entry that opens the dialog.
  if (m_item == curvepick::OtherColorItem(m_noneKind)) {
    ChooseOtherColor();
  } else if (m_item < curvepick::kSwatchCount) {
    m_color = curvepick::PaletteColor(m_item);
    m_hasColor = 1;
  } else if (m_item == 16) {
    m_color = 0;
    m_hasColor = 0;
  }
}

void CColorPickPopup::ChooseOtherColor() {
  m_hasColor = 1;
  m_item = kColorDialogOpen;
  // The dialog is a window of its own: the pop-up's capture would take its
  // clicks. Losing the focus meanwhile does not close the pop-up.
  if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
  CColorDialog dialog(RGB(0, 0, 0), 0, nullptr);
  if (m_dialogHook) dialog.SetInitHook(m_dialogHook);
  if (dialog.DoModal() == IDOK) m_color = dialog.GetColor();
  // What the pop-up holds goes to the button, chosen or not.
  m_item = 0;
  // Item 0 serves only to pass the range check in Release; the message carries the colour and the
  // flags, not the item.
  Release();
}

void CColorPickPopup::OnButtonUp(POINT) {
  // A release counts only after a press seen since Setup.
  if (m_item == kColorDialogOpen || m_pressed == 0) return;
  Release();
}

// Posts the choice if the item is a real entry and an owner is set, and closes in either case. A
// release outside the entries therefore closes the pop-up and leaves the button's value alone.
void CColorPickPopup::Release() {
  if (m_item >= 0 && m_item < curvepick::ColorItemCount(m_noneKind) && GetOwnerButton() != nullptr) {
    ::PostMessage(GetOwnerButton(), curvepick::kPickMessage, static_cast<WPARAM>(m_color),
                  curvepick::PackColorFlags(m_hasColor, m_noneKind));
  }
  Close();
}

// ---------------------------------------------------------------------------
// CColorPickButton

CColorPickButton::CColorPickButton() = default;
CColorPickButton::~CColorPickButton() = default;

void CColorPickButton::SetColor(COLORREF color, int hasColor, int noneKind) {
  m_color = color;
  m_hasColor = hasColor;
  m_noneKind = noneKind;
}

int CColorPickButton::PopupHeight() const { return curvepick::ColorPopupHeight(m_noneKind); }

void CColorPickButton::DrawValue(CDC& dc, const RECT& field) {
  if (m_hasColor != 0) {
    dc.FillSolidRect(&field, m_color);
    return;
  }
  const int saved = dc.SaveDC();
  ctrl::SelectFont(dc, GetFontObject());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  RECT rc = field;
  dc.DrawText(curvepick::NoColorText(m_noneKind), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc.RestoreDC(saved);
}

bool CColorPickButton::ShowPopup(HWND parent, POINT at) {
  // Setup comes first because Height() is worked out from the none kind it stores.
  m_popup.Setup(m_color, m_hasColor, m_noneKind);
  m_popup.SetOwnerButton(GetSafeHwnd());
  return m_popup.Open(parent, at, m_popup.Width(), m_popup.Height());
}

// Only the low byte of lParam is used, for the has-colour flag; the button keeps its own none
// kind. The notice to the parent carries no value, so the parent has to ask the button for the
// colour.
void CColorPickButton::TakeChoice(WPARAM wParam, LPARAM lParam) {
  m_color = static_cast<COLORREF>(wParam);
  m_hasColor = curvepick::LowByte(lParam);
  ::PostMessage(GetParent(), curvepick::kPickMessage, 0, 0);
}
