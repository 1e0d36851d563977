// The real dialogs behind the data centre: login, change of password and
// the user manager run through the installed provider, on the UI thread
// also when a worker thread asks, and the confirmed changes reach
// "UserInfo.bin".
#include "userdlg/UserDialogProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"
#include "widgets/DlgTestSupport.h"
#include "os/ScopedTimeZone.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "userdlg/GroupPropDlg.h"
#include "userdlg/LoginTimeDlg.h"
#include "userdlg/LoginDlg.h"
#include "userdlg/LoginDlgLogic.h"
#include "userdlg/UserDlgRules.h"
#include "userdlg/UserDlgTestSupport.h"
#include "rtdb/UserInfo.h"
#include "userdlg/UserManagerDlg.h"
#include "userdlg/UserPropDlg.h"
#include "storage/ContainerTestSupport.h"

namespace {

// Runs the dialogs through a real data centre whose tables hold the two test users and whose files
// go to a program directory of the test's own. A test starts an action on the centre, the provider
// opens the dialog, and the init hook operates it. Saved results are checked by loading the file
// into a second centre.
class UserDialogProviderTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    CUserTables* tables = nullptr;
    centre.GetUserTables(tables);
    // Used only to build the tables, which are then copied into the centre through the pointer it
    // hands out.
    userdlgtest::FakeSession filled;
    userdlgtest::FillTwoUsers(filled);
    *tables = filled.tables;
    // Noon lies inside the 08:00 to 17:59 of "day", so the hour refuses neither user.
    provider.SetClock([] { return CTime(2026, 3, 4, 12, 0, 0); });
    provider.Install(centre);
  }
  // The centre's tables in memory, as opposed to those a second centre reads from the file.
  CUserTables& Tables() {
    CUserTables* tables = nullptr;
    centre.GetUserTables(tables);
    return *tables;
  }
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // Clicks the on-screen keys of the login and password dialogs; only digits and capital letters
  // have a key id here.
  static void Keys(CDialog& d, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
      Press(d, *p >= '0' && *p <= '9' ? logindlg::kFirstDigitKey + (*p - '0') : logindlg::kFirstLetterKey + (*p - 'A'));
    }
  }
  // Sends characters straight to one edit, so small letters work too and the focus does not
  // matter. The cast keeps bytes above 0x7F from being sign-extended into wrong character codes.
  static void Type(CDialog& d, int id, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
      ::SendMessage(d.GetDlgItemHwnd(id), WM_CHAR, static_cast<unsigned char>(*p), 1);
    }
  }
  // Searches the raw bytes, case-sensitively. "isit", for instance, would find both "Visit" and
  // "visit", so one search covers both spellings.
  bool FileHolds(const std::string& text) const {
    const auto bytes = programDir.Read("UserInfo.bin");
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
  }

  ScopedTimeZone tz{kTzShanghai};
  container_test::ScopedProgramDirectory programDir;
  CCenterData centre;
  // Declared after the centre and so destroyed before it: a provider takes itself out of its
  // centre when it goes, and the centre must still exist then.
  CUserDialogProvider provider;
};

TEST_F(UserDialogProviderTest, TheCentresLoginShowsTheLoginDialog) {
  provider.SetInitHook([](CDialog& d) {
    // The one hook serves whichever dialog the provider opens, so the type is checked before any
    // control is used.
    EXPECT_NE(dynamic_cast<CLoginDlg*>(&d), nullptr);
    Keys(d, "SECRET");
    Press(d, IDOK);
  });
  EXPECT_TRUE(centre.Login());
  EXPECT_STREQ(centre.GetCurrentUserName().c_str(), "root");
  // root is only in "admin", whose id is 0, hence the mask 1 << 0 = 1.
  EXPECT_EQ(centre.GetCurrentGroupMask(), 1u);
  EXPECT_EQ(centre.GetLoginAccepted(), 1);
}

