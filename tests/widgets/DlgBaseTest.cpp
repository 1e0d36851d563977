/*
 * Runs small dialogs built from templates in memory and checks layout, keyboard handling, data
 * exchange, modality and the caption. DoModal() blocks until the dialog ends, so a test acts from
 * the init hook, which runs while the window exists: it posts input for the modal loop to process
 * later, or pumps messages itself when it needs the result at once. Values wanted afterwards are
 * copied to locals in the hook. Data moves from the dialog's members to its controls at the start
 * and back when OK is accepted. Where a test must act inside the loop, it installs a thread
 * message filter and removes it after DoModal().
 */
#include "widgets/DlgBase.h"

#include <gtest/gtest.h>

#include "widgets/CtrlButton.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlEdit.h"
#include "widgets/DlgTestSupport.h"
#include "gdi/DcTestUtil.h"
#include "gdi/Surface.h"
#include "os/MessageBox.h"
#include "ui/VirtualKeys.h"

using testsupport::Rect;

namespace {

constexpr int kName = 1000;
constexpr int kCount = 1001;
constexpr int kHello = 1002;

// The order of the items is also the tab order, which the focus tests rely on: name, count, Hello,
// OK, Cancel. Positions and sizes are in dialog units, not pixels.
DlgTemplate SampleTemplate() {
  DlgTemplate t;
  t.caption = "Sample";
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 160;
  t.cy = 80;
  t.Add(DlgItemKind::kEdit, kName, "", WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 80, 12)
      .Add(DlgItemKind::kEdit, kCount, "", WS_TABSTOP, 10, 26, 80, 12)
      .Add(DlgItemKind::kButton, kHello, "Hello", WS_TABSTOP | BS_PUSHBUTTON, 100, 26, 50, 14)
      .Add(DlgItemKind::kButton, IDOK, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 44, 50, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, "Cancel", WS_TABSTOP, 100, 60, 50, 14);
  return t;
}

class SampleDlg : public CDialog {
public:
  SampleDlg() : CDialog(SampleTemplate()) {}
  CString name = "init";
  int count = 5;
  int hellos = 0;

protected:
  // The same calls serve both directions: the exchange object decides whether the members fill the
  // controls or are read from them. UpdateData(TRUE) is the reading direction.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kName, name);
    DDX_Text(dx, kCount, count);
  }
  // Returning FALSE leaves a command to CDialog, which is how OK and Cancel still end the dialog
  // although this override does not mention them.
  BOOL OnCommand(WORD id, WORD code, HWND) override {
    if (id == kHello && code == BN_CLICKED) {
      ++hellos;
      return TRUE;
    }
    return FALSE;
  }
};

class DlgBaseTest : public dlgtest::UiFixture {};

void PostChars(HWND to, const char* text) {
  // The cast to unsigned char keeps a character above 127 from being sign-extended into a huge
  // WPARAM. The characters are posted, so they arrive in order with the keys posted around them.
  for (const char* p = text; *p != '\0'; ++p) PostMessage(to, WM_CHAR, static_cast<unsigned char>(*p), 0);
}

