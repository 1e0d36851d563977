// The group-properties and login-time dialogs driven by messages: the grid
// filled from a group, the dates added and removed, the synchronisation of
// the dates over all groups and the weekly mask going back to the group.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"
#include "os/Encoding.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "userdlg/GroupPropDlg.h"
#include "userdlg/HourGrid.h"
#include "userdlg/LoginTimeDlg.h"
#include "userdlg/UserDlgRules.h"
#include "userdlg/UserDlgTestSupport.h"

using namespace userdlg;

namespace {

// A special date is stored as the 32-bit time of its local midnight, so the fixture's time zone
// must be set when this is called.
std::int32_t Midnight(int y, int m, int d) { return static_cast<std::int32_t>(CTime(y, m, d, 0, 0, 0).GetTime()); }

// Tests work on a copy of a group while the session holds the table. This keeps apart what a
// dialog writes into the copy from what it shares with every group.
class LoginTimeDlgTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    userdlgtest::FillTwoUsers(session);
  }
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // The reference cast throws std::bad_cast if the dialog is not the login-time dialog, so a wrong
  // dialog can't go unnoticed.
  static CGridCtrl& Grid(CDialog& d) { return *dynamic_cast<CLoginTimeDlg&>(d).GetGrid(); }
  static void PickAndPress(CDialog& d, const char* date, int button) {
    d.SetDlgItemText(kDatePicker, date);
    Press(d, button);
  }
  // Runs the login-time dialog on the group copy; `drive` inside it.
  int Run(CUserGroupInfo& group, const std::function<void(CLoginTimeDlg&)>& drive, CString* weekMask = nullptr) {
    CLoginTimeDlg dlg(session, group);
    dlg.SetClock([] { return CTime(2026, 3, 4, 10, 0, 0); });
    // The hook is given a plain CDialog, so drive gets dlg itself and can use its full type.
    dlg.SetInitHook([&](CDialog&) { drive(dlg); });
    const int result = dlg.DoModal();
    // The weekly mask is not written into the group; a caller has to fetch it from the dialog,
    // while dates and date masks come back in the group.
    if (weekMask != nullptr) *weekMask = dlg.GetWeekMask();
    return result;
  }

  ScopedTimeZone tz{kTzShanghai};
  userdlgtest::FakeSession session;
};

TEST_F(LoginTimeDlgTest, TheGridShowsTheGroupsMasksAndGivesThemBackUnchanged) {
  CUserGroupInfo group = session.tables.groups[1];  // "day": 08:00 to 17:59
  // Dates and date masks go in pairs by index, so each date added needs a mask added with it.
  group.m_arrDates = {Midnight(2026, 5, 1)};
  group.m_arrDateMasks.Add(CString("000000001111000000000000"));
  CString week;
  const int result = Run(
      group,
      [&](CLoginTimeDlg& d) {
        // The picker starts on the day of the clock that Run sets.
        EXPECT_STREQ(d.GetDlgItemText(kDatePicker).c_str(), "2026-03-04");
        // The grid takes the place of the placeholder control.
        RECT placed;
        ::GetWindowRect(Grid(d).GetSafeHwnd(), &placed);
        RECT dialog;
        ::GetWindowRect(d.GetSafeHwnd(), &dialog);
        // Both rectangles are in screen coordinates, so the dialog's left edge is subtracted
        // before comparing with the template position.
        const RECT expected = d.MapDialogRect(7, 7, 316, 164);
        EXPECT_EQ(placed.left - dialog.left, expected.left);
        EXPECT_EQ(placed.bottom - placed.top, expected.bottom - expected.top);
        EXPECT_EQ(d.GetDlgItemHwnd(kGrid), Grid(d).GetSafeHwnd());
        const CHourGridModel& m = Grid(d).Model();
        // Seven weekdays and one date; the dates follow from column 7 on.
        ASSERT_EQ(m.GetColumnCount(), 8);
        EXPECT_STREQ(m.GetColumnTitle(7).c_str(), "2026-05-01");
        // Cells are given as column, then hour. Wednesday 08:00 is 8 * 7 + 3 = 59 in the weekly
        // mask, the first allowed hour; 07:00 is 52 and forbidden.
        EXPECT_EQ(m.GetCell(3, 8), 1);
        EXPECT_EQ(m.GetCell(3, 7), 0);
        // The date's mask has its ones at 8 to 11, so 9 is allowed and 12 no longer.
        EXPECT_EQ(m.GetCell(7, 9), 1);
        EXPECT_EQ(m.GetCell(7, 12), 0);
        Press(d, IDOK);
      },
      &week);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(week, session.tables.groups[1].m_strWeekMask);
  EXPECT_EQ(group.m_arrDates, std::vector<std::int32_t>{Midnight(2026, 5, 1)});
  ASSERT_EQ(group.m_arrDateMasks.GetSize(), 1);
  EXPECT_STREQ(group.m_arrDateMasks[0].c_str(), "000000001111000000000000");
}

