// The message box as a window of the dialog toolkit, and the backend that
// the program installs to show every box (MessageBox.h) that way.
//
// The box: its caption, the icon of its style on the left (none when the
// style names none), its text wrapped to at most kMaxTextWidth dialog
// units, and the buttons of its style in a row below, centred; the box is
// sized to what it holds and centred over its owner (on the screen without
// one). The default button of the style has the focus. Enter presses the
// focused button, Escape and a close answer Cancel when the box has it, OK
// when OK is its only button, and do nothing otherwise.
//
// The backend writes one line for every box to its log (the program's
// standard error), "vexo_runtime: message box: TEXT" or, with a caption,
// "vexo_runtime: message box \"CAPTION\": TEXT", in UTF-8 with the text's
// line breaks as blanks. When the screen takes the user's input the box is
// then shown and waited for; when it cannot (no display, or a driver that
// draws off screen), nobody could answer it: the box is answered at once
// with its default button, so that nothing waits for good.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "widgets/DlgBase.h"
#include "os/MessageBox.h"

class CMessageBoxDlg : public CDialog {
public:
  // The id of the text.
  static constexpr int kTextId = 0xFFFF;
  static constexpr int kMaxTextWidth = 280;  // dialog units
  // The icon's square, pixels.
  static constexpr int kIconSize = 32;

  explicit CMessageBoxDlg(const MessageBoxRequest& request);

  // The label of a button id on a box, in GBK ("确定", "取消", "是", ...).
  static CString ButtonLabel(int id);
  // What Escape and a close answer on a box of that style; 0 for nothing.
  static int EscapeAnswer(UINT style);
  // Where the icon lies in the box's client area; false for a style
  // without one.
  bool IconRect(RECT* rect) const;

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnOK() override;
  void OnCancel() override;
  void PaintDialog(CDC& dc) override;

private:
  static DlgTemplate MakeTemplate(const MessageBoxRequest& request);
  bool IsButton(int id) const;
  void Layout();

  CString m_text;
  UINT m_style;
  RECT m_icon{0, 0, 0, 0};
};

// The line the backend writes for a box (UTF-8, with its line end).
std::string MessageBoxLogLine(const MessageBoxRequest& request);

// Shows each box as a dialog window and waits for its answer; without input
// (interactive false) a box is only written to the log and takes its default
// button. A box whose window cannot be made takes No, else Cancel, else its
// default button (GetEndingDialogsAnswer).
class CDialogMessageBoxes final : public IMessageBoxBackend {
public:
  // `log` (not owned; null: no lines) receives the line of every box.
  CDialogMessageBoxes(bool interactive, std::FILE* log);

  int Show(const MessageBoxRequest& request) override;
  bool IsInteractive() const { return m_interactive; }
  // Test seam: runs on each box once its window is made.
  void SetInitHook(std::function<void(CDialog&)> hook) { m_initHook = std::move(hook); }

private:
  bool m_interactive;
  std::FILE* m_log;
  std::function<void(CDialog&)> m_initHook;
};
