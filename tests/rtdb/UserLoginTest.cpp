// Login times, rights, login, logout, change of password, the user manager
// and the periodic login-time check, through fake dialogs and a fake message
// box service.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/UserDialogs.h"
#include "rtdb/UserInfo.h"

namespace {

// Builds a full week mask in which one character is `c` and the others are the opposite.
// WeekMaskWith(0, '0') forbids a single hour, and WeekMaskWith(0, '1') allows a single hour.
std::string WeekMaskWith(int index, char c) {
  std::string mask(CUserGroupInfo::kWeeklyMaskLength, c == '1' ? '0' : '1');
  mask[static_cast<size_t>(index)] = c;
  return mask;
}

// Local midnight of a day as 32-bit seconds, the form in which a group keeps its special dates.
// The result depends on the time zone in force at the call, so a test that sets a zone must do so
// first.
std::int32_t Midnight(int y, int m, int d) { return static_cast<std::int32_t>(CTime(y, m, d, 0, 0, 0).GetTime()); }

TEST(CanLoginNowTest, WeeklyAndSpecialDateMasks) {
  // Must come before the CTime values and the Midnight calls, which all read their arguments as
  // local time.
  ScopedTimeZone zone(kTzShanghai);
  // 2024-01-07 is a Sunday, 2024-01-06 a Saturday, 2024-01-08 a Monday.
  const CTime sundayEarly(2024, 1, 7, 0, 30, 0);
  // The last hour of the week mask. The character read is hour * 7 + weekday with Sunday as 0, so
  // Saturday 23:59 gives 23 * 7 + 6 = 167.
  const CTime saturdayLate(2024, 1, 6, 23, 59, 0);
  const CTime mondayEarly(2024, 1, 8, 0, 30, 0);
  // Reads week character 9 * 7 + 1 = 64, and character 9 in the 24-character mask of a special
  // date.
  const CTime mondayNine(2024, 1, 8, 9, 15, 0);

  // `dates` and `dateMasks` belong together by index: the mask at a position holds the hours of
  // the date at that position.
  struct Case {
    const char* what;
    std::string week;
    std::vector<std::int32_t> dates;
    std::vector<std::string> dateMasks;
    CTime time;
    bool allowed;
  };
  const std::string all(168, '1');
  // A login must pass the week mask and, on a special date, that date's mask too, so a date can
  // only narrow the week. Missing data is treated in two ways: a week mask of the wrong length or
  // an empty date mask restricts nothing, while a date mask that ends before the hour refuses it.
  const std::vector<Case> cases = {
      {"Sunday 00:30 reads character 0", WeekMaskWith(0, '0'), {}, {}, sundayEarly, false},
      {"only character 0 allowed", WeekMaskWith(0, '1'), {}, {}, sundayEarly, true},
      {"Monday 00:30 reads character 1", WeekMaskWith(0, '0'), {}, {}, mondayEarly, true},
      {"Saturday 23:59 reads character 167", WeekMaskWith(167, '0'), {}, {}, saturdayLate, false},
      {"a mask of 167 characters restricts nothing", std::string(167, '0'), {}, {}, sundayEarly, true},
      {"no mask at all", "", {}, {}, mondayNine, true},
      {"special date narrows an allowed hour", all, {Midnight(2024, 1, 8)}, {std::string(24, '0')}, mondayNine, false},
      {"special date allowing the hour", all, {Midnight(2024, 1, 8)}, {std::string(9, '0') + "1" + std::string(14, '0')},
       mondayNine, true},
      {"special date with an empty mask", all, {Midnight(2024, 1, 8)}, {""}, mondayNine, true},
      {"special date of another day", all, {Midnight(2024, 1, 9)}, {std::string(24, '0')}, mondayNine, true},
      {"a date-mask too short for the hour", all, {Midnight(2024, 1, 8)}, {"11111"}, mondayNine, false},
      {"special date cannot widen the week", WeekMaskWith(9 * 7 + 1, '0'), {Midnight(2024, 1, 8)}, {std::string(24, '1')},
       mondayNine, false},
  };
  for (const Case& c : cases) {
    CUserGroupInfo group;
    group.m_strWeekMask = CString(c.week);
    group.m_arrDates = c.dates;
    for (const std::string& m : c.dateMasks) group.m_arrDateMasks.Add(CString(m));
    EXPECT_EQ(c.allowed, group.CanLoginNow(c.time)) << c.what;
  }
}

TEST(SyncDatesTest, EveryGroupEndsWithTheSameDates) {
  CUserGroupInfo group;
  group.m_arrDates = {10, 20, 30};
  for (const char* m : {"a", "b", "c"}) group.m_arrDateMasks.Add(CString(m));
  // Dates 10 and 30 stay and keep their masks "a" and "c", 20 goes together with "b", and 40 is
  // new and gets 24 ones, which allow the whole day. The masks must move with their dates, since
  // they are matched by index.
  group.SyncDates({30, 40, 10});
  EXPECT_EQ((std::vector<std::int32_t>{10, 30, 40}), group.m_arrDates);
  ASSERT_EQ(3, group.m_arrDateMasks.GetSize());
  EXPECT_EQ("a", group.m_arrDateMasks[0]);
  EXPECT_EQ("c", group.m_arrDateMasks[1]);
  EXPECT_EQ("111111111111111111111111", group.m_arrDateMasks[2]);
}

// A message box service that records the texts and answers as told.
class FakeShell : public IShellServices {
public:
  bool FreeCachedWindows() override { return false; }
  void RequestStopRun() override {}
  int MessageBoxRes(UINT, UINT, HWND) override { return IDOK; }
  // Passes on to the captioned form with an empty caption, so both kinds of box are recorded in
  // one place and the three lists stay the same length.
  int MessageBoxText(const CString& text, UINT style, HWND owner) override {
    return MessageBoxCaptioned(text, CString(), style, owner);
  }
  int MessageBoxCaptioned(const CString& text, const CString& caption, UINT style, HWND) override {
    // Kept as UTF-8 so that the tests can compare with the literals of this source file.
    texts.push_back(Utf8FromGbk(text));
    captions.push_back(Utf8FromGbk(caption));
    styles.push_back(style);
    return answer;
  }
  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::vector<UINT> styles;
  // The button that the box reports as pressed. Tests change it to IDNO to refuse a question.
  int answer = IDYES;
};

// The dialogs as the data centre drives them. The login dialog tries the
// scripted (user, password) pairs with the data centre's check, as its OK
// does, and cancels when they are used up.
class FakeDialogs : public IUserDialogs {
public:
  // `user` is an index into the user table, not an id.
  struct Attempt {
    int user;
    std::string password;
  };

