// The user manager driven by messages: its lists and buttons, add, copy,
// delete, and the user and group properties it opens.
#include "userdlg/UserManagerDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"
#include "widgets/DlgTestSupport.h"
#include "os/Encoding.h"
#include "widgets/PopupInput.h"
#include "os/ScopedTimeZone.h"
#include "userdlg/GroupPropDlg.h"
#include "userdlg/UserDlgRules.h"
#include "userdlg/UserDlgTestSupport.h"
#include "userdlg/UserPropDlg.h"

using namespace userdlg;

namespace {

class UserManagerDlgTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    userdlgtest::FillTwoUsers(session);
  }
  // The keyboard hook is global and its lambda refers to locals of the test that set it, so it is
  // cleared before the next test.
  void TearDown() override {
    SetPopupInputInitHook(nullptr);
    UiFixture::TearDown();
  }
  // The click is sent, not posted. A press that opens a modal dialog or a message box returns only
  // once that has closed, so a test can check the outcome on the next line.
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // Sends one WM_CHAR per byte, so the text passes through the edit's own input handling. The cast
  // keeps bytes above 127 from turning into negative character codes.
  static void Type(CDialog& d, int id, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
      ::SendMessage(d.GetDlgItemHwnd(id), WM_CHAR, static_cast<unsigned char>(*p), 1);
    }
  }
  // The id must belong to a list box of this dialog, since the result of the cast is dereferenced
  // directly.
  static CListBox& List(CDialog& d, int id) { return *dynamic_cast<CListBox*>(d.GetDlgItem(id)); }
  static void Select(CDialog& d, int id, int row) { List(d, id).SetCurSel(row); }
  static bool Enabled(CDialog& d, int id) { return IsWindowEnabled(d.GetDlgItemHwnd(id)) != 0; }
  // Gives the texts of the message boxes recorded so far, in the order in which they came up.
  std::vector<CString> BoxTexts() const {
    std::vector<CString> out;
    for (const auto& r : GetHeadlessMessageBoxes().GetRecords()) out.push_back(r.text);
    return out;
  }
  // Runs the manager: `drive` inside it, `child` inside every property
  // dialog it opens (each call gets the next dialog).
  void Run(const std::function<void(CUserManagerDlg&)>& drive, const std::function<void(CDialog&)>& child = nullptr) {
    CUserManagerDlg dlg(session);
    // With a fixed clock, whatever the dialog derives from the time is the same in each run.
    dlg.SetClock([] { return CTime(2026, 3, 4, 10, 0, 0); });
    if (child) dlg.SetChildInitHook(child);
    // The hook runs on the live dialog, so drive can press its buttons. Property dialogs opened
    // that way run nested inside drive, and EndDialog then lets DoModal below return without user
    // input.
    dlg.SetInitHook([&](CDialog&) {
      drive(dlg);
      dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
  }

  // CTime is built from local time, so the clock in Run names the same instant on every machine
  // only while the zone is fixed.
  ScopedTimeZone tz{kTzShanghai};
  userdlgtest::FakeSession session;
};

// Follows the buttons through three states: users list without a selection, users list with one,
// and groups list. The group lines are checked against a table that has a gap in it.
TEST_F(UserManagerDlgTest, ListsUsersAndNamedGroupsAndTheFocusSwitchesTheButtons) {
  session.tables.groups.insert(session.tables.groups.begin() + 1, userdlgtest::Group(-1, ""));  // unused slot 1
  // The insertion moved "day" from slot 1 to slot 2, and its id has to follow the slot.
  session.tables.groups[2].m_nId = 2;
  Run([&](CUserManagerDlg& d) {
    CListBox& users = List(d, kUsersList);
    CListBox& groups = List(d, kGroupsList);
    ASSERT_EQ(users.GetCount(), 2);
    EXPECT_STREQ(users.GetText(1).c_str(), "op\tOperator");
    // Three slots give two lines, because the unused one is skipped. From here on a line number is
    // no longer a slot number.
    ASSERT_EQ(groups.GetCount(), 2);
    EXPECT_STREQ(groups.GetText(1).c_str(), "day\t");
    EXPECT_EQ(users.GetItemHeight(), kRowHeight);
    EXPECT_TRUE(d.IsUsersActive());
    EXPECT_EQ(d.GetDlgItemText(kAddButton), GbkFromUtf8("新增用户"));
    EXPECT_TRUE(Enabled(d, kAddButton));
    EXPECT_TRUE(Enabled(d, kPropertiesButton));
    EXPECT_FALSE(Enabled(d, kDeleteButton));  // no user selected
    // Selecting from code sends no LBN_SELCHANGE, so the notification that a click would cause is
    // sent by hand before Delete is checked.
    Select(d, kUsersList, 1);
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kUsersList, LBN_SELCHANGE), 0);
    EXPECT_TRUE(Enabled(d, kDeleteButton));

    ::SetFocus(groups.GetSafeHwnd());
    EXPECT_FALSE(d.IsUsersActive());
    EXPECT_EQ(d.GetDlgItemText(kAddButton), GbkFromUtf8("新增用户组"));
    EXPECT_EQ(d.GetDlgItemText(kDeleteButton), GbkFromUtf8("删除用户组"));
    for (int id : {kAddButton, kCopyButton, kPropertiesButton, kDeleteButton}) EXPECT_FALSE(Enabled(d, id)) << id;
    ::SetFocus(users.GetSafeHwnd());
    // The focus change alone switches the buttons back; no command is sent to the dialog here.
    EXPECT_TRUE(d.IsUsersActive());
    EXPECT_TRUE(Enabled(d, kCopyButton));
  });
}

