// The login-time settings (dialog 1699, "登录时间设置"): the hour-by-day
// grid of a group (weekdays and special dates), a date field and the
// buttons "添加指定日期" and "删除指定日期". On OK the grid goes back into
// the group copy (its dates and per-date masks; the weekly mask is kept by
// the dialog for the caller) and every group of the live table gets the
// same set of special dates.
#pragma once

#include <functional>
#include <memory>

#include "widgets/DlgBase.h"

class CGridCtrl;
class CTime;
class CUserGroupInfo;
class IUserManagerSession;

class CLoginTimeDlg : public CDialog {
public:
  // group: the copy being edited; its dates and per-date masks are written
  // on OK.
  CLoginTimeDlg(IUserManagerSession& session, CUserGroupInfo& group, HWND parent = nullptr);
  ~CLoginTimeDlg() override;

  // The first picked date (now by default).
  void SetClock(std::function<CTime()> clock) { m_clock = std::move(clock); }
  // After OK: the weekly mask (168 characters).
  const CString& GetWeekMask() const { return m_weekMask; }
  CGridCtrl* GetGrid() const { return m_grid; }

  static DlgTemplate MakeTemplate();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  // The title of the picked date, "%Y-%m-%d"; false when the field holds
  // no date.
  bool PickedDateTitle(CString& title) const;

  IUserManagerSession& m_session;
  CUserGroupInfo& m_group;
  CString m_weekMask;
  std::function<CTime()> m_clock;
  CGridCtrl* m_grid = nullptr;  // owned by the dialog's controls
};