  // Tries the scripted pairs in order and stops at the first accepted one, filling `choice` from
  // that user's row. Every refusal goes into `verdicts`, and running out of pairs counts as
  // Cancel.
  bool RunLogin(const IUserManagerSession& session, CLoginChoice& choice) override {
    ++logins;
    for (const Attempt& a : attempts) {
      switch (session.CheckLogin(a.user, CString(a.password), now)) {
        case LoginVerdict::kAccepted: {
          const CUserInfo& user = session.GetTables().users[static_cast<size_t>(a.user)];
          // The name is handed over as the table holds it, spaces included; trimming is left to
          // the data centre.
          choice.userName = user.m_strName;
          choice.groupMask = user.m_nGroupMask;
          choice.accepted = 1;
          return true;
        }
        // A wrong password clears the flag while a refused hour sets it, so the flag alone does
        // not mean a login. The return value decides.
        case LoginVerdict::kWrongPassword: choice.accepted = 0; break;
        case LoginVerdict::kTimeRefused: choice.accepted = 1; break;
        case LoginVerdict::kNoUser: break;
      }
      // Each `break` above leaves only the switch, so this line runs after every refused attempt
      // and never after an accepted one.
      verdicts.push_back(a.password);
    }
    choice.accepted = 0;  // Cancel
    return false;
  }

