// The one-line name entry of the set-point profile editor (dialog 436): the
// new name of a profile, typed or entered through the pop-up keyboard.
#pragma once

#include <memory>

#include "os/CString.h"
#include "widgets/DlgBase.h"

class IPopupInput;

class CPlanPointNameDlg : public CDialog {
public:
  static constexpr int kIdName = 1000;

  // The name is entered through the pop-up input (none: the widgets'
  // built-in keyboard).
  explicit CPlanPointNameDlg(HWND parent = nullptr, IPopupInput* input = nullptr);
  ~CPlanPointNameDlg() override;

  static DlgTemplate MakeTemplate();

  // Preset by the caller; on IDOK the entered name, blanks at both ends removed.
  CString Name;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  void OnNameClicked();

  IPopupInput& m_input;
};
