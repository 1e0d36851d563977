/*
 * Passes messages on to CDialog except WM_ACTIVATE, which it answers with 0 before the base class
 * sees it.
 */
#include "shell/BaseDialog.h"

CBaseDialog::~CBaseDialog() = default;

BOOL CBaseDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

void CBaseDialog::DoDataExchange(CDataExchange*) {}

LRESULT CBaseDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE) return 0;
  return CDialog::WindowProc(message, wParam, lParam);
}