  bool RunChangePassword(const CString& userName, const CUserInfo& user, CString& newPassword) override {
    changedFor = userName.str();
    // With true as the second argument, spaces around a stored clear password do not count.
    // Returning false tells the centre to leave the password as it is.
    if (!user.MatchesPassword(CString(oldPassword), true)) return false;
    newPassword = CString(nextPassword);
    return true;
  }

  void RunUserManager(IUserManagerSession& session) override {
    ++managers;
    // Calling an empty std::function throws, so a test that only counts the openings can leave
    // `manage` unset.
    if (manage) manage(session);
  }

  std::vector<Attempt> attempts;
  std::vector<std::string> verdicts;
  CTime now{CTime::GetCurrentTime()};
  int logins = 0;
  int managers = 0;
  std::string changedFor;
  std::string oldPassword;
  std::string nextPassword;
  // What a test does inside the user manager, run while the manager counts as open.
  std::function<void(IUserManagerSession&)> manage;
};

class UserLoginTest : public ::testing::Test {
protected:
  void SetUp() override {
    centre.SetStorage(&container.Storage());
    centre.SetUserDialogs(&dialogs);
    CUserTables* tables = nullptr;
    centre.GetUserTables(tables);
    CUserGroupInfo admins;
    admins.m_nId = 0;
    admins.m_strName = "Admins";
    CUserGroupInfo nights;
    nights.m_nId = 1;
    nights.m_strName = "Nights";
    // With every hour forbidden, the outcome for this group does not depend on when the test is
    // run.
    nights.m_strWeekMask = CString(std::string(168, '0'));  // never
    CUserGroupInfo operators;
    operators.m_nId = 2;
    operators.m_strName = "Operators";
    // A group's position here is its bit in the users' masks: Admins is 0x1, Nights 0x2 and
    // Operators 0x4.
    tables->groups = {admins, nights, operators};
    CUserInfo boss;
    boss.m_strName = "Boss";
    boss.SetStoredPassword(CString("Secret"));
    boss.m_nGroupMask = 0x5;  // Admins, Operators
    CUserInfo night;
    night.m_strName = "Night";
    night.SetStoredPassword(CString("moon"));
    night.m_nGroupMask = 0x2;
    CUserInfo op;
    op.m_strName = "Op";
    op.SetStoredPassword(CString("op"));
    op.m_nGroupMask = 0x4 | 0x40000000;  // a bit beyond the table
    // The tests address users by these positions: 0 is Boss, 1 is Night and 2 is Op.
    tables->users = {boss, night, op};
  }

  // Gives the centre's own tables rather than a copy, so a change made through the reference is
  // what the next login sees.
  CUserTables& Tables() {
    CUserTables* tables = nullptr;
    centre.GetUserTables(tables);
    return *tables;
  }

