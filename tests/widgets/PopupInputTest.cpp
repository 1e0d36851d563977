/*
 * Drives the pop-up keyboard and keypad that open when an edit of a dialog is pressed, and checks
 * what comes back into that edit. A test hands Run two callbacks: one works on the host dialog,
 * the other presses keys inside a pop-up that the first one opened. Both use sent messages, which
 * return only once handled, so the pop-up has closed again by the time the host callback reads the
 * field. Besides the text, the host's record of EN_CHANGE shows which fields were written and how
 * often.
 */
#include "widgets/PopupInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "widgets/CtrlCommon.h"
#include "widgets/CtrlEdit.h"
#include "widgets/DlgBase.h"
#include "widgets/DlgTestSupport.h"
#include "os/MessageBox.h"

using namespace popupinput;

namespace {

constexpr int kText = 1100;
constexpr int kPassword = 1101;
constexpr int kInteger = 1102;
constexpr int kReal = 1103;
constexpr int kDisabled = 1104;

// A dialog whose edits open the pop-up input; it counts EN_CHANGE.
class HostDlg : public CDialog {
public:
  HostDlg() : CDialog(MakeTemplate()) {}
  // Control ids in order of arrival, one entry per notification, so a test can check the number of
  // writes as well as their target.
  std::vector<int> changes;

protected:
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override {
    // The two number fields are picked by id first: they are edits too, and the test on the kind
    // below would make them text fields.
    if (item.id == kInteger) return std::make_unique<CPopupInputEdit>(*this, 0, 1);
    if (item.id == kReal) return std::make_unique<CPopupInputEdit>(*this, 0, 0);
    if (item.kind == DlgItemKind::kEdit) return std::make_unique<CPopupInputEdit>(*this, 1, 0);
    return CDialog::MakeControl(item);
  }
  BOOL OnCommand(WORD id, WORD code, HWND) override {
    if (code == EN_CHANGE) changes.push_back(id);
    return FALSE;
  }

private:
  static DlgTemplate MakeTemplate() {
    DlgTemplate t;
    t.caption = "Host";
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 160;
    t.cy = 100;
    t.Add(DlgItemKind::kEdit, kText, "abc", WS_TABSTOP, 10, 10, 80, 12)
        .Add(DlgItemKind::kEdit, kPassword, "", WS_TABSTOP | ES_PASSWORD, 10, 26, 80, 12)
        .Add(DlgItemKind::kEdit, kInteger, "7", WS_TABSTOP, 10, 42, 80, 12)
        .Add(DlgItemKind::kEdit, kReal, "", WS_TABSTOP, 10, 58, 80, 12)
        .Add(DlgItemKind::kEdit, kDisabled, "old", WS_TABSTOP | WS_DISABLED, 10, 74, 80, 12)
        .Add(DlgItemKind::kButton, IDOK, "OK", BS_DEFPUSHBUTTON, 100, 10, 50, 14);
    return t;
  }
};

class PopupInputTest : public dlgtest::UiFixture {
protected:
  // The hook holds references to locals of the test body, so it must not outlive the test.
  void TearDown() override {
    SetPopupInputInitHook(nullptr);
    UiFixture::TearDown();
  }
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // The button-down alone opens the pop-up; no button-up is sent. The call returns after the
  // pop-up has ended.
  static void PressOn(CDialog& d, int id) {
    ::SendMessage(d.GetDlgItemHwnd(id), WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(3, 3));
  }
  // Runs the host; `drive` runs inside it, `keys` inside every pop-up.
  void Run(const std::function<void(HostDlg&)>& drive, const std::function<void(CDialog&)>& keys) {
    SetPopupInputInitHook(keys);
    // The whole scenario runs while the host is being initialised; EndDialog then lets DoModal
    // return without waiting for input.
    host.SetInitHook([&](CDialog&) {
      drive(host);
      host.EndDialog(IDCANCEL);
    });
    host.DoModal();
  }
  // Built together with the fixture, thus before SetUp runs; its window exists only during DoModal
  // in Run.
  HostDlg host;
};

TEST_F(PopupInputTest, TheKeyboardStartsWithTheTextAndOkWritesTheResultBack) {
  CString shownFirst;
  CString after;
  Run(
      [&](HostDlg& d) {
        PressOn(d, kText);
        after = d.GetDlgItemText(kText);
      },
      [&](CDialog& k) {
        // kEdit is the pop-up's own edit, not a field of the host.
        shownFirst = k.GetDlgItemText(kEdit);
        Press(k, kKeyA + ('Q' - 'A'));
        Press(k, kKeyMode);  // lower case
        Press(k, kKeyA + ('Q' - 'A'));
        Press(k, kKeyOne + 6);  // "7"
        Press(k, kKeyBack);
        Press(k, kKeyZero);
        Press(k, kKeyMode);  // symbols: the "1" key gives "!"
        Press(k, kKeyOne);
        Press(k, IDOK);
      });
  EXPECT_STREQ(shownFirst.c_str(), "abc");
  EXPECT_STREQ(after.c_str(), "abcQq0!");
  // Seven characters end up in the field through a single EN_CHANGE: keys pressed in the pop-up do
  // not reach the host, only OK does.
  EXPECT_EQ(host.changes, std::vector<int>{kText});
}

TEST_F(PopupInputTest, APasswordEditGetsAMaskedKeyboard) {
  CString shown;
  char mask = 0;
  CString after;
  Run(
      [&](HostDlg& d) {
        d.SetDlgItemText(kPassword, "pw");
        PressOn(d, kPassword);
        after = d.GetDlgItemText(kPassword);
      },
      [&](CDialog& k) {
        auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(k.GetDlgItemHwnd(kEdit)));
        ASSERT_NE(edit, nullptr);
        mask = edit->GetPasswordChar();
        Press(k, kKeyA + 23);  // "X"
        shown = edit->GetShownText();
        Press(k, IDOK);
      });
  EXPECT_NE(mask, 0);
  // "pw" from the host plus the typed "X" makes three characters, each shown as the mask.
  EXPECT_STREQ(shown.c_str(), CString(mask, 3).c_str());
  EXPECT_STREQ(after.c_str(), "pwX");
}

