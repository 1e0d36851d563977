// The line-style picker of the curve properties dialog: a button that shows
// the pen's line and opens a pop-up with four dashed styles and six solid
// thicknesses; the pop-up posts the chosen style and width to its button.
#pragma once

#include "curves/CurvePickerWnd.h"

struct LOGPEN;

class CLineStylePopup : public CPickerPopupWnd {
public:
  CLineStylePopup() = default;
  ~CLineStylePopup() override;

  // The owner button and the pen it shows: highlights the pen's item.
  void Setup(HWND owner, int width, int style);
  void Paint(CDC& dc) override;
  int GetItem() const { return m_item; }

protected:
  void OnMouseMove(POINT pt) override;
  void OnButtonDown(POINT pt) override;
  void OnButtonUp(POINT pt) override;

private:
  int m_item = 4;
};

class CLineStyleButton : public CPickerButtonWnd {
public:
  CLineStyleButton() = default;
  ~CLineStyleButton() override;

  void SetStyle(int width, int style);
  int GetWidth() const { return m_width; }
  int GetStyleValue() const { return m_style; }
  // Saving: the pen takes the style and the width (as both widths); else
  // the button takes the pen's first width and style.
  void ExchangePen(LOGPEN& pen, bool saving);
  CLineStylePopup& Popup() { return m_popup; }

protected:
  void DrawValue(CDC& dc, const RECT& field) override;
  int PopupWidth() const override;
  int PopupHeight() const override;
  bool ShowPopup(HWND parent, POINT at) override;
  void TakeChoice(WPARAM wParam, LPARAM lParam) override;

private:
  CLineStylePopup m_popup;
  int m_width = 1;
  int m_style = 6;
};
