// The message-box service. ShowMessageBox may be called from any thread; the
// box is always shown on the UI thread: from another thread the request is
// sent to the UI thread and the caller blocks until it is answered (the UI
// thread serves it inside its waits, like every sent message).
//
// A box is modal: while it is up, the top-level window of its owner is
// disabled (its input is dropped), and enabled again when it is answered.
//
// What shows the box is an installable backend. Without one, the headless
// backend answers: it records every box and returns the answers a test has
// queued, else the default button of the box's style.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/WinTypes.h"

// Buttons (low four bits of the style).
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
// Default button (first when the style names a button the box does not have).
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFBUTTON4 = 0x0300;
constexpr UINT MB_DEFMASK = 0x0F00;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

// Button ids a box returns.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
  CString text;
  CString caption;
  UINT style = MB_OK;
  HWND owner = nullptr;             // the owner window, or none
  DWORD requestingThreadId = 0;     // the thread that asked for the box
};

// Shows a box and returns the button pressed. Called on the UI thread only.
class IMessageBoxBackend {
public:
  virtual ~IMessageBoxBackend() = default;
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// Shows the box (see the header comment) and returns the button pressed:
// IDOK, IDCANCEL, IDYES, IDNO, ... 0 when it cannot be shown: a worker thread
// asked while the process has no UI thread, or the UI thread has ended. With
// no UI thread yet, a thread that is not a worker thread becomes the UI thread.
int ShowMessageBox(const CString& text, const CString& caption, UINT style, HWND owner = nullptr);

// The buttons of a style in their order on the box, and its default button.
std::vector<int> GetMessageBoxButtons(UINT style);
int GetDefaultButton(UINT style);

// While one lives on a thread, the dialogs in front of the main window are
// being ended there (a stop or a close answers each No and then Cancel): a
// box shown on that thread meanwhile is not shown but answered at once, the
// way those dialogs are, so that a dialog asking a question on its way out
// opens no new box and nobody at the panel is waited for. Scopes nest.
class CEndingDialogsScope {
public:
  CEndingDialogsScope();
  ~CEndingDialogsScope();
  CEndingDialogsScope(const CEndingDialogsScope&) = delete;
  CEndingDialogsScope& operator=(const CEndingDialogsScope&) = delete;
};
// The answer a box of the style takes under that scope: No when it has that
// button, else Cancel, else its default button.
int GetEndingDialogsAnswer(UINT style);

// A box's text as a line on standard error says it: in UTF-8, its line
// breaks as spaces, without a line end.
std::string MessageBoxTextLine(const CString& text);

// Installs the backend that shows boxes (not owned); nullptr restores the
// headless backend. Install while no box is shown.
void SetMessageBoxBackend(IMessageBoxBackend* backend);
IMessageBoxBackend& GetMessageBoxBackend();

// The headless backend: a record of every box and a queue of answers.
class CHeadlessMessageBoxes final : public IMessageBoxBackend {
public:
  struct Record {
    CString text;
    CString caption;
    UINT style = 0;
    HWND owner = nullptr;
    DWORD requestingThreadId = 0;
    DWORD shownOnThreadId = 0;
    bool ownerDisabled = false;  // the owner's top-level window was disabled while it was up
    int answer = 0;
  };

  CHeadlessMessageBoxes();
  ~CHeadlessMessageBoxes() override;

  int Show(const MessageBoxRequest& request) override;

  // The next box is answered with this button (answers are used in order).
  void QueueAnswer(int button);
  std::vector<Record> GetRecords() const;
  // Forgets the records and the queued answers.
  void Reset();

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The headless backend of the process, used when no other is installed.
CHeadlessMessageBoxes& GetHeadlessMessageBoxes();
