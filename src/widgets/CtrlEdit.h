// The single-line edit field: caret and selection, typed characters
// inserted through WM_CHAR (GBK double-byte characters as two bytes),
// Backspace and Delete, caret keys (Shift extends the selection), password
// masking and horizontal auto-scroll. The text is the window text, so
// GetWindowText / SetWindowText read and write it; a password edit shows
// only its mask character, never the text.
#pragma once

#include "os/CString.h"
#include "ui/Window.h"

class CBrush;
class CDC;
class CFont;

class CEdit : public CWnd {
public:
  CEdit() = default;
  ~CEdit() override;

  // Selection as byte offsets; start == end is the caret.
  void GetSel(int* start, int* end) const;
  void SetSel(int start, int end);
  void ReplaceSel(const CString& text);
  void SetPasswordChar(char c) { m_passwordChar = c; Invalidate(); }
  char GetPasswordChar() const { return m_passwordChar; }
  bool IsPassword() const { return m_passwordChar != 0; }
  void SetLimitText(int bytes) { m_limit = bytes; }
  // The text as the field shows it: the mask characters for a password.
  CString GetShownText() const;
  // First byte shown at the left edge (auto-scroll).
  int GetScrollStart() const { return m_scrollStart; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The field's own colours, as a reflected control-colour message gives
  // them: the text colour set into the DC and the background brush; null
  // (the default) keeps the system colours.
  virtual CBrush* CtlColor(CDC* pDC);

private:
  void OnChar(unsigned char c);
  void OnKeyDown(UINT vk);
  void Paint(CDC& dc);
  void SetText(const CString& text, bool notify);
  int PrevPos(int pos) const;
  int NextPos(int pos) const;
  void DeleteSelection();
  void CaretChanged();
  void ScrollToCaret();
  int ShownWidth(int from, int to) const;

  CString m_text;
  int m_anchor = 0;
  int m_caret = 0;
  int m_scrollStart = 0;
  int m_limit = 30000;
  char m_passwordChar = 0;
  bool m_pendingLead = false;
  unsigned char m_lead = 0;
  CFont* m_font = nullptr;
};
