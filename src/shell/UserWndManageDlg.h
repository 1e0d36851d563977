// The user-window manager: the operator ticks the user windows that shall
// be open. It lists every window of the window table, ticked when open, and
// on OK asks the main frame to open the newly ticked windows and close the
// unticked open ones (posted requests, carried out after it has closed).
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "shell/BaseDialog.h"

class CTickListBox;

// What the manager needs of the main frame.
class IUserWndManageHost {
public:
  virtual ~IUserWndManageHost() = default;
  // Per row of the window table in table order: name, 1 when open, id.
  virtual void GetWindowList(CStringArray& names, std::vector<std::int32_t>& openFlags,
                             std::vector<std::int32_t>& ids) = 0;
  // Posts a main-window request (open 0x8001, close 0x8005).
  virtual void PostRequest(UINT message, WPARAM wParam) = 0;
};

class CUserWndManageDlg : public CBaseDialog {
public:
  static constexpr int kTemplateId = 1063;
  static constexpr int kTickList = 1054;

  explicit CUserWndManageDlg(IUserWndManageHost& host, HWND parent = nullptr);
  ~CUserWndManageDlg() override;

  std::vector<std::int32_t> m_arrWindowIds;
  std::vector<std::int32_t> m_arrOpenFlags;
  CStringArray m_arrWindowNames;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  IUserWndManageHost& m_host;
  CTickListBox* m_pTickList = nullptr;
};

DlgTemplate UserWndManageDlgTemplate();