TEST_F(LoginTimeDlgTest, AWeeklyMaskOfAnotherLengthStillShowsTheDateColumns) {
  CUserGroupInfo group = session.tables.groups[0];  // "admin": no weekly mask
  group.m_arrDates = {Midnight(2026, 5, 1)};
  group.m_arrDateMasks.Add(CString(std::string(24, '0')));
  CString week;
  Run(
      group,
      [&](CLoginTimeDlg& d) {
        EXPECT_EQ(Grid(d).Model().GetColumnCount(), 8);
        Press(d, IDOK);
      },
      &week);
  // The empty weekly mask comes back written out as 168 ones, which allows the same hours.
  EXPECT_EQ(week, CString('1', 168));
  EXPECT_EQ(group.m_arrDates, std::vector<std::int32_t>{Midnight(2026, 5, 1)});
  EXPECT_STREQ(group.m_arrDateMasks[0].c_str(), std::string(24, '0').c_str());
}

TEST_F(LoginTimeDlgTest, AnEmptyDateMaskStaysUnrestrictedThroughTheGrid) {
  CUserGroupInfo group = session.tables.groups[1];
  group.m_arrDates = {Midnight(2026, 5, 1)};
  group.m_arrDateMasks.Add(CString());
  const CTime nine(2026, 5, 1, 9, 0, 0);
  ASSERT_TRUE(group.CanLoginNow(nine));
  Run(group, [&](CLoginTimeDlg& d) {
    // Midnight is outside the weekly hours of "day", so this 1 can only come from the empty date
    // mask being read as unrestricted.
    EXPECT_EQ(Grid(d).Model().GetCell(7, 0), 1);
    Press(d, IDOK);
  });
  // The empty mask returns as 24 ones: another spelling of the same permission, as the login check
  // before and after shows.
  EXPECT_STREQ(group.m_arrDateMasks[0].c_str(), "111111111111111111111111");
  EXPECT_TRUE(group.CanLoginNow(nine));
}

