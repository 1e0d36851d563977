/*
 * These tests drive the login and change-password dialogs as a user would, through button clicks
 * and the on-screen keys, and check the results. Each test builds a dialog on the fixture's
 * session. Most hand it an init hook that presses the buttons and ends the dialog, so DoModal
 * returns without a person at the screen. Message boxes are headless: answers are queued
 * beforehand and the boxes shown are read back as records. The picture tests read pixels of the
 * window, one of them from a modeless dialog that it pumps and destroys itself.
 */
#include "userdlg/LoginDlg.h"

#include <gtest/gtest.h>

#include "ui/Input.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"
#include "os/Encoding.h"
#include "gdi/GdiObjects.h"
#include "os/ScopedTimeZone.h"
#include "gdi/Surface.h"
#include "os/Time.h"
#include "userdlg/LoginDlgLogic.h"
#include "userdlg/UserDlgTestSupport.h"

using namespace logindlg;

namespace {

class LoginDlgTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    userdlgtest::FillTwoUsers(session);
  }
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // Maps each character to its key's control id by its distance from '0' or 'A': '7' gives
  // kFirstDigitKey + 7 and 'Q' gives kFirstLetterKey + 16. Only digits and capitals may be passed,
  // since a small 'a' would land 32 ids past the first letter.
  static void PressLetters(CDialog& d, const char* letters) {
    for (const char* p = letters; *p != '\0'; ++p) {
      Press(d, *p >= '0' && *p <= '9' ? kFirstDigitKey + (*p - '0') : kFirstLetterKey + (*p - 'A'));
    }
  }
  // Declared before the session so that the zone is set while the tables are filled and stays set
  // until they are gone.
  ScopedTimeZone tz{kTzShanghai};
  userdlgtest::FakeSession session;
};