TEST_F(UserDialogProviderTest, ALoginFromAWorkerThreadRunsTheDialogOnTheUiThread) {
  const DWORD ui = GetCurrentThreadId();
  DWORD shownOn = 0;
  provider.SetInitHook([&](CDialog& d) {
    shownOn = GetCurrentThreadId();
    Press(d, IDCANCEL);
  });
  // Not signalled at first and manual-reset, so it stays set even if the worker finishes before
  // the wait begins.
  CEvent done(FALSE, TRUE);
  std::atomic<int> result{-1};
  std::thread worker([&] {
    result = centre.Login() ? 1 : 0;
    done.SetEvent();
  });
  // The worker's Login waits for a dialog that must run on this thread. A plain wait or join here
  // would block both threads, so the wait keeps pumping messages, for at most ten seconds.
  EXPECT_EQ(WaitWithPump(done, 10000), WAIT_OBJECT_0);
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(shownOn, ui);
  EXPECT_TRUE(centre.GetCurrentUserName().IsEmpty());
}

TEST_F(UserDialogProviderTest, AUserAddedInTheManagerReachesTheUserFileWithoutAClearPassword) {
  // Sets the current user directly, with group mask 1 for "admin", so no login dialog is needed
  // first.
  centre.SetLoginState(CString("root"), 1);
  int managers = 0;
  // Called for the manager and again for the user dialog it opens. The second call happens inside
  // the press of the Add button, which returns only when the user dialog has closed; only then
  // does the manager get its OK.
  provider.SetInitHook([&](CDialog& d) {
    if (dynamic_cast<CUserManagerDlg*>(&d) != nullptr) {
      ++managers;
      Press(d, userdlg::kAddButton);
      Press(d, IDOK);  // "退出"
      return;
    }
    ASSERT_NE(dynamic_cast<CUserPropDlg*>(&d), nullptr);
    Type(d, userdlg::kNameEdit, "guest");
    Type(d, userdlg::kPasswordEdit, "Visit");
    // Differs from the password in case only, and is still accepted as its confirmation.
    Type(d, userdlg::kConfirmEdit, "visit");
    Press(d, IDOK);
  });
  centre.OpenUserManager();
  EXPECT_EQ(managers, 1);

  // A fresh centre knows only what is in the file, so these checks prove that the new user was
  // saved and not merely kept in memory.
  CCenterData next;
  ASSERT_EQ(next.LoadUsers(), 1);
  CUserTables* tables = nullptr;
  next.GetUserTables(tables);
  ASSERT_EQ(tables->users.size(), 3u);
  EXPECT_STREQ(tables->users[2].m_strName.c_str(), "guest");
  EXPECT_TRUE(tables->users[2].MatchesPassword("VISIT"));
  EXPECT_TRUE(tables->users[0].MatchesPassword("secret"));
  // No password is in the file as typed or downloaded.
  EXPECT_FALSE(FileHolds("isit"));
  EXPECT_FALSE(FileHolds("Secret"));
}

