// The group-properties dialog (dialog 1659, "用户组属性设置"): the group's
// name and description, its members as a tick list of every user, and the
// button "登录时间" that opens the login-time settings of the group. It
// works on a copy of the group; the caller applies the copy and the
// memberships after OK.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "widgets/DlgBase.h"
#include "rtdb/UserInfo.h"

class CTickListBox;
class CTime;
class IUserManagerSession;

class CGroupPropDlg : public CDialog {
public:
  // slot: the group's place in the table (its bit when the id is not set).
  CGroupPropDlg(IUserManagerSession& session, const CUserGroupInfo& group, int slot, bool nameEditable,
                HWND parent = nullptr);
  ~CGroupPropDlg() override;

  // After OK: the edited copy, and one flag per user of the table (in table
  // order): a member of the group.
  const CUserGroupInfo& GetGroup() const { return m_group; }
  const std::vector<bool>& GetMembers() const { return m_members; }
  int GetSlot() const { return m_slot; }

  // The clock of the login-time dialog (its first picked date).
  void SetClock(std::function<CTime()> clock) { m_clock = std::move(clock); }
  // Test seam: runs in the login-time dialog once it is initialised.
  void SetChildInitHook(std::function<void(CDialog&)> hook) { m_childHook = std::move(hook); }

  static DlgTemplate MakeTemplate();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  void OnLoginTimes();

  IUserManagerSession& m_session;
  CUserGroupInfo m_group;
  int m_slot;
  bool m_nameEditable;
  std::vector<bool> m_members;
  std::function<CTime()> m_clock;
  std::function<void(CDialog&)> m_childHook;
  CTickListBox* m_users = nullptr;  // owned by the dialog's controls
};