TEST_F(PopupInputTest, TheKeypadWritesWholeOrRealNumbersAndCancelKeepsTheText) {
  CString whole;
  CString real;
  CString cancelled;
  // Counts the pop-ups: 1 is the whole number, 2 the real one, 3 the whole number again, which is
  // cancelled.
  int run = 0;
  Run(
      [&](HostDlg& d) {
        PressOn(d, kInteger);  // "7" then "-", "1", "2", ".", "5" after CE
        whole = d.GetDlgItemText(kInteger);
        PressOn(d, kReal);
        real = d.GetDlgItemText(kReal);
        PressOn(d, kInteger);
        cancelled = d.GetDlgItemText(kInteger);
      },
      [&](CDialog& k) {
        ++run;
        if (run == 3) {
          Press(k, kPadOne);
          Press(k, IDCANCEL);
          return;
        }
        // Clearing first drops the "7" the field started with. The trailing zero is taken off
        // again, so the keypad holds -12.5 at OK.
        Press(k, kPadClear);
        Press(k, kPadMinus);
        Press(k, kPadOne);
        Press(k, kPadOne + 1);
        Press(k, kPadPoint);
        Press(k, kPadOne + 4);
        Press(k, kPadZero);
        Press(k, kPadBack);
        Press(k, IDOK);
      });
  // The point counts in a whole-number field as well: -12.5 loses its fraction, whereas an ignored
  // point would have given -125.
  EXPECT_STREQ(whole.c_str(), "-12");
  EXPECT_STREQ(real.c_str(), "-12.500000");
  EXPECT_STREQ(cancelled.c_str(), "-12");
  // The cancelled third pop-up adds no entry, although a digit was pressed in it.
  EXPECT_EQ(host.changes, (std::vector<int>{kInteger, kReal}));
}

TEST_F(PopupInputTest, AClickElsewhereOrOnADisabledControlIsNotTaken) {
  int popups = 0;
  // Starting at -1 makes sure that a 0 below was really returned by the call.
  int wrongWindow = -1;
  int disabled = -1;
  int unknownId = -1;
  Run(
      [&](HostDlg& d) {
        // The window belongs to kText but the id names kPassword, so the two do not match.
        wrongWindow = PopupInputForDlgItem(&d, d.GetDlgItemHwnd(kText), kPassword, 1, 0);
        disabled = PopupInputForDlgItem(&d, d.GetDlgItemHwnd(kDisabled), kDisabled, 1, 0);
        unknownId = PopupInputForDlgItem(&d, d.GetDlgItemHwnd(kText), 4242, 1, 0);
        EXPECT_STREQ(d.GetDlgItemText(kDisabled).c_str(), "old");
      },
      [&](CDialog& k) {
        // Should a pop-up open after all, cancelling it keeps the test from waiting in its loop;
        // the count then reports it.
        ++popups;
        Press(k, IDCANCEL);
      });
  EXPECT_EQ(wrongWindow, 0);
  EXPECT_EQ(disabled, 0);
  EXPECT_EQ(unknownId, 0);
  EXPECT_EQ(popups, 0);
}

// An installed pop-up input replaces the built-in one.
class FakeInput : public IPopupInput {
public:
  bool EditText(HWND, const CString& text, bool masked, CString& result) override {
    seen = text;
    wasMasked = masked;
    result = "typed";
    return true;
  }
  // Hands out the queued numbers one per call, in order, and 0.0 once they are used up.
  bool EditNumber(HWND, const CString&, double& value) override {
    value = numbers.empty() ? 0.0 : numbers.front();
    if (!numbers.empty()) numbers.erase(numbers.begin());
    return true;
  }
  // One value above the upper limit, one below the lower, and one just inside with a fraction.
  std::vector<double> numbers = {1e12, -20000.5, -9999.75};
  CString seen;
  bool wasMasked = false;
};

TEST_F(PopupInputTest, AnInstalledInputIsUsedAndNumbersAreLimited) {
  FakeInput fake;
  SetPopupInput(&fake);
  CString text;
  CString number;
  CString real;
  CString inside;
  Run(
      [&](HostDlg& d) {
        PressOn(d, kPassword);
        text = d.GetDlgItemText(kPassword);
        PressOn(d, kInteger);
        number = d.GetDlgItemText(kInteger);
        PressOn(d, kReal);
        real = d.GetDlgItemText(kReal);
        PressOn(d, kInteger);
        inside = d.GetDlgItemText(kInteger);
      },
      nullptr);
  // The installed input is a local of this test, so it has to be taken out before the function
  // returns.
  SetPopupInput(nullptr);
  EXPECT_TRUE(fake.wasMasked);
  EXPECT_STREQ(text.c_str(), "typed");
  // The keypad of a dialog field limits to -10000 .. 10000.
  EXPECT_STREQ(number.c_str(), "10000");
  EXPECT_STREQ(real.c_str(), "-10000.000000");
  // -9999.75 is within the limits and is cut toward zero; rounding would have given -10000.
  EXPECT_STREQ(inside.c_str(), "-9999");
}

}  // namespace