TEST_F(DlgBaseTest, ControlsLieAtTheirTemplatePositionsInDialogUnits) {
  SampleDlg dlg;
  RECT rc{};
  DlgBaseUnits units{};
  // The rectangle and the base units are taken in the hook because the window no longer exists
  // once DoModal() returns.
  dlg.SetInitHook([&](CDialog& d) {
    units = d.GetBaseUnits();
    ::GetWindowRect(d.GetDlgItemHwnd(IDOK), &rc);
    POINT origin{};
    ::ClientToScreen(d.GetSafeHwnd(), &origin);
    // Turns the screen rectangle into one relative to the dialog's client origin. The frame and
    // caption height are part of the expected values, so they lie inside the client area.
    ctrl::OffsetRect(rc, -origin.x, -origin.y);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  ASSERT_GT(units.cx, 0);
  const int top = CDialog::kFrame + CDialog::kCaptionHeight;
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height; the added 2 and 4 round to the nearest pixel. With a base width of 7, a width of 50
  // units is 87.5 pixels and (350 + 2) / 4 gives 88.
  EXPECT_EQ(rc.left, CDialog::kFrame + (100 * units.cx + 2) / 4);
  EXPECT_EQ(rc.top, top + (44 * units.cy + 4) / 8);
  EXPECT_EQ(rc.right - rc.left, (50 * units.cx + 2) / 4);
  EXPECT_EQ(rc.bottom - rc.top, (14 * units.cy + 4) / 8);
}

TEST_F(DlgBaseTest, EnterInAnEditPressesTheDefaultButtonAndExchangesTheData) {
  SampleDlg dlg;
  dlg.SetInitHook([](CDialog& d) {
    HWND name = d.GetDlgItemHwnd(kName);
    EXPECT_EQ(GetFocus(), name);  // the first tab stop has the focus
    EXPECT_STREQ(GetWindowText(name).c_str(), "init");
    // End puts the caret behind "init", so that the "!" is appended.
    PostMessage(name, WM_KEYDOWN, VK_END, 0);
    PostChars(name, "!");
    PostMessage(name, WM_KEYDOWN, VK_RETURN, 0);
    // A real Enter key also produces this character after its key-down; it must not add anything
    // to the name.
    PostMessage(name, WM_CHAR, '\r', 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.name.c_str(), "init!");
  EXPECT_EQ(dlg.count, 5);
  EXPECT_FALSE(IsWindow(dlg.GetSafeHwnd()));
}

TEST_F(DlgBaseTest, EscapeCancelsWithoutExchanging) {
  SampleDlg dlg;
  dlg.SetInitHook([](CDialog& d) {
    HWND name = d.GetDlgItemHwnd(kName);
    PostChars(name, "xyz");
    PostMessage(name, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The typed text was in the control alone, and Cancel ends the dialog without reading it into
  // the member.
  EXPECT_STREQ(dlg.name.c_str(), "init");
}

TEST_F(DlgBaseTest, TabWalksTheTabStopsAndEnterPressesTheFocusedButton) {
  SampleDlg dlg;
  std::vector<int> focusIds;
  dlg.SetInitHook([&](CDialog& d) {
    for (int i = 0; i < 2; ++i) {
      PostMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
      // The Tab is merely posted, and DoModal()'s own loop has not started yet, so the hook pumps
      // here. The focus has to be read again after each pump, as the next key goes to whichever
      // control holds it then.
      PumpMessages(10);
      focusIds.push_back(GetDlgCtrlID(GetFocus()));
    }
    // The focus is on "Hello": Enter presses it, not OK.
    PostMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    PumpMessages(10);
    EXPECT_TRUE(IsWindow(d.GetSafeHwnd()));
    // A result that no button of the template has shows that the dialog ended here and not through
    // the Enter above.
    d.EndDialog(77);
  });
  EXPECT_EQ(dlg.DoModal(), 77);
  EXPECT_EQ(focusIds, (std::vector<int>{kCount, kHello}));
  EXPECT_EQ(dlg.hellos, 1);
}

TEST_F(DlgBaseTest, AFailedExchangeKeepsTheDialogOpen) {
  SampleDlg dlg;
  int countAfterFailure = -1;
  dlg.SetInitHook([&](CDialog& d) {
    // "12x" is not a whole number, so the exchange started by the OK below fails.
    d.SetDlgItemText(kCount, "12x");
    PostMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // This private message stands behind the OK in the queue, so it is reached only if the dialog
    // outlives the refusal.
    PostMessage(d.GetSafeHwnd(), WM_USER + 51, 0, 0);
  });
  // After the refused OK the loop still runs and takes the next message.
  struct Retry : CMessageFilter {
    SampleDlg* dlg;
    int* seen;
    // Sees messages of the modal loop before they are dispatched. TRUE consumes the marker
    // message; FALSE lets other messages take their usual way.
    BOOL PreTranslateMessage(MSG* msg) override {
      if (msg->message != WM_USER + 51) return FALSE;
      *seen = dlg->count;
      // Blanks around the number are accepted: " 42 " is read as 42.
      dlg->SetDlgItemText(kCount, " 42 ");
      PostMessage(dlg->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return TRUE;
    }
  } retry;
  retry.dlg = &dlg;
  retry.seen = &countAfterFailure;
  SetThreadMessageFilter(&retry);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The filter is a local object, so the thread must stop pointing to it before the test returns.
  SetThreadMessageFilter(nullptr);
  // A failed exchange leaves the member at its old 5; -1 would mean that the marker message was
  // never taken.
  EXPECT_EQ(countAfterFailure, 5);
  EXPECT_EQ(dlg.count, 42);
}

TEST_F(DlgBaseTest, AMessageBoxOfTheDialogIsOwnedByItAndAnswersFromTheBackend) {
  SampleDlg dlg;
  int answer = 0;
  dlg.SetInitHook([&](CDialog& d) {
    // The answer has to wait in the queue before the box opens, since no user is there to press a
    // button.
    GetHeadlessMessageBoxes().QueueAnswer(IDNO);
    answer = d.MessageBox("text", "caption", MB_YESNO | MB_ICONQUESTION);
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(answer, IDNO);
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0].text.c_str(), "text");
  EXPECT_EQ(records[0].style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_NE(records[0].owner, nullptr);
}

TEST_F(DlgBaseTest, AModalDialogDisablesItsOwnerWhileItRuns) {
  testsupport::TestWnd owner;
  owner.MakeTop(Rect(0, 0, 500, 400));
  CDialog dlg(SampleTemplate(), owner.GetSafeHwnd());
  // Starts as true, so the false expected later can come only from the probe having run.
  bool ownerEnabled = true;
  dlg.SetInitHook([&](CDialog& d) {
    // Posted ahead of the Space key, so the probe reads the owner's state before Cancel ends the
    // dialog.
    PostMessage(d.GetSafeHwnd(), WM_USER + 50, 0, 0);
    PostMessage(d.GetDlgItemHwnd(IDCANCEL), WM_KEYDOWN, VK_SPACE, 0);
    PostMessage(d.GetDlgItemHwnd(IDCANCEL), WM_KEYUP, VK_SPACE, 0);
  });
  // The owner's state is read inside the loop, once the dialog runs.
  owner.hook = [&](testsupport::TestWnd&, UINT, WPARAM, LPARAM, LRESULT*) { return false; };
  struct Probe : CMessageFilter {
    HWND owner;
    bool* enabled;
    BOOL PreTranslateMessage(MSG* msg) override {
      if (msg->message == WM_USER + 50) *enabled = IsWindowEnabled(owner) != 0;
      // The probe only looks; consuming messages here would keep the Space key from the Cancel
      // button.
      return FALSE;
    }
  } probe;
  probe.owner = owner.GetSafeHwnd();
  probe.enabled = &ownerEnabled;
  SetThreadMessageFilter(&probe);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  SetThreadMessageFilter(nullptr);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner.GetSafeHwnd()));
}

TEST_F(DlgBaseTest, AModelessDialogRunsInTheCallersLoop) {
  SampleDlg dlg;
  ASSERT_TRUE(dlg.CreateModeless());
  EXPECT_TRUE(IsWindowVisible(dlg.GetSafeHwnd()));
  PostMessage(dlg.GetDlgItemHwnd(kHello), WM_KEYDOWN, VK_SPACE, 0);
  PostMessage(dlg.GetDlgItemHwnd(kHello), WM_KEYUP, VK_SPACE, 0);
  // This pump dispatches without any dialog key handling; Space still works because the button
  // itself turns the key-down and key-up into a click.
  dlgtest::PumpAll();
  EXPECT_EQ(dlg.hellos, 1);
  dlg.SendMessage(WM_CLOSE);
  EXPECT_FALSE(IsWindowVisible(dlg.GetSafeHwnd()));
}

// Two radio groups side by side: the second starts with WS_GROUP, and an
// edit ends the first one for a group without a following group start.
class RadioDlg : public CDialog {
public:
  static DlgTemplate Template() {
    DlgTemplate t;
    t.cx = 100;
    t.cy = 80;
    t.Add(DlgItemKind::kButton, 10, "a", WS_GROUP | BS_AUTORADIOBUTTON, 0, 0, 40, 10)
        .Add(DlgItemKind::kButton, 11, "b", BS_AUTORADIOBUTTON, 0, 10, 40, 10)
        .Add(DlgItemKind::kButton, 20, "c", WS_GROUP | BS_AUTORADIOBUTTON, 0, 20, 40, 10)
        .Add(DlgItemKind::kButton, 21, "d", BS_AUTORADIOBUTTON, 0, 30, 40, 10)
        .Add(DlgItemKind::kEdit, 30, "", 0, 0, 40, 40, 10)
        .Add(DlgItemKind::kButton, 31, "e", BS_AUTORADIOBUTTON, 0, 50, 40, 10);
    return t;
  }
  RadioDlg() : CDialog(Template()) {}
  // The number is the index of the checked button within its group, counted from 0 and not an id:
  // 1 stands for button 11.
  int first = 1;
  int second = 0;

protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Radio(dx, 10, first);
    DDX_Radio(dx, 20, second);
  }
};

TEST_F(DlgBaseTest, ARadioGroupEndsAtTheNextGroupStartAndNoneCheckedIsMinusOne) {
  struct Case {
    int first, second;
    std::vector<int> checked;  // of 10, 11, 20, 21, 31
  };
  // In the last case -1 checks nothing, and 2 lies past the two buttons 20 and 21. Button 31 stays
  // unchecked as well, as it lies beyond the edit that ends the group. Both members then read back
  // as -1.
  const Case cases[] = {{1, 0, {0, 1, 1, 0, 0}}, {0, 1, {1, 0, 0, 1, 0}}, {-1, 2, {0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    RadioDlg dlg;
    dlg.first = c.first;
    dlg.second = c.second;
    std::vector<int> checked;
    dlg.SetInitHook([&](CDialog& d) {
      for (int id : {10, 11, 20, 21, 31}) {
        checked.push_back(static_cast<int>(::SendMessage(d.GetDlgItemHwnd(id), BM_GETCHECK, 0, 0)));
      }
      d.UpdateData(TRUE);
      d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(checked, c.checked) << c.first << " " << c.second;
    EXPECT_EQ(dlg.first, c.first < 0 || c.first > 1 ? -1 : c.first);
    EXPECT_EQ(dlg.second, c.second < 0 || c.second > 1 ? -1 : c.second);
  }
}

TEST_F(DlgBaseTest, AWholeNumberOutsideTheIntRangeFailsTheExchange) {
  SampleDlg dlg;
  std::vector<bool> results;
  dlg.SetInitHook([&](CDialog& d) {
    // The first two are one beyond the int range on either side, and the third does not even fit
    // in 64 bits, so a parser that wraps would be noticed. The last two are the limits themselves
    // and must pass.
    for (const char* text : {"2147483648", "-2147483649", "99999999999999999999", "2147483647", "-2147483648"}) {
      d.SetDlgItemText(kCount, text);
      results.push_back(d.UpdateData(TRUE) != 0);
    }
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(results, (std::vector<bool>{false, false, false, true, true}));
  // The smallest int is written as a subtraction because 2147483648 alone does not fit in an int
  // before the minus applies.
  EXPECT_EQ(dlg.count, -2147483647 - 1);
}

// A dialog that takes right-button presses before the dialog keyboard.
class PressTakingDlg : public SampleDlg {
public:
  int taken = 0;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_RBUTTONDOWN) {
      ++taken;
      return TRUE;
    }
    // The base call is what handles Tab, Enter and Escape; without it the Enter in the test below
    // would not press OK.
    return CDialog::PreTranslateMessage(msg);
  }
};

TEST_F(DlgBaseTest, TheModalLoopOffersEachMessageToTheDialogsOwnTranslationFirst) {
  PressTakingDlg dlg;
  dlg.SetInitHook([&](CDialog& d) {
    HWND name = d.GetDlgItemHwnd(kName);
    PostMessage(name, WM_RBUTTONDOWN, 0, 0);
    PostMessage(name, WM_KEYDOWN, VK_END, 0);
    PostChars(name, "!");
    // Enter still reaches the dialog keyboard and presses OK.
    PostMessage(name, WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.taken, 1);
  EXPECT_STREQ(dlg.name.c_str(), "init!");
}

// The caption bar of a dialog, as drawn, when its template's caption is
// `caption` and, when `retitled` is given, the dialog is given that text
// once it is made.
CSurface DrawnCaptionBar(const CString& caption, const char* retitled) {
  DlgTemplate t = SampleTemplate();
  t.caption = caption;
  CDialog dlg(t);
  CSurface bar;
  dlg.SetInitHook([&](CDialog& d) {
    d.ShowWindow(SW_SHOW);
    dlgtest::PumpAll();
    // The new title is set after the dialog has been shown and pumped once, so the caption bar has
    // to be redrawn to show it.
    if (retitled != nullptr) d.SetWindowText(CString(retitled));
    dlgtest::PumpAll();
    CSurface picture;
    EXPECT_TRUE(GetWindowPicture(d.GetSafeHwnd(), &picture));
    // Leaves out the frame on both sides and copies the caption rows alone. The copy outlives the
    // dialog, whose picture is at hand only inside the hook.
    bar.Resize(picture.Width() - 2 * CDialog::kFrame, CDialog::kCaptionHeight, 0);
    for (int y = 0; y < bar.Height(); ++y) {
      for (int x = 0; x < bar.Width(); ++x) bar.Row(y)[x] = picture.Row(CDialog::kFrame + y)[CDialog::kFrame + x];
    }
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  return bar;
}

TEST_F(DlgBaseTest, TheCaptionBarShowsTheTextTheDialogIsGivenInPlaceOfItsTemplatesCaption) {
  const CSurface template_ = DrawnCaptionBar("Sample", nullptr);
  const CSurface given = DrawnCaptionBar("Other title", nullptr);
  ASSERT_GT(template_.Width(), 0);
  // If both titles looked alike, the last comparison would hold even for a caption that never
  // changed.
  ASSERT_FALSE(dctest::SamePixels(template_, given));  // the two captions look different
  EXPECT_TRUE(dctest::SamePixels(DrawnCaptionBar("Sample", "Other title"), given));
}

}  // namespace