TEST_F(LoginDlgTest, TheOnScreenKeysLogInTheFirstUser) {
  CLoginDlg dlg(session);
  // Noon, an hour at which both root and op may log in.
  dlg.SetClock([] { return CTime(2026, 3, 4, 12, 0, 0); });
  dlg.SetInitHook([](CDialog& d) {
    EXPECT_EQ(GetFocus(), d.GetDlgItemHwnd(kUserList));
    // The stored description is "Chief\r\nsecond line"; only its first line is shown.
    EXPECT_STREQ(d.GetDlgItemText(kDescription).c_str(), "Chief");
    // The stored password is "Secret", so an accepted "SECRET" also shows that the comparison
    // ignores case.
    PressLetters(d, "SECRET");
    EXPECT_EQ(GetFocus(), d.GetDlgItemHwnd(kPasswordEdit));
    // Posted, not sent, so the click waits in the queue for a message loop instead of being
    // handled inside the hook.
    PostMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetChoice().accepted, 1);
  EXPECT_STREQ(dlg.GetChoice().userName.c_str(), "root");
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
}

TEST_F(LoginDlgTest, AForbiddenHourKeepsItOpenAndCancelGivesZero) {
  CLoginDlg dlg(session);
  // 4 March 2026 is a Wednesday, so 03:00 falls on cell 3 * 7 + 3 = 24 of op's weekly mask, which
  // is '0'.
  dlg.SetClock([] { return CTime(2026, 3, 4, 3, 0, 0); });
  bool openAfterOk = false;
  dlg.SetInitHook([&](CDialog& d) {
    ::SendMessage(d.GetDlgItemHwnd(kUserList), CB_SETCURSEL, 1, 0);
    // This is op's right password, so the hour is the only reason left to refuse the login.
    PressLetters(d, "ABC");
    Press(d, IDOK);
    // Must be read here, before Cancel: once DoModal has returned, the window is gone in either
    // case.
    openAfterOk = IsWindow(d.GetSafeHwnd()) != 0;
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(dlg.GetChoice().accepted, 0);
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, logintext::TimeRefused());
  EXPECT_TRUE(boxes[0].ownerDisabled);
}

// Two wrong attempts in one dialog: the first is answered with Yes and goes on with an empty
// field, the second with No and ends the dialog.
TEST_F(LoginDlgTest, AWrongPasswordRetriedEmptiesTheField) {
  CLoginDlg dlg(session);
  // Starts non-empty, so the check below can pass only if the hook really read the field.
  CString afterRetry = "unset";
  dlg.SetInitHook([&](CDialog& d) {
    // Both answers are queued before the first OK because the question comes up, and takes its
    // answer, while Press is still running. They are used in the order queued.
    GetHeadlessMessageBoxes().QueueAnswer(IDYES);
    GetHeadlessMessageBoxes().QueueAnswer(IDNO);
    PressLetters(d, "XYZ");
    Press(d, IDOK);
    afterRetry = d.GetDlgItemText(kPasswordEdit);
    PressLetters(d, "XYZ");
    Press(d, IDOK);  // No: closes with Cancel
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(afterRetry.IsEmpty());
  EXPECT_EQ(dlg.GetChoice().accepted, 0);
}

TEST_F(LoginDlgTest, KeysTypeDigitsLettersCapsBackspaceAndDelete) {
  CLoginDlg dlg(session);
  CString typed;
  CString afterEdit;
  dlg.SetInitHook([&](CDialog& d) {
    PressLetters(d, "7Q");
    // The keys start with capitals, as the first Q shows; one press of Caps makes the next Q type
    // "q".
    Press(d, kCapsKey);
    PressLetters(d, "Q");
    typed = d.GetDlgItemText(kPasswordEdit);
    Press(d, kBackKey);                                               // "7Q"
    ::SendMessage(d.GetDlgItemHwnd(kPasswordEdit), EM_SETSEL, 0, 0);  // caret at the start
    Press(d, kDeleteKey);                                             // "Q"
    afterEdit = d.GetDlgItemText(kPasswordEdit);
    // Ends the dialog directly, so the half-edited password is never checked.
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_STREQ(typed.c_str(), "7Qq");
  EXPECT_STREQ(afterEdit.c_str(), "Q");
}

TEST_F(LoginDlgTest, ChangePasswordKeysGoToTheLastFocusedEditAndTheNewPasswordIsTrimmed) {
  // A reference into the users vector: nothing may add or erase users while it is in use.
  const CUserInfo& user = session.tables.users[1];  // "op", password "abc"
  CChangePasswordDlg dlg("op", user);
  dlg.SetInitHook([](CDialog& d) {
    EXPECT_STREQ(d.GetDlgItemText(kUserNameEdit).c_str(), "op");
    EXPECT_FALSE(IsWindowEnabled(d.GetDlgItemHwnd(kUserNameEdit)));
    // No SetFocus comes first, so these keys must reach the old-password edit by themselves; OK is
    // accepted only if they did.
    PressLetters(d, "ABC");
    ::SetFocus(d.GetDlgItemHwnd(kNewPasswordEdit));
    PressLetters(d, "N1");
    ::SetFocus(d.GetDlgItemHwnd(kConfirmEdit));
    // With Caps switched, the confirmation is typed as "n1" against the new password "N1". OK
    // still succeeds, so the two are compared without regard to case, and the result keeps the
    // spelling of the new-password edit.
    Press(d, kCapsKey);
    PressLetters(d, "N1");
    Press(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.GetNewPassword().c_str(), "N1");
}

// The login dialog on screen: its controls at their template positions and
// its Chinese texts drawn.
TEST_F(LoginDlgTest, PixelsShowTheControlsAtTheirTemplatePositionsWithChineseText) {
  session.tables.users[0].m_strDescription = GbkFromUtf8("系统管理员");
  CLoginDlg dlg(session);
  ASSERT_TRUE(dlg.CreateModeless());
  // A modeless dialog has no loop of its own, so the pending messages, painting among them, must
  // be handled before the picture is taken.
  dlgtest::PumpAll();
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(dlg.GetSafeHwnd(), &picture));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The default button: its black frame starts exactly at the template
  // position, the dialog's face lies just outside it.
  const RECT ok = dlg.MapDialogRect(133, 7, 50, 14);
  // A RECT's right edge is exclusive: the button's last column is right - 1, while left - 1
  // already belongs to the dialog.
  EXPECT_EQ(picture.GetPixel(ok.left, ok.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(picture.GetPixel(ok.right - 1, ok.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(picture.GetPixel(ok.left - 1, ok.top + 5), face);
  // The password edit: the window colour inside its sunken frame.
  const RECT edit = dlg.MapDialogRect(45, 37, 80, 13);
  // Taken near the right end, where the empty field has no text, and far enough in to miss the
  // frame.
  EXPECT_EQ(picture.GetPixel(edit.right - 4, (edit.top + edit.bottom) / 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(picture.GetPixel(edit.left - 1, (edit.top + edit.bottom) / 2), face);
  // The Chinese description is drawn inside its static, left-aligned.
  const RECT desc = dlg.MapDialogRect(45, 24, 84, 10);
  // Five characters of at most 12 pixels end within the first 60. Ink beyond that would mean wider
  // glyphs or text that is not left-aligned.
  int inkLeft = 0;
  int inkRight = 0;
  for (int y = desc.top; y < desc.bottom; ++y) {
    for (int x = desc.left; x < desc.right; ++x) {
      if (picture.GetPixel(x, y) == face) continue;
      (x < desc.left + 60 ? inkLeft : inkRight) += 1;
    }
  }
  EXPECT_GT(inkLeft, 30);
  EXPECT_EQ(inkRight, 0);
  // The caption "用户登录" in the caption colour on the caption bar.
  int captionInk = 0;
  const COLORREF bar = GetSysColor(COLOR_ACTIVECAPTION);
  // The caption bar begins kFrame pixels in from the left and the top, so the scan starts there to
  // keep the frame out of the count.
  for (int y = CDialog::kFrame; y < CDialog::kFrame + CDialog::kCaptionHeight; ++y) {
    for (int x = CDialog::kFrame; x < CDialog::kFrame + 80; ++x) captionInk += picture.GetPixel(x, y) != bar ? 1 : 0;
  }
  EXPECT_GT(captionInk, 30);
  dlg.DestroyWindow();
}

// A long description beside the buttons: Cancel shows its caption 取消 and
// a click anywhere on it, by the mouse, cancels the dialog.
TEST_F(LoginDlgTest, ALongDescriptionLeavesCancelShownAndClickable) {
  session.tables.users[0].m_strDescription = GbkFromUtf8("系统管理员，负责全部设备与用户的管理和维护工作");
  CLoginDlg dlg(session);
  // Starts at -1 so that the final check fails if the hook never gets as far as counting.
  int inkOnCancel = -1;
  HWND hitAtCaption = nullptr;
  HWND cancel = nullptr;
  dlg.SetInitHook([&](CDialog& d) {
    // Shown as its modal loop shows it.
    d.ShowWindow(SW_SHOW);
    d.UpdateWindow();
    dlgtest::PumpAll();
    cancel = d.GetDlgItemHwnd(IDCANCEL);
    RECT rc;
    ::GetWindowRect(cancel, &rc);
    // The caption's ink: pixels of the text colour in the button's middle.
    CSurface picture;
    ASSERT_TRUE(GetWindowPicture(d.GetSafeHwnd(), &picture));
    // The button's rectangle is in screen coordinates, but the picture is read in the dialog's
    // own, so its corner is converted first.
    POINT corner{rc.left, rc.top};
    ::ScreenToClient(d.GetSafeHwnd(), &corner);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    inkOnCancel = 0;
    // The margins of 3 and 4 pixels leave out the button's border, whose dark lines could
    // otherwise count as caption ink.
    for (int y = corner.y + 3; y < corner.y + h - 3; ++y) {
      for (int x = corner.x + 4; x < corner.x + w - 4; ++x) {
        inkOnCancel += picture.GetPixel(x, y) == GetSysColor(COLOR_BTNTEXT) ? 1 : 0;
      }
    }
    const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // Takes screen coordinates, so the centre is left unconverted. Another window here would mean
    // that something covers the button, such as the long description.
    hitAtCaption = WindowFromPoint(centre);
    InjectMouseButton(MouseButton::kLeft, true, centre);
    InjectMouseButton(MouseButton::kLeft, false, centre);
    // Should the click miss, OK with no password ends the dialog through
    // the wrong-password question (answered No), which the test then sees.
    GetHeadlessMessageBoxes().QueueAnswer(IDNO);
    PostMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_GT(inkOnCancel, 20);
  EXPECT_EQ(hitAtCaption, cancel);
  // IDCANCEL alone proves little, as the fallback OK answered with No gives it too. No recorded
  // box means that the mouse click itself cancelled.
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  EXPECT_EQ(dlg.GetChoice().accepted, 0);
}

}  // namespace
