// The window side shared by the two curve pickers: the pop-up that opens as
// a child of the button's parent with the focus and the mouse capture and
// closes on a choice, and the button that looks like a drop-down box and
// opens its pop-up on a click or the down-arrow key.
#pragma once

#include "ui/Window.h"

class CDC;
class CFont;

// A picker pop-up: its window exists only while it is open.
class CPickerPopupWnd : public CWnd {
public:
  ~CPickerPopupWnd() override;

  bool IsOpen() const { return GetSafeHwnd() != nullptr; }
  HWND GetOwnerButton() const { return m_owner; }
  void SetOwnerButton(HWND owner) { m_owner = owner; }
  // Makes the window at the place in the parent's client area, above its
  // siblings, and takes the focus and the capture.
  bool Open(HWND parent, POINT at, int width, int height);
  // Releases the capture and destroys the window.
  void Close();
  // Draws the pop-up into a DC of its size.
  virtual void Paint(CDC& dc) = 0;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void OnMouseMove(POINT pt) = 0;
  virtual void OnButtonDown(POINT pt) = 0;
  virtual void OnButtonUp(POINT pt) = 0;
  // True while losing the focus must not close the pop-up.
  virtual bool KeepsOpen() const { return false; }
  // Fills the window with the button face and frames it in black.
  void PaintBackground(CDC& dc, int width, int height) const;
  // Redraws one item rectangle.
  void InvalidateItem(const RECT& rc);

private:
  HWND m_owner = nullptr;
  bool m_closing = false;
};

// A picker button: a drop-down look, the focus rectangle, a click or the
// down-arrow key opens the pop-up.
class CPickerButtonWnd : public CWnd {
public:
  ~CPickerButtonWnd() override;

  // Paints the button into a DC of the size.
  void Paint(CDC& dc, int width, int height);
  // Opens the pop-up under (or above) the button; false without a parent.
  bool OpenPopup();

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Draws the value into the field.
  virtual void DrawValue(CDC& dc, const RECT& field) = 0;
  virtual int PopupWidth() const = 0;
  virtual int PopupHeight() const = 0;
  virtual int PopupOffset() const { return 0; }
  // Sets the pop-up up and makes its window at the place.
  virtual bool ShowPopup(HWND parent, POINT at) = 0;
  // Takes the choice the pop-up posted.
  virtual void TakeChoice(WPARAM wParam, LPARAM lParam) = 0;
  CFont* GetFontObject() const { return m_font; }

private:
  CFont* m_font = nullptr;  // set by the dialog (WM_SETFONT), not owned
};