TEST_F(LoginTimeDlgTest, AddingADateOnceGivesEveryGroupThatDateAllAllowed) {
  CUserGroupInfo group = session.tables.groups[1];
  Run(group, [&](CLoginTimeDlg& d) {
    PickAndPress(d, "2026-03-04", kAddDateButton);
    PickAndPress(d, "2026-3-4", kAddDateButton);  // the same day: not again
    PickAndPress(d, "no date", kAddDateButton);
    // Three presses but one new column: the second text names the same day and the third is no
    // date.
    ASSERT_EQ(Grid(d).Model().GetColumnCount(), 8);
    // Forbid 05:00 on the new date with a click on its cell.
    CGridCtrl& grid = Grid(d);
    // Column 7 is the new date and row 5 is 05:00. The 2 extra pixels put the click inside the
    // cell, clear of its grid lines.
    const LPARAM at = dlgtest::At(grid.GetRowHeaderWidth() + 7 * grid.GetCellWidth() + 2,
                                  grid.GetHeaderHeight() + 5 * grid.GetRowHeight() + 2);
    ::SendMessage(grid.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    Press(d, IDOK);
  });
  const std::int32_t day = Midnight(2026, 3, 4);
  EXPECT_EQ(group.m_arrDates, std::vector<std::int32_t>{day});
  EXPECT_STREQ(group.m_arrDateMasks[0].c_str(), "111110111111111111111111");
  // The table receives the date with every hour allowed. The forbidden 05:00 stays in the edited
  // copy until that is applied to its slot.
  for (const CUserGroupInfo& g : session.tables.groups) {
    EXPECT_EQ(g.m_arrDates, std::vector<std::int32_t>{day}) << g.m_strName.c_str();
    EXPECT_STREQ(g.m_arrDateMasks[0].c_str(), "111111111111111111111111");
  }
}

TEST_F(LoginTimeDlgTest, RemovingTheLastDateRemovesItFromEveryGroup) {
  const std::int32_t day = Midnight(2026, 5, 1);
  // Must come before the copy is taken, or the copy would have no date to remove.
  session.SyncAllGroupDates({day});
  CUserGroupInfo group = session.tables.groups[1];
  Run(group, [&](CLoginTimeDlg& d) {
    PickAndPress(d, "2026-06-01", kRemoveDateButton);  // not shown: nothing
    EXPECT_EQ(Grid(d).Model().GetColumnCount(), 8);
    PickAndPress(d, "2026-05-01", kRemoveDateButton);
    EXPECT_EQ(Grid(d).Model().GetColumnCount(), 7);
    Press(d, IDOK);
  });
  EXPECT_TRUE(group.m_arrDates.empty());
  EXPECT_EQ(group.m_arrDateMasks.GetSize(), 0);
  for (const CUserGroupInfo& g : session.tables.groups) EXPECT_TRUE(g.m_arrDates.empty());
}

// Dates reach the other groups on OK, not on the Add button, so Cancel leaves nothing behind.
TEST_F(LoginTimeDlgTest, CancelLeavesTheGroupAndTheTableAlone) {
  CUserGroupInfo group = session.tables.groups[1];
  const int result = Run(group, [&](CLoginTimeDlg& d) {
    PickAndPress(d, "2026-03-04", kAddDateButton);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(group.m_arrDates.empty());
  for (const CUserGroupInfo& g : session.tables.groups) EXPECT_TRUE(g.m_arrDates.empty());
}

// The group dialog carries the login times: the weekly mask comes back into
// its copy on the login-time OK, and reaches the group only with its own OK;
// the dates are shared at once.
TEST_F(LoginTimeDlgTest, TheGroupDialogTakesTheWeeklyMaskOnlyWithItsOwnOk) {
  // Cancel goes first, while the table's weekly mask is still empty. The date it shares stays in
  // the table for the second pass, where adding it again changes nothing.
  for (const bool confirm : {false, true}) {
    CGroupPropDlg dlg(session, session.tables.groups[0], 0, false);
    dlg.SetClock([] { return CTime(2026, 3, 4, 10, 0, 0); });
    dlg.SetChildInitHook([&](CDialog& t) {
      CGridCtrl& grid = Grid(t);
      // Forbid Sunday 00:00 (cell 0, 0).
      ::SendMessage(grid.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                    dlgtest::At(grid.GetRowHeaderWidth() + 2, grid.GetHeaderHeight() + 2));
      PickAndPress(t, "2026-07-01", kAddDateButton);
      Press(t, IDOK);
    });
    dlg.SetInitHook([&](CDialog& g) {
      Press(g, kLoginTimeButton);
      Press(g, confirm ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), confirm ? IDOK : IDCANCEL);
    CString expected('1', 168);
    // Sunday 00:00 is cell 0 * 7 + 0 = 0; the empty mask of "admin" has become all ones around it.
    expected.SetAt(0, '0');
    // Holds after Cancel as well: the login-time OK has already changed the dialog's copy, though
    // not the table.
    EXPECT_EQ(dlg.GetGroup().m_strWeekMask, expected);
    for (const CUserGroupInfo& g : session.tables.groups) {
      EXPECT_EQ(g.m_arrDates, std::vector<std::int32_t>{Midnight(2026, 7, 1)});
    }
    if (confirm) {
      // The group dialog leaves the table's weekly mask alone even on OK; its caller applies the
      // group and the members.
      session.ApplyGroupProperties(0, dlg.GetGroup(), dlg.GetMembers());
      EXPECT_EQ(session.tables.groups[0].m_strWeekMask, expected);
      EXPECT_EQ(dlg.GetMembers(), (std::vector<bool>{true, false}));
    } else {
      // After Cancel the caller applies nothing, so the weekly mask in the table is still the
      // empty one.
      EXPECT_TRUE(session.tables.groups[0].m_strWeekMask.IsEmpty());
    }
  }
}

TEST_F(LoginTimeDlgTest, AnEditableGroupNameMustNotBeEmpty) {
  // The last argument makes the name editable; the group is a new one that is not in the session's
  // table.
  CGroupPropDlg dlg(session, userdlgtest::Group(5, ""), 5, true);
  bool stayed = false;
  dlg.SetInitHook([&](CDialog& g) {
    // Blanks alone count as an empty name, so OK must warn and leave the dialog open.
    g.SetDlgItemText(kNameEdit, "   ");
    Press(g, IDOK);
    stayed = IsWindow(g.GetSafeHwnd()) != 0;
    g.SetDlgItemText(kNameEdit, " night ");
    Press(g, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(stayed);
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  // Exactly one box: the first OK is refused, and the second passes with " night " trimmed to
  // "night".
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GbkFromUtf8("用户组名不能为空！"));
  EXPECT_STREQ(dlg.GetGroup().m_strName.c_str(), "night");
}

}  // namespace