// Add is pressed twice, and the child hook fills in a different name each time. The first name
// clashes with "op", the second is new.
TEST_F(UserManagerDlgTest, AddRefusesANameThatDiffersOnlyInCaseAndAddsANewOneWithItsPassword) {
  int opened = 0;
  int maskedKeyboards = 0;
  SetPopupInputInitHook([&](CDialog& k) {
    // The keyboard of a password edit shows its text masked.
    if (::SendMessage(k.GetDlgItemHwnd(popupinput::kEdit), EM_GETPASSWORDCHAR, 0, 0) != 0) ++maskedKeyboards;
    // The key ids follow the alphabet from kKeyA, so 'P' is kKeyA + 15 and 'W' is kKeyA + 22.
    for (const char c : {'P', 'W'}) ::SendMessage(k.GetDlgItemHwnd(popupinput::kKeyA + (c - 'A')), BM_CLICK, 0, 0);
    ::SendMessage(k.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
  });
  Run(
      [&](CUserManagerDlg& d) {
        // By the time this returns, the property dialog has been filled in, confirmed and closed,
        // and the refusal has been shown. The dialog is not opened again after a refusal, so the
        // next name needs another press.
        Press(d, kAddButton);  // "OP": refused
        EXPECT_EQ(session.tables.users.size(), 2u);
        Press(d, kAddButton);  // "guest"
        CListBox& users = List(d, kUsersList);
        ASSERT_EQ(users.GetCount(), 3);
        EXPECT_STREQ(users.GetText(2).c_str(), "guest\tvisitor");
        // The added user becomes the selected row.
        EXPECT_EQ(users.GetCurSel(), 2);
      },
      [&](CDialog& p) {
        ++opened;
        EXPECT_TRUE(IsWindowEnabled(p.GetDlgItemHwnd(kNameEdit)));
        EXPECT_TRUE(p.GetDlgItemText(kNameEdit).IsEmpty());
        // The blanks around "guest" are there to be trimmed: the list and the stored record both
        // show the bare name.
        Type(p, kNameEdit, opened == 1 ? "OP" : "  guest ");
        Type(p, kDescriptionEdit, "visitor");
        // The password through the pop-up keyboard, the confirmation typed.
        ::SendMessage(p.GetDlgItemHwnd(kPasswordEdit), WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(2, 2));
        // The keyboard entered capitals, so this also shows that the confirmation is compared
        // without regard to case.
        Type(p, kConfirmEdit, "pw");
        Press(p, IDOK);
      });
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(maskedKeyboards, 2);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], GbkFromUtf8("已经有了这个用户!"));
  ASSERT_EQ(session.tables.users.size(), 3u);
  const CUserInfo& guest = session.tables.users[2];
  EXPECT_STREQ(guest.m_strName.c_str(), "guest");
  EXPECT_EQ(guest.m_nId, -1);
  EXPECT_TRUE(guest.MatchesPassword("pw"));
  EXPECT_FALSE(guest.HasClearTextPassword());
  // Two attempts, one save: the refused user did not cause one.
  EXPECT_EQ(session.saves, 1);
}

