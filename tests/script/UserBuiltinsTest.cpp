/*
 * Runs user, dialog, exit-flag and reserved built-ins by number against a fake user service and a
 * recording main window. Chained Int, Float and Text calls supply the arguments, CallFloat,
 * CallInt or CallText runs the built-in, and the tests then check its answer, the recorded
 * messages and the fake's fields. The onSend and onPost hooks play the main window, so they must
 * be set before the call they answer.
 */
#include <memory>

#include "DataBuiltinsTestSupport.h"
#include "common/MainWindowMessages.h"
#include "script/UserBuiltins.h"

namespace {

// A non-empty user counts as logged in and belongs to the single group "Operators"; with an empty
// user the right check fails and both name queries answer an empty text.
class FakeUsers : public IUserBuiltinServices {
public:
  bool CheckRightByGroupName(const CString& g) override { return !user.IsEmpty() && g == CString("Operators"); }
  bool LoginAccepted() override { return accepted; }
  bool LogoutDone() override { return loggedOut; }
  CString CurrentUserName() override { return user; }
  CString CurrentFirstGroup() override { return user.IsEmpty() ? CString() : CString("Operators"); }
  void Beep() override { ++beeps; }
  // Both flags are handed out by reference, so a built-in can read the old value and store the new
  // one in the fake.
  bool& ExitRightCheck() override { return rightCheck; }
  bool& ExitConfirm() override { return confirm; }

  CString user;
  bool accepted = false;
  bool loggedOut = false;
  int beeps = 0;
  bool rightCheck = false;
  bool confirm = true;
};

class UserBuiltinsTest : public BuiltinCallTest {
public:
  UserBuiltinsTest() : builtins(users, mainWindow) { builtins.Register(table); }
  FakeUsers users;
  // Declared after users because members are constructed in declaration order and the constructor
  // is given users.
  CUserBuiltins builtins;
};

TEST_F(UserBuiltinsTest, LoginIsSentToTheUserInterfaceThread) {
  // The hook logs in during the send itself, so the result is already in place when the built-in
  // asks LoginAccepted.
  mainWindow.onSend = [this](UINT m, WPARAM, LPARAM) {
    if (m == WMU_LOGIN) {
      users.accepted = true;
      users.user = "anna";
    }
    return LRESULT(0);
  };
  EXPECT_FLOAT_EQ(0.0f, CallFloat(46));
  ASSERT_EQ(1u, mainWindow.messages.size());
  EXPECT_EQ((RecordedMessage{WMU_LOGIN, 0, 0, true}), mainWindow.messages[0]);
  EXPECT_EQ("anna", CallText(56));
  EXPECT_EQ("Operators", CallText(57));
  // The answer is inverted: 0 means the user has the right, 1 means it is missing.
  EXPECT_FLOAT_EQ(0.0f, Text("Operators").CallFloat(45));
  EXPECT_FLOAT_EQ(1.0f, Text("Nobody").CallFloat(45));
}

TEST_F(UserBuiltinsTest, CancelledLoginAndFailedLogoutAnswerMinusOne) {
  mainWindow.onSend = [this](UINT, WPARAM, LPARAM) {
    users.accepted = false;
    return LRESULT(0);
  };
  EXPECT_FLOAT_EQ(-1.0f, CallFloat(46));
  EXPECT_EQ("", CallText(56));
  EXPECT_EQ("", CallText(57));
  EXPECT_FLOAT_EQ(-1.0f, CallFloat(47));
  users.loggedOut = true;
  EXPECT_FLOAT_EQ(0.0f, CallFloat(47));
}

TEST_F(UserBuiltinsTest, DialogsAndNotificationsAreSent) {
  EXPECT_FLOAT_EQ(0.0f, CallFloat(48));
  EXPECT_FLOAT_EQ(0.0f, CallFloat(49));
  EXPECT_FLOAT_EQ(0.0f, CallFloat(50));
  // The float argument is cut to a whole number, so 7.9 arrives as WPARAM 7 in the last expected
  // message.
  EXPECT_FLOAT_EQ(0.0f, Float(7.9f).CallFloat(32));
  EXPECT_FLOAT_EQ(0.0f, CallFloat(54));
  const std::vector<RecordedMessage> expected = {{WMU_USER_MANAGER, 0, 0, true},
                                                 {WMU_CHANGE_PASSWORD, 0, 0, true},
                                                 {WMU_WINDOW_MANAGER, 0, 0, true},
                                                 {WMU_NOTIFY_SERVER, 7, 0, true}};
  EXPECT_EQ(expected, mainWindow.messages);
  EXPECT_EQ(1, users.beeps);
}

TEST_F(UserBuiltinsTest, ExitFlagsAnswerTheirOldValue) {
  // The confirm flag starts as true, so the first call answers 1 while storing false, and the
  // second answers that stored 0.
  EXPECT_FLOAT_EQ(1.0f, Float(0.0f).CallFloat(84));
  EXPECT_FLOAT_EQ(0.0f, Float(0.0f).CallFloat(84));
  EXPECT_FALSE(users.confirm);
  EXPECT_FLOAT_EQ(0.0f, Float(0.5f).CallFloat(83));
  EXPECT_TRUE(users.rightCheck) << "any value other than 0.0 switches it on";
}

TEST_F(UserBuiltinsTest, PostedTextIsANewCopyOwnedByTheReceiver) {
  std::unique_ptr<CString> received;
  mainWindow.onPost = [&](UINT m, WPARAM, LPARAM l) {
    // The LPARAM carries a heap CString; the unique_ptr takes it over and frees it, as a real
    // receiver has to.
    if (m == WMU_DATA_TEXT) received.reset(reinterpret_cast<CString*>(l));
  };
  EXPECT_FLOAT_EQ(0.0f, Text("hello").CallFloat(63));
  ASSERT_TRUE(received);
  EXPECT_STREQ("hello", *received);
}

TEST_F(UserBuiltinsTest, ReservedNumbersPopTheirArgumentsAndPushTheirConstant) {
  EXPECT_FLOAT_EQ(1.0f, Int(1).Float(2.0f).CallFloat(33));
  EXPECT_FLOAT_EQ(1.0f, Int(1).CallFloat(34));
  EXPECT_FLOAT_EQ(0.0f, Int(1).Text("a").Float(1).Float(2).Float(3).CallFloat(35));
  EXPECT_FLOAT_EQ(0.0f, Int(1).Float(1).Float(2).CallFloat(40));
  EXPECT_FLOAT_EQ(0.0f, Int(1).Text("a").Float(1).Float(2).Float(3).CallFloat(41));
  EXPECT_FLOAT_EQ(0.0f, Text("a").CallFloat(53));
  EXPECT_FLOAT_EQ(0.0f, Float(3).CallFloat(62));
  EXPECT_EQ(1, Text("a").Int(2).CallInt(105));
  EXPECT_EQ(0, Text("a").Text("b").Text("c").Text("d").Int(5).CallInt(181));
  // The two arguments travel as WPARAM 4 and LPARAM 9, the float again cut, in a message that is
  // posted, not sent.
  EXPECT_EQ(0, Int(4).Float(9.7f).CallInt(86));
  EXPECT_EQ((RecordedMessage{WMU_SCRIPT_NOTICE + 1, 4, 9, false}), mainWindow.messages.back());
}

}  // namespace
