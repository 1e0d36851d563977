// CBaseDialog: the base of the shell's dialogs. It exchanges no data of its
// own and swallows WM_ACTIVATE, so that no activation processing (focus
// restore) reaches the dialog: a pop-up opened over a modal dialog keeps the
// focus where the pop-up put it.
#pragma once

#include "widgets/DlgBase.h"

class CBaseDialog : public CDialog {
public:
  explicit CBaseDialog(DlgTemplate tpl, HWND parent = nullptr) : CDialog(std::move(tpl), parent) {}
  ~CBaseDialog() override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
