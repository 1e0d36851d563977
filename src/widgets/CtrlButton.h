// Buttons of the classic control set: push and default push buttons,
// owner-drawn buttons, check boxes (also push-like), radio buttons and group
// boxes, and the static text. A click (press and release over the button,
// Space, or BM_CLICK) sends BN_CLICKED to the parent; with BS_NOTIFY a
// double click also sends BN_DOUBLECLICKED.
#pragma once

#include "widgets/CtrlCommon.h"
#include "ui/Window.h"

class CDC;
class CFont;

class CButton : public CWnd {
public:
  CButton() = default;
  ~CButton() override;

  int GetCheck() const { return m_check; }
  void SetCheck(int check);
  bool IsPushed() const { return m_pushed; }
  DWORD ButtonType() const { return GetStyle() & BS_TYPEMASK_; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Called for BS_OWNERDRAW buttons; the default sends WM_DRAWITEM to the
  // parent.
  virtual void DrawOwner(CDC& dc);

private:
  static constexpr DWORD BS_TYPEMASK_ = 0x000F;
  void Click();
  void Paint(CDC& dc);
  void SetPushed(bool pushed);
  void UncheckSiblingRadios();

  int m_check = 0;
  bool m_pushed = false;
  bool m_tracking = false;
  CFont* m_font = nullptr;
};

class CStatic : public CWnd {
public:
  ~CStatic() override;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  CFont* m_font = nullptr;
};
