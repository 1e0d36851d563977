/*
 * Checks the user manager's decisions without opening a window: which buttons are enabled, when a
 * new or copied user is refused, which row follows a deletion, and how the properties form becomes
 * a user record. The functions under test put their questions through a callable, so the tests
 * hand them one that records each text and returns a preset answer. Each fixture test starts from
 * three users, root, op and guest, in a fake session.
 */
#include "userdlg/UserManagerDlgLogic.h"

#include <gtest/gtest.h>

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "userdlg/UserDlgTestSupport.h"

using userdlgtest::FakeSession;

namespace {

struct Asker {
  int answer = IDOK;
  std::vector<CString> texts;
  // The callable keeps a pointer to this object, so it must not outlive it. A change to answer
  // takes effect at the next question.
  CDialogAsker Fn() {
    return [this](const CString& text, UINT) {
      texts.push_back(text);
      return answer;
    };
  }
};

class UserManagerLogicTest : public ::testing::Test {
protected:
  void SetUp() override {
    userdlgtest::FillTwoUsers(session);
    session.tables.users.push_back(userdlgtest::User("guest", "g", 0u));
  }
  FakeSession session;
  Asker ask;
};

TEST(UserManagerButtonsTest, TheGroupsListDisablesEveryButton) {
  const CUserManagerButtons users = UserManagerButtons(true, false);
  EXPECT_EQ(users.addText, GbkFromUtf8("新增用户"));
  EXPECT_TRUE(users.addEnabled && users.copyEnabled && users.propertiesEnabled);
  EXPECT_FALSE(users.deleteEnabled);
  EXPECT_TRUE(UserManagerButtons(true, true).deleteEnabled);
  const CUserManagerButtons groups = UserManagerButtons(false, true);
  EXPECT_EQ(groups.deleteText, GbkFromUtf8("删除用户组"));
  EXPECT_FALSE(groups.addEnabled || groups.copyEnabled || groups.propertiesEnabled || groups.deleteEnabled);
}

TEST_F(UserManagerLogicTest, ANameThatDiffersOnlyInCaseIsRefused) {
  EXPECT_FALSE(UserManagerAddUser(session, userdlgtest::User("ROOT", "x", 0u), false, ask.Fn()));
  ASSERT_EQ(ask.texts.size(), 1u);
  EXPECT_EQ(ask.texts[0], GbkFromUtf8("已经有了这个用户!"));
  EXPECT_FALSE(UserManagerAddUser(session, userdlgtest::User("Op", "x", 0u), true, ask.Fn()));
  // The same clash has a different text here because the flag is true, as it is for a copied user.
  EXPECT_EQ(ask.texts[1], GbkFromUtf8("已经有了同名的用户！"));
  EXPECT_TRUE(UserManagerAddUser(session, userdlgtest::User("new", "x", 0u), false, ask.Fn()));
  EXPECT_EQ(session.tables.users.size(), 4u);
}

TEST_F(UserManagerLogicTest, TheFirstUserIsNeverDeletedAndTheLastLineSelectsTheOneBefore) {
  // -2 means that nothing was deleted, whether the row is protected or the question was declined.
  // The other results here are the row to select next.
  EXPECT_EQ(UserManagerDeleteUser(session, 0, ask.Fn()), -2);
  EXPECT_EQ(ask.texts.back(), GbkFromUtf8("用户\"root\"不能删除!"));
  ask.answer = IDCANCEL;
  EXPECT_EQ(UserManagerDeleteUser(session, 2, ask.Fn()), -2);
  EXPECT_EQ(session.tables.users.size(), 3u);
  ask.answer = IDOK;
  EXPECT_EQ(UserManagerDeleteUser(session, 2, ask.Fn()), 1);  // the last line: the one before
  EXPECT_EQ(ask.texts.back(), GbkFromUtf8("确实要删除用户\"guest\"?"));
  EXPECT_EQ(UserManagerDeleteUser(session, 1, ask.Fn()), 0);
  EXPECT_EQ(session.tables.users.size(), 1u);
}

TEST_F(UserManagerLogicTest, PropertiesOkChecksTheConfirmationAndRebuildsTheMask) {
  // Slot 2 is unused: the ticks are for the named slots 0, 1 and 3.
  session.tables.groups.push_back(CUserGroupInfo());
  session.tables.groups.push_back(userdlgtest::Group(3, "night"));
  CUserInfo user;
  EXPECT_FALSE(UserPropertiesOnOK(session.tables, user, true, "x", "Abc", "abd", {}, ask.Fn()));
  EXPECT_EQ(ask.texts.back(), GbkFromUtf8("用户密码没有被确认！"));
  // The passwords differ only in case and count as equal, so the blank name is what gets refused.
  EXPECT_FALSE(UserPropertiesOnOK(session.tables, user, true, "  ", "Abc", "aBC", {}, ask.Fn()));
  EXPECT_EQ(ask.texts.back(), GbkFromUtf8("用户名不能为空！"));
  ASSERT_TRUE(UserPropertiesOnOK(session.tables, user, true, " ann ", "ABC", "abc", {1, 0, 1}, ask.Fn()));
  EXPECT_STREQ(user.m_strName.c_str(), "ann");
  // The third tick lands on bit 3, since the unnamed slot has no tick: 1 + 8 = 9.
  EXPECT_EQ(user.m_nGroupMask, (1u << 0) | (1u << 3));
  EXPECT_TRUE(user.MatchesPassword("abc"));
  // Capitals are stored in lower case, and never in the clear.
  EXPECT_FALSE(user.HasClearTextPassword());
  EXPECT_EQ(user.GetStoredPassword().Find("ABC"), -1);
}

}  // namespace
