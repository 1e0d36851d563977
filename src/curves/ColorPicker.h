// The colour picker of the curve properties dialog: a button that shows the
// colour (or a text that says there is none) and opens a palette of 16
// swatches, an optional entry for no colour and an entry that opens the
// colour-choice dialog. The pop-up posts the choice to its button, which
// takes it and tells its own parent (picker message, both parameters 0).
#pragma once

#include <functional>

#include "curves/CurvePickerWnd.h"

class CDialog;

class CColorPickPopup : public CPickerPopupWnd {
public:
  CColorPickPopup();
  ~CColorPickPopup() override;

  // The colour, the has-colour flag and the none kind of the button; clears
  // the pressed flag.
  void Setup(COLORREF color, int hasColor, int noneKind);
  void Paint(CDC& dc) override;

  COLORREF GetColor() const { return m_color; }
  int HasColor() const { return m_hasColor; }
  int NoneKind() const { return m_noneKind; }
  int GetItem() const { return m_item; }
  int Width() const;
  int Height() const;
  // Test seam: runs in the colour-choice dialog once it is up.
  void SetColorDialogHook(std::function<void(CDialog&)> hook) { m_dialogHook = std::move(hook); }

protected:
  void OnMouseMove(POINT pt) override;
  void OnButtonDown(POINT pt) override;
  void OnButtonUp(POINT pt) override;
  bool KeepsOpen() const override { return m_item == -111; }

private:
  void ChooseOtherColor();
  void Release();

  COLORREF m_color = 0;
  int m_hasColor = 1;
  int m_noneKind = 0;
  int m_item = -1;
  int m_pressed = 0;
  std::function<void(CDialog&)> m_dialogHook;
};

class CColorPickButton : public CPickerButtonWnd {
public:
  CColorPickButton();
  ~CColorPickButton() override;

  // Stores the three values; the button is not redrawn.
  void SetColor(COLORREF color, int hasColor, int noneKind);
  COLORREF GetColor() const { return m_color; }
  int HasColor() const { return m_hasColor; }
  int NoneKind() const { return m_noneKind; }
  void SetPopupOffset(int offset) { m_popupOffset = offset; }
  CColorPickPopup& Popup() { return m_popup; }

protected:
  void DrawValue(CDC& dc, const RECT& field) override;
  int PopupWidth() const override { return m_popup.Width(); }
  int PopupHeight() const override;
  int PopupOffset() const override { return m_popupOffset; }
  bool ShowPopup(HWND parent, POINT at) override;
  void TakeChoice(WPARAM wParam, LPARAM lParam) override;

private:
  CColorPickPopup m_popup;
  COLORREF m_color = 0xC0C0C0;
  int m_hasColor = 1;
  int m_noneKind = 0;
  int m_popupOffset = 0;
};