  // Members are destroyed in reverse order. The centre holds pointers to the container's storage
  // and to the dialogs, and the scope one to the shell, so each of these must be declared before
  // its user.
  container_test::ScopedProgramDirectory programDir;
  centre_test::CentreContainer container;
  FakeShell shell;
  CShellServicesScope shellScope{&shell};
  FakeDialogs dialogs;
  CCenterData centre;
};

TEST_F(UserLoginTest, CheckRightTable) {
  // With nobody logged in only a mask of 0, which asks for no right, is granted; even a mask with
  // every bit set is refused.
  centre.SetLoginState(CString(), 0);
  EXPECT_TRUE(centre.CheckRight(0));
  EXPECT_FALSE(centre.CheckRight(1));
  EXPECT_FALSE(centre.CheckRight(0xFFFFFFFFu));
  centre.SetLoginState(CString("Op"), 0x4 | 0x40000000);
  // One common bit is enough: 0x7 shares 0x4 with the user and passes, while 0x3 shares nothing
  // and fails. Bit 0x40000000 counts although the table has no group for it.
  const struct {
    std::uint32_t mask;
    BOOL allowed;
  } cases[] = {{0, TRUE}, {0x4, TRUE}, {0x1, FALSE}, {0x40000000, TRUE}, {0x3, FALSE}, {0x7, TRUE}};
  for (const auto& c : cases) EXPECT_EQ(c.allowed, centre.CheckRight(c.mask)) << c.mask;
  // Group names are compared without regard to case, and a name that is not in the table gives no
  // right.
  EXPECT_TRUE(centre.CheckRightByGroupName(CString("operators")));
  EXPECT_FALSE(centre.CheckRightByGroupName(CString("ADMINS")));
  EXPECT_FALSE(centre.CheckRightByGroupName(CString("Nobody")));
}

TEST_F(UserLoginTest, LoginAcceptsThePasswordInAnyCase) {
  Tables().users[0].m_strName = " Boss ";
  // The second password differs from the stored "Secret" in case and in the spaces around it, and
  // is still accepted.
  dialogs.attempts = {{0, "wrong"}, {0, " SECRET "}};
  ASSERT_TRUE(centre.Login());
  CString name;
  std::uint32_t mask = 0;
  centre.GetLoginState(name, mask);
  EXPECT_EQ("Boss", name);  // trimmed
  EXPECT_EQ(0x5u, mask);
  EXPECT_EQ(1, centre.GetLoginAccepted());
  CString variable;
  // The login also sets the user name system variable.
  ASSERT_EQ(rtdb::kResultOk, centre.GetStringValue(rtdb::kSysUserName, variable));
  EXPECT_EQ("Boss", variable);
  EXPECT_TRUE(centre.CheckRight(0x1));
}

TEST_F(UserLoginTest, LoginRefusedByTheHourLeavesNobodyLoggedIn) {
  // Somebody is logged in beforehand, to show that a failed login ends the earlier session too.
  centre.SetLoginState(CString("Boss"), 0x5);
  // The password is right apart from its case, so it is the hour that refuses Night.
  dialogs.attempts = {{1, "MOON"}};
  EXPECT_FALSE(centre.Login());
  EXPECT_EQ(std::vector<std::string>{"MOON"}, dialogs.verdicts);
  CString name;
  // 9 is neither the earlier mask nor the expected 0, so the call must really write it.
  std::uint32_t mask = 9;
  centre.GetLoginState(name, mask);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(0u, mask);
  // A cancelled dialog leaves the accepted flag as it was.
  EXPECT_EQ(0, centre.GetLoginAccepted());

  CCenterData withoutDialogs;
  withoutDialogs.SetLoginState(CString("x"), 1);
  // Without dialogs no login is possible, and the earlier user is still logged out.
  EXPECT_FALSE(withoutDialogs.Login());
  EXPECT_TRUE(withoutDialogs.GetCurrentUserName().IsEmpty());
}

TEST_F(UserLoginTest, Logout) {
  centre.SetLoginState(CString("Boss"), 0x5);
  shell.answer = IDNO;
  // FALSE asks the user first. After No the session stays and the done flag remains 0.
  centre.Logout(FALSE);
  EXPECT_EQ("Boss", centre.GetCurrentUserName());
  EXPECT_EQ(0, centre.GetLogoutDone());
  ASSERT_EQ(1u, shell.texts.size());
  EXPECT_EQ("用户\"Boss\"确实要退出登录?", shell.texts[0]);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), shell.styles[0]);

  shell.answer = IDYES;
  centre.Logout(FALSE);
  EXPECT_TRUE(centre.GetCurrentUserName().IsEmpty());
  EXPECT_EQ(0u, centre.GetCurrentGroupMask());
  EXPECT_EQ(1, centre.GetLogoutDone());

  // With nobody logged in there is nothing to confirm: a notice is shown and the done flag falls
  // back to 0 from the logout before.
  centre.Logout(FALSE);
  EXPECT_EQ(0, centre.GetLogoutDone());
  EXPECT_EQ("当前没有登录的用户!", shell.texts.back());

  centre.SetLoginState(CString("Boss"), 0x5);
  shell.texts.clear();
  // TRUE logs out without any box.
  centre.Logout(TRUE);
  EXPECT_TRUE(shell.texts.empty());
  EXPECT_EQ(1, centre.GetLogoutDone());
}

