// The pop-up input dialogs of the run: a choice between two buttons, the
// numeric keypad and the soft keyboard (upper and lower case, symbols and
// pinyin). The caller sets one up, runs it modally and reads its result
// fields. While one is up it is registered with the user-window view it
// was opened for, so that the view can close it when the window changes.
#pragma once

#include <cstdint>
#include <functional>

#include "os/CString.h"
#include "shell/InputDlgModels.h"
#include "widgets/DlgBase.h"

class CDrawView;

// Where a dialog registers while it is up: by default the user-window
// view's list of open pop-ups (C0VwDraw::AddPopup); tests hand the dialogs
// their own.
class IPopupRegistry {
public:
  virtual ~IPopupRegistry() = default;
  virtual void AddPopup(CDrawView* view, CDialog* popup) = 0;
  virtual void RemovePopup(CDrawView* view, CDialog* popup) = 0;
};

// Test seam: runs inside each of the three dialogs right after its
// initialisation (the window is up, its modal loop not yet running).
void SetInputDlgInitHook(std::function<void(CDialog&)> hook);

// The common part: the owner view and its registration, the carried data
// id and caller flag.
class CInputPopupDlg : public CDialog {
public:
  explicit CInputPopupDlg(DlgTemplate tpl, HWND parent);
  ~CInputPopupDlg() override;
  // Unregisters from the owner view, then destroys the window.
  BOOL DestroyWindow() override;
  // Where the dialog registers (not owned; null: the owner view's list).
  // Set before Setup.
  void SetPopupRegistry(IPopupRegistry* registry) { m_pRegistry = registry; }

  CDrawView* m_pOwner = nullptr;
  std::int32_t m_nDataId = 0;
  std::int32_t m_nCallerFlag = 0;
  CString m_strTitle;

protected:
  void Register(CDrawView* owner, std::int32_t dataId, std::int32_t flag, const CString& title);

private:
  IPopupRegistry& Registry() const;

  IPopupRegistry* m_pRegistry = nullptr;
};

class CChoiceDlg : public CInputPopupDlg {
public:
  explicit CChoiceDlg(HWND parent = nullptr);
  void Setup(CDrawView* owner, std::int32_t dataId, std::int32_t flag, const CString& title, const CString& first,
             const CString& second, std::int32_t, std::int32_t);

  CString m_strFirst;
  CString m_strSecond;
  // Set by the two buttons only; Escape leaves both at 0, so a caller that
  // reads them after a cancel writes nothing.
  std::int32_t m_nChoice = 0;
  std::int32_t m_bClosedByButton = 0;

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

// The keypad and the keyboard: an edit field 1000 that starts with
// m_strText and is read back on OK.
class CEditInputDlg : public CInputPopupDlg {
public:
  using CInputPopupDlg::CInputPopupDlg;

  std::int32_t m_bClosed = 0;
  CString m_strText;

protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  // Reads the edit field, marks the dialog closed.
  void TakeText();
};

class CNumKeypadDlg : public CEditInputDlg {
public:
  explicit CNumKeypadDlg(HWND parent = nullptr);
  void Setup(CDrawView* owner, std::int32_t dataId, std::int32_t flag, float value, const CString& title,
             std::int32_t, std::int32_t, float limitA, float limitB);
  // Starts with a text of the caller's (the dialog fields) and no limits.
  void SetupText(const CString& text);

  CNumKeypadModel m_model;

protected:
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

class CKeyboardDlg : public CEditInputDlg {
public:
  explicit CKeyboardDlg(HWND parent = nullptr, bool masked = false);
  void Setup(CDrawView* owner, std::int32_t dataId, std::int32_t flag, const CString& text, const CString& title,
             std::int32_t, std::int32_t);

  CKeyboardModel m_model;
  CString m_strResult;

protected:
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

// The dialog templates (dialog units).
DlgTemplate ChoiceDlgTemplate();
DlgTemplate NumKeypadDlgTemplate();
DlgTemplate KeyboardDlgTemplate(bool masked);
