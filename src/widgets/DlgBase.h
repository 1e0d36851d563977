// The dialog: a top-level window built from a dialog-unit template, with its
// controls made from the template items, run modally (DoModal) or modeless
// (Create). The dialog keyboard (Tab and Shift+Tab move the focus along the
// WS_TABSTOP controls, Enter presses the focused push button or else the
// default button, Escape cancels) is handled by a message filter that the
// dialog installs on its thread while its window exists. Data exchange
// between members and controls goes through DoDataExchange and the DDX_
// functions; OnOK exchanges and ends the dialog with IDOK, OnCancel with
// IDCANCEL.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "widgets/DlgTemplate.h"
#include "os/Messages.h"
#include "ui/Window.h"

class CDataExchange;
class CDC;
class CFont;

class CDialog : public CWnd {
public:
  // Caption bar and frame drawn by the dialog itself (it has no non-client
  // area): the controls lie below the caption bar and inside the frame.
  static constexpr int kFrame = 3;
  static constexpr int kCaptionHeight = 20;

  explicit CDialog(DlgTemplate tpl, HWND parent = nullptr);
  ~CDialog() override;

  // Makes the window and its controls, runs OnInitDialog and the modal loop
  // and destroys the window again; the EndDialog result (-1 when the window
  // could not be made).
  virtual int DoModal();
  // Makes and shows the dialog modeless; FALSE on failure.
  BOOL CreateModeless();
  // Ends a modal run with the result; a modeless dialog is hidden.
  void EndDialog(int result);
  bool IsModal() const { return m_modal; }

  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  CWnd* GetDlgItem(int id) const;
  HWND GetDlgItemHwnd(int id) const { return ::GetDlgItem(GetSafeHwnd(), id); }
  CString GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const CString& text);
  int MessageBox(const CString& text, const CString& caption, UINT style);
  void GotoDlgCtrl(HWND control);
  // Moves the focus to the next (or previous) WS_TABSTOP control.
  void NextDlgCtrl(bool previous = false);
  int GetDefID() const;
  void SetDefID(int id) { m_defId = id; }
  const DlgBaseUnits& GetBaseUnits() const { return m_units; }
  CFont* GetDialogFont() const { return m_font.get(); }
  // The pixel rectangle of a template rectangle in the dialog's client
  // coordinates (caption and frame included).
  RECT MapDialogRect(int x, int y, int cx, int cy) const;
  const DlgTemplate& GetTemplate() const { return m_template; }

  // Test seam: runs right after OnInitDialog, the window and controls made.
  void SetInitHook(std::function<void(CDialog&)> hook) { m_initHook = std::move(hook); }
  // The dialog keyboard for one message; TRUE when the dialog took it.
  BOOL IsDialogMessage(MSG* msg);
  // Sees each message the thread takes while the dialog's window exists,
  // before it is dispatched; TRUE consumes it. The default is the dialog
  // keyboard; a dialog may take other messages first (a press on a field
  // that opens a pop-up instead).
  virtual BOOL PreTranslateMessage(MSG* msg) { return IsDialogMessage(msg); }

protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* dx);
  // WM_COMMAND other than IDOK / IDCANCEL; TRUE when handled.
  virtual BOOL OnCommand(WORD id, WORD code, HWND control);
  // Makes the control of a template item; a dialog may make its own (the
  // object stays owned by the dialog). The default makes the classic
  // control of the item's kind.
  virtual std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item);
  // Draws the dialog's background, frame and caption.
  virtual void PaintDialog(CDC& dc);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  class KeyFilter;
  BOOL MakeWindow();
  void MakeControls();
  void Finish();
  std::vector<HWND> TabStops() const;
  HWND DefaultButton() const;
  // The caption bar in client coordinates; false for a dialog without one.
  bool CaptionBar(RECT* bar) const;

  DlgTemplate m_template;
  HWND m_parent;
  DlgBaseUnits m_units;
  std::unique_ptr<CFont> m_font;
  std::vector<std::unique_ptr<CWnd>> m_controls;
  std::unique_ptr<KeyFilter> m_filter;
  std::function<void(CDialog&)> m_initHook;
  HWND m_lastFocus = nullptr;
  int m_defId = 0;
  int m_result = 0;
  bool m_modal = false;
  bool m_ended = false;
};

// Direction and state of one data exchange.
class CDataExchange {
public:
  CDataExchange(CDialog* dialog, bool save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
  void Fail() { m_bFailed = true; }
  bool Failed() const { return m_bFailed; }

  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;

private:
  bool m_bFailed = false;
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
// A whole number; a text that is not one, or one outside the int range,
// fails the exchange (and keeps the value).
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// The radio group that starts with the button `firstId`: the radio buttons
// that follow it up to the next control that is not one or starts a group.
// The index of the checked one (-1 when none is); loading checks the one of
// the index and clears the others.
void DDX_Radio(CDataExchange* dx, int firstId, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