TEST_F(UserManagerDlgTest, CopyStartsWithoutNameAndPasswordKeepsTheGroupsAndRefusesADuplicate) {
  int opened = 0;
  std::vector<int> ticksSeen;
  Run(
      [&](CUserManagerDlg& d) {
        Select(d, kUsersList, 1);  // "op", group "day"
        Press(d, kCopyButton);
        Press(d, kCopyButton);
      },
      [&](CDialog& p) {
        ++opened;
        EXPECT_TRUE(p.GetDlgItemText(kNameEdit).IsEmpty());
        EXPECT_TRUE(p.GetDlgItemText(kPasswordEdit).IsEmpty());
        EXPECT_STREQ(p.GetDlgItemText(kDescriptionEdit).c_str(), "Operator");
        CListBox& groups = List(p, kTickList);
        // Overwritten at each opening, so the check after the run sees the ticks of the last
        // dialog.
        ticksSeen = {groups.GetSel(0), groups.GetSel(1)};
        // The first copy gets a free name. The second differs from "root" only in case and is
        // refused.
        Type(p, kNameEdit, opened == 1 ? "op2" : "ROOT");
        Press(p, IDOK);
      });
  EXPECT_EQ(ticksSeen, (std::vector<int>{0, 1}));
  ASSERT_EQ(session.tables.users.size(), 3u);
  EXPECT_STREQ(session.tables.users[2].m_strName.c_str(), "op2");
  // Bit 1 stands for "day", so the copy belongs to the same group as "op".
  EXPECT_EQ(session.tables.users[2].m_nGroupMask, 2u);
  EXPECT_TRUE(session.tables.users[2].MatchesPassword(""));
  // The whole records are needed here, as BoxTexts leaves out the caption and the style.
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GbkFromUtf8("已经有了同名的用户！"));
  EXPECT_EQ(boxes[0].caption, GbkFromUtf8("VEXO嵌入版组态环境"));
  // The style also carries the button bits, so the icon is masked out before it is compared.
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
}

// Three presses go through the three outcomes: a protected row, a declined question and a
// confirmed one. Each leaves one recorded box.
TEST_F(UserManagerDlgTest, DeleteNeverTakesTheFirstUserAndSelectsTheLineBeforeTheLast) {
  session.tables.users.push_back(userdlgtest::User("third", "x", 0));
  Run([&](CUserManagerDlg& d) {
    Select(d, kUsersList, 0);
    Press(d, kDeleteButton);
    EXPECT_EQ(List(d, kUsersList).GetCount(), 3);
    // The answer has to be queued before the press, because the box comes up and is answered while
    // the press is still running.
    GetHeadlessMessageBoxes().QueueAnswer(IDCANCEL);
    Select(d, kUsersList, 2);
    Press(d, kDeleteButton);
    EXPECT_EQ(List(d, kUsersList).GetCount(), 3);
    GetHeadlessMessageBoxes().QueueAnswer(IDOK);
    // No new selection is needed: the declined deletion left row 2 selected.
    Press(d, kDeleteButton);
    EXPECT_EQ(List(d, kUsersList).GetCount(), 2);
    // Row 2 was the last line, so the selection moves up to row 1 instead of pointing past the
    // end.
    EXPECT_EQ(List(d, kUsersList).GetCurSel(), 1);
  });
  ASSERT_EQ(session.tables.users.size(), 2u);
  EXPECT_STREQ(session.tables.users[1].m_strName.c_str(), "op");
  const std::vector<CString> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], GbkFromUtf8("用户\"root\"不能删除!"));
  EXPECT_EQ(texts[2], GbkFromUtf8("确实要删除用户\"third\"?"));
}

TEST_F(UserManagerDlgTest, UserPropertiesNeverShowThePasswordAndKeepItWhenNotTyped) {
  CString password;
  CString confirmation;
  bool nameEnabled = true;
  Run(
      [&](CUserManagerDlg& d) {
        Select(d, kUsersList, 1);
        Press(d, kPropertiesButton);
        // The line is rebuilt after OK, so the new description shows without reopening the
        // manager.
        EXPECT_STREQ(List(d, kUsersList).GetText(1).c_str(), "op\tnight shift");
      },
      [&](CDialog& p) {
        // The fields are copied out here, because the property dialog no longer exists once Run
        // has returned.
        password = p.GetDlgItemText(kPasswordEdit);
        confirmation = p.GetDlgItemText(kConfirmEdit);
        nameEnabled = IsWindowEnabled(p.GetDlgItemHwnd(kNameEdit)) != 0;
        p.SetDlgItemText(kDescriptionEdit, "night shift");
        Press(p, IDOK);
      });
  EXPECT_TRUE(password.IsEmpty());
  EXPECT_TRUE(confirmation.IsEmpty());
  // The name can be typed when a user is added but is locked for an existing one.
  EXPECT_FALSE(nameEnabled);
  const CUserInfo& op = session.tables.users[1];
  EXPECT_STREQ(op.m_strDescription.c_str(), "night shift");
  // OK was pressed with both password fields untouched, and the old password still matches.
  EXPECT_TRUE(op.MatchesPassword("ABC"));
  EXPECT_EQ(op.m_nGroupMask, 2u);
}