TEST_F(UserLoginTest, ChangePasswordStoresAHashAndTheFileWinsNextTime) {
  shell.texts.clear();
  centre.ChangePassword();
  EXPECT_EQ(std::vector<std::string>{"当前没有登录的用户!"}, shell.texts);

  // The lower-case name still finds the row of "Boss", so the lookup ignores case.
  centre.SetLoginState(CString("boss"), 0x5);
  dialogs.oldPassword = "secret";
  dialogs.nextPassword = "Fresh9";
  centre.ChangePassword();
  EXPECT_EQ("boss", dialogs.changedFor);
  // The change is written to the user file straight away, with no separate save.
  ASSERT_FALSE(programDir.Read("UserInfo.bin").empty());
  const CUserInfo& boss = Tables().users[0];
  EXPECT_FALSE(boss.HasClearTextPassword());
  EXPECT_TRUE(boss.MatchesPassword(CString("FRESH9")));
  EXPECT_FALSE(boss.MatchesPassword(CString("secret")));

  // A second centre stands for the next program start: it shares only the storage and the program
  // folder, so what it knows of the new password comes from the file.
  CCenterData next;
  next.SetStorage(&container.Storage());
  ASSERT_EQ(1, next.LoadUsers());
  CUserTables* tables = nullptr;
  next.GetUserTables(tables);
  ASSERT_EQ(3u, tables->users.size());
  EXPECT_TRUE(tables->users[0].MatchesPassword(CString("fresh9")));
  // The other users' clear passwords were hashed on the way to the file.
  EXPECT_FALSE(tables->users[1].HasClearTextPassword());
  EXPECT_TRUE(tables->users[1].MatchesPassword(CString("Moon")));

  // A wrong old password changes nothing.
  dialogs.oldPassword = "nope";
  dialogs.nextPassword = "x";
  centre.ChangePassword();
  EXPECT_TRUE(Tables().users[0].MatchesPassword(CString("fresh9")));
}

TEST_F(UserLoginTest, UserManagerNeedsGroupSlotZero) {
  // Op is only in Operators (0x4). The manager needs bit 0x1, the group at position 0, so it is
  // refused with a box and the dialog is never opened.
  centre.SetLoginState(CString("Op"), 0x4);
  centre.OpenUserManager();
  EXPECT_EQ(0, dialogs.managers);
  ASSERT_EQ(1u, shell.texts.size());
  EXPECT_EQ("权限不足，不能修改用户权限设置！", shell.texts[0]);
  // Only the stop icon is checked, so the box may carry other style bits.
  EXPECT_EQ(static_cast<UINT>(MB_ICONSTOP), shell.styles[0] & MB_ICONSTOP);
  centre.SetLoginState(CString("Boss"), 0x5);
  centre.OpenUserManager();
  EXPECT_EQ(1, dialogs.managers);
}