TEST_F(UserDialogProviderTest, GroupMembersAndSpecialDatesConfirmedInTheManagerReachTheUserFile) {
  centre.SetLoginState(CString("root"), 1);
  // Records the order in which the three nested dialogs open.
  std::vector<std::string> order;
  provider.SetInitHook([&](CDialog& d) {
    if (dynamic_cast<CUserManagerDlg*>(&d) != nullptr) {
      order.push_back("manager");
      CListBox* groups = dynamic_cast<CListBox*>(d.GetDlgItem(userdlg::kGroupsList));
      ::SetFocus(groups->GetSafeHwnd());
      // Selecting by code sends no notification, so the double-click message that opens the group
      // is sent by hand after it.
      groups->SetCurSel(1);  // "day"
      ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(userdlg::kGroupsList, LBN_DBLCLK), 0);
      Press(d, IDOK);
    } else if (auto* group = dynamic_cast<CGroupPropDlg*>(&d)) {
      order.push_back("group");
      // The manager creates the group dialog itself, so this hook is the first chance to prepare
      // the login-time dialog that it will open in turn.
      group->SetChildInitHook([&](CDialog& t) {
        order.push_back("times");
        t.SetDlgItemText(userdlg::kDatePicker, "2026-05-01");
        Press(t, userdlg::kAddDateButton);
        Press(t, IDOK);
      });
      CListBox* users = dynamic_cast<CListBox*>(d.GetDlgItem(userdlg::kTickList));
      RECT row;
      users->GetItemRect(0, &row);
      ::SendMessage(users->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(5, row.top + 3));  // root joins
      Press(d, userdlg::kLoginTimeButton);
      Press(d, IDOK);
    }
  });
  centre.OpenUserManager();
  EXPECT_EQ(order, (std::vector<std::string>{"manager", "group", "times"}));

  CCenterData next;
  ASSERT_EQ(next.LoadUsers(), 1);
  CUserTables* tables = nullptr;
  next.GetUserTables(tables);
  // "day" has the id 1 and so the bit 2: root's mask goes from 1 to 1 | 2 = 3, while op keeps its
  // 2.
  EXPECT_EQ(tables->users[0].m_nGroupMask, 3u);
  EXPECT_EQ(tables->users[1].m_nGroupMask, 2u);
  const std::int32_t day = static_cast<std::int32_t>(CTime(2026, 5, 1, 0, 0, 0).GetTime());
  // The date was added from "day", yet every group must carry it, each with all 24 hours allowed.
  for (const CUserGroupInfo& g : tables->groups) {
    EXPECT_EQ(g.m_arrDates, std::vector<std::int32_t>{day}) << g.m_strName.c_str();
    ASSERT_EQ(g.m_arrDateMasks.GetSize(), 1);
    EXPECT_STREQ(g.m_arrDateMasks[0].c_str(), "111111111111111111111111");
  }
  // The weekly mask of "day" came back unchanged through the grid.
  EXPECT_EQ(tables->groups[1].m_strWeekMask, Tables().groups[1].m_strWeekMask);
  // 24 hours times 7 days. The length also rules out that the comparison above passed on two empty
  // masks.
  EXPECT_EQ(tables->groups[1].m_strWeekMask.GetLength(), 168);
}

TEST_F(UserDialogProviderTest, TheCentresChangeOfPasswordShowsTheDialogAndSaves) {
  centre.SetLoginState(CString("op"), 2);
  provider.SetInitHook([](CDialog& d) {
    EXPECT_NE(dynamic_cast<CChangePasswordDlg*>(&d), nullptr);
    Keys(d, "ABC");
    ::SetFocus(d.GetDlgItemHwnd(logindlg::kNewPasswordEdit));
    Keys(d, "N1");
    ::SetFocus(d.GetDlgItemHwnd(logindlg::kConfirmEdit));
    Keys(d, "N1");
    Press(d, IDOK);
  });
  centre.ChangePassword();
  // First the centre's own tables, then the file through a second centre: the change must reach
  // both.
  EXPECT_TRUE(Tables().users[1].MatchesPassword("n1"));
  CCenterData next;
  ASSERT_EQ(next.LoadUsers(), 1);
  CUserTables* tables = nullptr;
  next.GetUserTables(tables);
  EXPECT_TRUE(tables->users[1].MatchesPassword("N1"));
}

// The second provider replaces the fixture's one. When it goes, the centre is left without dialogs
// and the fixture's provider does not step back in.
TEST_F(UserDialogProviderTest, AProviderThatGoesTakesItselfOutOfTheCentre) {
  // Declared outside the block because it is read after the provider, whose hook counts in it, is
  // gone.
  int shown = 0;
  {
    CUserDialogProvider other;
    other.SetInitHook([&](CDialog& d) {
      ++shown;
      Press(d, IDCANCEL);
    });
    other.Install(centre);
    EXPECT_FALSE(centre.Login());
  }
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(centre.Login());  // no dialogs any more: nothing shown
  EXPECT_EQ(shown, 1);
}

}  // namespace