TEST_F(UserManagerDlgTest, AnUnconfirmedPasswordKeepsThePropertiesOpenAndCapitalsAreStoredLower) {
  int oks = 0;
  Run(
      [&](CUserManagerDlg& d) {
        Select(d, kUsersList, 1);
        Press(d, kPropertiesButton);
      },
      [&](CDialog& p) {
        Type(p, kPasswordEdit, "NEW");
        Type(p, kConfirmEdit, "NEX");
        Press(p, IDOK);
        // Reached after the refused OK and before the accepted one. A final count of 1 shows that
        // the hook ran for one dialog only, which stayed open instead of being closed and opened
        // again.
        ++oks;
        EXPECT_TRUE(IsWindow(p.GetSafeHwnd()));
        // Replaces the whole wrong confirmation. "new" matches the typed "NEW" because case is
        // ignored.
        p.SetDlgItemText(kConfirmEdit, "new");
        Press(p, IDOK);
      });
  EXPECT_EQ(oks, 1);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], GbkFromUtf8("用户密码没有被确认！"));
  const CUserInfo& op = session.tables.users[1];
  EXPECT_TRUE(op.MatchesPassword("new"));
  EXPECT_FALSE(op.MatchesPassword("abc"));
}

// Opens a group with real mouse messages, swaps its members and checks that the change reaches the
// bit of the slot, not that of the line.
TEST_F(UserManagerDlgTest, ADoubleClickOnAGroupEditsItsMembersAndTheLineOfTheRightSlot) {
  // Slot 1 unused: the second line stands for slot 2.
  session.tables.groups.insert(session.tables.groups.begin() + 1, userdlgtest::Group(-1, ""));
  session.tables.groups[2].m_nId = 2;
  // Bit 2 is 4, so "op" belongs to the group now in slot 2 and to no other.
  session.tables.users[1].m_nGroupMask = 4;  // "op" in slot 2
  std::vector<int> ticks;
  CString name;
  Run(
      [&](CUserManagerDlg& d) {
        ::SetFocus(List(d, kGroupsList).GetSafeHwnd());
        // Properties is disabled for groups, so the double click is the way in.
        EXPECT_FALSE(Enabled(d, kPropertiesButton));
        RECT row;
        // The row's own rectangle gives the height to click at, so the test does not depend on the
        // row height.
        List(d, kGroupsList).GetItemRect(1, &row);
        ::SendMessage(d.GetDlgItemHwnd(kGroupsList), WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(5, row.top + 3));
        ::SendMessage(d.GetDlgItemHwnd(kGroupsList), WM_LBUTTONUP, 0, dlgtest::At(5, row.top + 3));
        ::SendMessage(d.GetDlgItemHwnd(kGroupsList), WM_LBUTTONDBLCLK, MK_LBUTTON, dlgtest::At(5, row.top + 3));
        EXPECT_STREQ(List(d, kGroupsList).GetText(1).c_str(), "day\tshift");
      },
      [&](CDialog& g) {
        name = g.GetDlgItemText(kNameEdit);
        EXPECT_FALSE(IsWindowEnabled(g.GetDlgItemHwnd(kNameEdit)));
        CListBox& users = List(g, kTickList);
        // Read before the clicks below, so these are the members as the dialog first showed them:
        // "op" but not "root".
        ticks = {users.GetSel(0), users.GetSel(1)};
        RECT r0;
        users.GetItemRect(0, &r0);
        ::SendMessage(users.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(5, r0.top + 3));  // tick root
        RECT r1;
        users.GetItemRect(1, &r1);
        ::SendMessage(users.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(5, r1.top + 3));  // untick op
        g.SetDlgItemText(kDescriptionEdit, "shift");
        Press(g, IDOK);
      });
  EXPECT_STREQ(name.c_str(), "day");
  EXPECT_EQ(ticks, (std::vector<int>{0, 1}));
  // "root" keeps its old bit 1 and gains 4 for slot 2, making 5. Using the line number would have
  // set bit 1, which is 2.
  EXPECT_EQ(session.tables.users[0].m_nGroupMask, 1u | 4u);
  // Slot 2 was the only group of "op", so unticking it leaves no bits.
  EXPECT_EQ(session.tables.users[1].m_nGroupMask, 0u);
  EXPECT_STREQ(session.tables.groups[2].m_strDescription.c_str(), "shift");
}

// One child hook serves both property dialogs, as each has a description field to change before
// Cancel.
TEST_F(UserManagerDlgTest, CancelledPropertiesChangeNothing) {
  Run(
      [&](CUserManagerDlg& d) {
        Select(d, kUsersList, 0);
        Press(d, kPropertiesButton);
        ::SetFocus(List(d, kGroupsList).GetSafeHwnd());
        // The double-click notification goes straight to the dialog without any mouse message, so
        // the row it refers to is selected beforehand.
        Select(d, kGroupsList, 0);
        ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kGroupsList, LBN_DBLCLK), 0);
      },
      [&](CDialog& p) {
        p.SetDlgItemText(kDescriptionEdit, "changed");
        Press(p, IDCANCEL);
      });
  EXPECT_STREQ(session.tables.users[0].m_strDescription.c_str(), "Chief\r\nsecond line");
  EXPECT_TRUE(session.tables.groups[0].m_strDescription.IsEmpty());
}

}  // namespace