TEST_F(UserLoginTest, ConfirmedPropertiesReachTheUserFileAtOnce) {
  centre.SetLoginState(CString("Boss"), 0x5);
  dialogs.manage = [this](IUserManagerSession& session) {
    CUserInfo edited = session.GetTables().users[2];
    edited.m_strDescription = "night shift";
    session.ApplyUserProperties(2, edited);
    // Read while the manager is still open, which proves that confirming the properties saves them
    // without waiting for it to close.
    const centre_test::Bytes afterUser = programDir.Read("UserInfo.bin");
    EXPECT_FALSE(afterUser.empty());

    CUserGroupInfo group = session.GetTables().groups[2];
    group.m_strDescription = "desk";
    // One flag per user, by position. Boss loses bit 0x4 and goes from 0x5 to 0x1, Night gains it,
    // and Op keeps it.
    session.ApplyGroupProperties(2, group, {false, true, true});
    session.SyncAllGroupDates({Midnight(2024, 5, 1)});

    CUserInfo fresh;
    // Differs from "Boss" only in case, so it counts as a duplicate and AddUser answers 1.
    fresh.m_strName = "bOSS";
    EXPECT_EQ(1, session.AddUser(fresh));
    fresh.m_strName = "Guest";
    fresh.SetPassword(CString("g"));
    EXPECT_EQ(0, session.AddUser(fresh));
    EXPECT_EQ(1, session.DeleteUser(0));
    // There is no user at position 9, which is answered with 2, unlike the refusal of an existing
    // user with 1.
    EXPECT_EQ(2, session.DeleteUser(9));
    // Removes Night, so the later users move up: Op from 2 to 1 and Guest from 3 to 2. The checks
    // after the reload use these new positions.
    EXPECT_EQ(0, session.DeleteUser(1));
  };
  centre.OpenUserManager();

  CCenterData next;
  next.SetStorage(&container.Storage());
  ASSERT_EQ(1, next.LoadUsers());
  CUserTables* tables = nullptr;
  next.GetUserTables(tables);
  ASSERT_EQ(3u, tables->users.size());
  EXPECT_EQ("Boss", tables->users[0].m_strName);
  EXPECT_EQ("Op", tables->users[1].m_strName);
  EXPECT_EQ("night shift", tables->users[1].m_strDescription);
  EXPECT_EQ("Guest", tables->users[2].m_strName);
  EXPECT_TRUE(tables->users[2].MatchesPassword(CString("G")));
  // Memberships of the group's bit: Boss lost it, Op kept it.
  EXPECT_EQ(0x1u, tables->users[0].m_nGroupMask);
  // The bit beyond the group table survives both the group edit and the trip through the file.
  EXPECT_EQ(0x4u | 0x40000000u, tables->users[1].m_nGroupMask);
  EXPECT_EQ("desk", tables->groups[2].m_strDescription);
  for (const CUserGroupInfo& g : tables->groups) {
    EXPECT_EQ(std::vector<std::int32_t>{Midnight(2024, 5, 1)}, g.m_arrDates) << g.m_strName.str();
  }
}

TEST_F(UserLoginTest, PeriodicCheckLogsOutWhenAGroupForbidsTheHour) {
  // The real time will do, because Boss's groups have no week mask and Night's forbids every hour.
  const CTime now = CTime::GetCurrentTime();
  centre.SetLoginState(CString("Boss"), 0x5);
  centre.CheckLoginTime(now);
  EXPECT_EQ("Boss", centre.GetCurrentUserName());
  centre.SetLoginState(CString("Night"), 0x2);
  centre.CheckLoginTime(now);
  EXPECT_TRUE(centre.GetCurrentUserName().IsEmpty());
  EXPECT_EQ(0u, centre.GetCurrentGroupMask());
  // The periodic check logs out silently; a box here would mean that it had asked or told the
  // user.
  EXPECT_TRUE(shell.texts.empty());
}

TEST_F(UserLoginTest, LoginStateIsReadWholeWhileTheCheckWritesIt) {
  // The once-a-second thread logs out, the UI logs in again; readers always
  // see a name with its own mask.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread checker([&] {
    const CTime now = CTime::GetCurrentTime();
    while (!stop.load()) {
      // Logs in and is thrown out again at once, so the state keeps flipping between the two for
      // the reader to catch.
      centre.SetLoginState(CString("Night"), 0x2);
      centre.CheckLoginTime(now);
    }
  });
  std::thread reader([&] {
    for (int i = 0; i < 20000; ++i) {
      CString name;
      std::uint32_t mask = 0;
      centre.GetLoginState(name, mask);
      // Allowed are Night with his mask and an empty name with either 0 or all ones. "Night" with
      // 0, or an empty name with 0x2, would be half of one state and half of another.
      const bool consistent = (name == "Night" && mask == 0x2) || (name.IsEmpty() && mask == 0) ||
                              (name.IsEmpty() && mask == 0xFFFFFFFFu);
      // Only counted here; the check follows once both threads have ended.
      if (!consistent) ++torn;
      (void)centre.CheckRight(0x2);
    }
  });
  // The reader ends by itself after its rounds, but the checker runs until `stop` is set. Joining
  // the checker before setting it would wait forever.
  reader.join();
  stop = true;
  checker.join();
  EXPECT_EQ(0, torn.load());
}

}  // namespace
