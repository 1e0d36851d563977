/*
 * Checks the decisions behind the login and change-password dialogs without opening a window. The
 * logic gets the typed text and a callback for questions, and returns an outcome that tells the
 * dialog to close, stay open or clear a field. Asker stands in for the message boxes, so a test
 * can script the answers and then look at what was asked. The login time is passed in as well,
 * which lets the hour rule be tested with fixed times.
 */
#include "userdlg/LoginDlgLogic.h"

#include <gtest/gtest.h>

#include <deque>

#include "os/MessageBox.h"
#include "os/ScopedTimeZone.h"
#include "ui/VirtualKeys.h"
#include "userdlg/UserDlgTestSupport.h"

using userdlgtest::FakeSession;

namespace {

// Answers questions from a list and records what was asked.
struct Asker {
  // Taken from the front, one per question. Once the list is empty, each question is answered with
  // IDOK.
  std::deque<int> answers;
  std::vector<CString> texts;
  std::vector<UINT> styles;
  // The returned function keeps a pointer to this object, so the Asker must outlive it. Functions
  // from repeated calls share the same lists.
  CDialogAsker Fn() {
    return [this](const CString& text, UINT style) {
      texts.push_back(text);
      styles.push_back(style);
      if (answers.empty()) return IDOK;
      const int a = answers.front();
      answers.pop_front();
      return a;
    };
  }
};

// Ids count up from 1006 for '0' and from 1016 for 'A', so 1032 is 1016 + 16, the letter Q. With
// caps set, the letter comes out in lower case. Backspace is sent as a character but Delete as a
// key press, and 1005 and 1044, just outside the range, give no key.
TEST(OnScreenKeysTest, KeysMapToTheirCharacters) {
  struct Case {
    int id;
    bool caps;
    COnScreenKey::Kind kind;
    UINT code;
  } cases[] = {
      {1006, false, COnScreenKey::kChar, '0'}, {1013, false, COnScreenKey::kChar, '7'},
      {1015, true, COnScreenKey::kChar, '9'},  {1016, false, COnScreenKey::kChar, 'A'},
      {1032, false, COnScreenKey::kChar, 'Q'}, {1032, true, COnScreenKey::kChar, 'q'},
      {1041, false, COnScreenKey::kChar, 'Z'}, {1042, true, COnScreenKey::kChar, VK_BACK},
      {1043, false, COnScreenKey::kKeyDown, VK_DELETE}, {1005, false, COnScreenKey::kNone, 0},
      {1044, false, COnScreenKey::kNone, 0},
  };
  for (const Case& c : cases) {
    const COnScreenKey key = OnScreenKeyFor(c.id, c.caps);
    EXPECT_EQ(key.kind, c.kind) << c.id;
    EXPECT_EQ(key.code, c.code) << c.id;
  }
}

class LoginLogicTest : public ::testing::Test {
protected:
  void SetUp() override { userdlgtest::FillTwoUsers(session); }
  ScopedTimeZone tz{kTzShanghai};
  FakeSession session;
  // Built before SetUp fills the session, so the users must be read from the session when asked
  // for, not at construction.
  CLoginLogic logic{session};
  Asker ask;
  CLoginChoice choice;
  const CTime noon{2026, 3, 4, 12, 0, 0};
  const CTime night{2026, 3, 4, 3, 0, 0};
};

TEST_F(LoginLogicTest, ListsUsersInOrderAndShowsTheFirstDescriptionCut) {
  EXPECT_EQ(logic.UserNames(), (std::vector<CString>{"root", "op"}));
  EXPECT_EQ(logic.InitialSelection(), 0);
  EXPECT_STREQ(logic.DescriptionFor(0).c_str(), "Chief");
  // An index past the last user gives an empty text, and a session without users gives a selection
  // of -1.
  EXPECT_TRUE(logic.DescriptionFor(5).IsEmpty());
  FakeSession empty;
  EXPECT_EQ(CLoginLogic(empty).InitialSelection(), -1);
}

TEST_F(LoginLogicTest, AcceptsThePasswordInAnyCaseTrimmed) {
  // Outer spaces and letter case are ignored, and a match closes the dialog without asking
  // anything.
  EXPECT_EQ(logic.OnOK(0, "  sECRET ", noon, choice, ask.Fn()), DlgOkOutcome::kCloseOk);
  EXPECT_EQ(choice.accepted, 1);
  EXPECT_STREQ(choice.userName.c_str(), "root");
  EXPECT_EQ(choice.groupMask, 1u);
  EXPECT_TRUE(ask.texts.empty());
}

TEST_F(LoginLogicTest, AWrongPasswordAsksToRetryOrCancels) {
  // Yes keeps the dialog open with the password cleared for another try, and No closes it as
  // cancelled.
  ask.answers = {IDYES, IDNO};
  EXPECT_EQ(logic.OnOK(0, "nope", noon, choice, ask.Fn()), DlgOkOutcome::kStayClearPassword);
  EXPECT_EQ(logic.OnOK(0, "nope", noon, choice, ask.Fn()), DlgOkOutcome::kCloseCancel);
  EXPECT_EQ(choice.accepted, 0);
  EXPECT_TRUE(choice.userName.IsEmpty());
  ASSERT_EQ(ask.texts.size(), 2u);
  EXPECT_EQ(ask.texts[0], logintext::WrongPassword());
  EXPECT_EQ(ask.styles[0], MB_YESNO | MB_ICONSTOP);
  // The password typed is in no question.
  EXPECT_EQ(ask.texts[0].Find("nope"), -1);
}

TEST_F(LoginLogicTest, AForbiddenHourKeepsTheDialogOpenWithTheFlagSet) {
  EXPECT_EQ(logic.OnOK(1, "ABC", night, choice, ask.Fn()), DlgOkOutcome::kStay);
  // The password was right, so accepted is already 1, but the user name stays empty because 03:00
  // is refused. A caller must go by the outcome, not by this flag alone.
  EXPECT_EQ(choice.accepted, 1);
  EXPECT_TRUE(choice.userName.IsEmpty());
  ASSERT_EQ(ask.texts.size(), 1u);
  EXPECT_EQ(ask.texts[0], logintext::TimeRefused());
  EXPECT_EQ(logic.OnOK(1, "abc", noon, choice, ask.Fn()), DlgOkOutcome::kCloseOk);
  EXPECT_EQ(choice.groupMask, 2u);
}

TEST_F(LoginLogicTest, NoUserChosenAsksToChooseOne) {
  // With no user selected there is nothing to retry against, so the box has only an OK button and
  // the dialog stays open.
  EXPECT_EQ(logic.OnOK(-1, "Secret", noon, choice, ask.Fn()), DlgOkOutcome::kStay);
  ASSERT_EQ(ask.texts.size(), 1u);
  EXPECT_EQ(ask.texts[0], logintext::ChooseUser());
  EXPECT_EQ(ask.styles[0], MB_OK);
}

TEST(ChangePasswordLogicTest, FollowsTheRulesOfOldNewAndConfirmation) {
  // The stored password has spaces around it, yet "ABC" matches: both sides are compared trimmed
  // and without regard to case.
  const CUserInfo user = userdlgtest::User("op", " abc ", 2u);
  struct Case {
    const char* old;
    const char* fresh;
    const char* confirm;
    int answer;
    DlgOkOutcome outcome;
    const char* stored;
  } cases[] = {
      {"ABC", " New1 ", "new1", IDOK, DlgOkOutcome::kCloseOk, "New1"},
      {"xyz", "a", "a", IDYES, DlgOkOutcome::kStayClearOld, ""},
      {"xyz", "a", "a", IDNO, DlgOkOutcome::kCloseCancel, ""},
      {"abc", "a", "b", IDYES, DlgOkOutcome::kStayClearNew, ""},
      {"abc", "a", "b", IDNO, DlgOkOutcome::kCloseCancel, ""},
  };
  // In the first row " New1 " and "new1" count as equal, and the accepted text is the new field's,
  // trimmed but with its case kept. Every other row must leave the accepted text empty.
  for (const Case& c : cases) {
    Asker ask;
    ask.answers = {c.answer};
    CString accepted;
    EXPECT_EQ(ChangePasswordOnOK(user, c.old, c.fresh, c.confirm, accepted, ask.Fn()), c.outcome) << c.old;
    EXPECT_STREQ(accepted.c_str(), c.stored);
    if (c.outcome != DlgOkOutcome::kCloseOk) {
      ASSERT_EQ(ask.styles.size(), 1u);
      const bool oldWrong = CString(c.old) == "xyz";
      // A wrong old password makes No the default button, while differing new passwords leave Yes
      // as the default.
      EXPECT_EQ(ask.styles[0], oldWrong ? (MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) : (MB_YESNO | MB_ICONSTOP));
      EXPECT_EQ(ask.texts[0], oldWrong ? logintext::WrongOldPassword() : logintext::NewDiffers());
    }
  }
}

}  // namespace
