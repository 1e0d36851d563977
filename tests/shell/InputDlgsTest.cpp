/*
 * Opens the real choice, keypad and keyboard dialogs and works them from the inside. A Run call
 * returns only once its dialog has closed, so each test first passes Inside a function that the
 * init hook runs on the new dialog. That function presses keys, copies out the captions to be
 * checked and closes the dialog; the test then examines the returned result. A recording registry
 * notes when pop-ups are added to and removed from their view.
 */
#include "shell/InputDlgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "shell/ShellInputDialogs.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlEdit.h"
#include "widgets/DlgTestSupport.h"

using namespace inputdlg;

namespace {

// Keeps additions and removals in one list, so that their order and pairing can be checked. The
// events hold plain pointers and own nothing.
class RecordingRegistry final : public IPopupRegistry {
public:
  void AddPopup(CDrawView* view, CDialog* popup) override { events.push_back({true, view, popup}); }
  void RemovePopup(CDrawView* view, CDialog* popup) override { events.push_back({false, view, popup}); }
  struct Event {
    bool added;
    CDrawView* view;
    CDialog* popup;
  };
  std::vector<Event> events;
};

// Gives a view pointer that is not null and is the same on each call, good for passing on and
// comparing. It points at an int, so it must never be dereferenced.
CDrawView* FakeView() {
  static int anchor = 0;
  return reinterpret_cast<CDrawView*>(&anchor);
}

class InputDlgsTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    dialogs.Install();
    dialogs.SetPopupRegistry(&registry);
  }
  void TearDown() override {
    // The hook's function may refer to locals of the test body, which are gone by now, so it is
    // dropped first.
    SetInputDlgInitHook(nullptr);
    UiFixture::TearDown();
  }
  // Runs `keys` inside every dialog the next call opens.
  void Inside(std::function<void(CDialog&)> keys) { SetInputDlgInitHook(std::move(keys)); }
  // SendMessage returns after the click has been handled, so the captions and the edit text can be
  // read right away.
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // Sends the cancel command itself instead of a key press, so it does not depend on the focus.
  static void Escape(CDialog& d) {
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
  }

  CShellInputDialogs dialogs;
  RecordingRegistry registry;
};

TEST_F(InputDlgsTest, TheChoiceGivesTheButtonAndCarriesTheIdAndFlag) {
  CString prompt;
  CString first;
  Inside([&](CDialog& d) {
    prompt = d.GetDlgItemText(kPrompt);
    first = d.GetDlgItemText(kChoiceFirst);
    Press(d, kChoiceSecond);
  });
  ChoiceDialogResult r = dialogs.RunChoice(FakeView(), 17, 3, "Pump?", "On", "Off");
  EXPECT_STREQ(prompt.c_str(), "Pump?");
  EXPECT_STREQ(first.c_str(), "On");
  // The second button gives 0 and the first gives 1.
  EXPECT_EQ(r.nChoice, 0);
  EXPECT_EQ(r.bClosedByButton, 1);
  EXPECT_EQ(r.nDataId, 17);
  EXPECT_EQ(r.nCallerFlag, 3);
  Inside([&](CDialog& d) { Press(d, kChoiceFirst); });
  r = dialogs.RunChoice(nullptr, 1, 0, "", "a", "b");
  EXPECT_EQ(r.nChoice, 1);
  EXPECT_EQ(r.bClosedByButton, 1);
}

// The choice is 0 here just as for the second button, so bClosedByButton is what tells the two
// apart.
TEST_F(InputDlgsTest, EscapeOnTheChoiceSetsNoResult) {
  Inside([&](CDialog& d) { Escape(d); });
  const ChoiceDialogResult r = dialogs.RunChoice(FakeView(), 17, 0, "", "On", "Off");
  EXPECT_EQ(r.bClosedByButton, 0);
  EXPECT_EQ(r.nChoice, 0);
}

TEST_F(InputDlgsTest, TheDialogsRegisterWithTheViewWhileTheyAreUp) {
  std::size_t whileUp = 0;
  // This function stays installed for both Run calls below and closes the keyboard as well.
  Inside([&](CDialog& d) {
    whileUp = registry.events.size();
    Escape(d);
  });
  dialogs.RunKeypad(FakeView(), 1, 0, 1.0f, "", 0, 0);
  // Counted while the keypad was open: it had been added but not yet removed.
  EXPECT_EQ(whileUp, 1u);
  ASSERT_EQ(registry.events.size(), 2u);
  EXPECT_TRUE(registry.events[0].added);
  EXPECT_FALSE(registry.events[1].added);
  EXPECT_EQ(registry.events[1].view, FakeView());
  EXPECT_EQ(registry.events[0].popup, registry.events[1].popup);
  // Without an owner nothing registers.
  dialogs.RunKeyboard(nullptr, 1, 0, "", "");
  EXPECT_EQ(registry.events.size(), 2u);
}

TEST_F(InputDlgsTest, ADialogTheViewClosesGivesNoResult) {
  // The view destroys its open pop-ups when its window changes.
  Inside([&](CDialog& d) {
    // A digit is typed first, to show that a started entry does not turn the closing into an
    // answer.
    Press(d, kPadFirst);
    registry.events.front().popup->DestroyWindow();
  });
  const KeypadDialogResult r = dialogs.RunKeypad(FakeView(), 5, 0, 1.0f, "", 0, 0);
  EXPECT_EQ(r.nAnswer, IDCANCEL);
  // The list already holds the keypad's two events, so the dialog that has just opened is the last
  // entry, not the first.
  Inside([&](CDialog&) { registry.events.back().popup->DestroyWindow(); });
  const ChoiceDialogResult c = dialogs.RunChoice(FakeView(), 5, 0, "", "a", "b");
  EXPECT_EQ(c.bClosedByButton, 0);
}

TEST_F(InputDlgsTest, TheKeypadShowsTheValueTypesAndClamps) {
  CString shown;
  CString prompt;
  Inside([&](CDialog& d) {
    shown = d.GetDlgItemText(kEdit);
    prompt = d.GetDlgItemText(kPrompt);
    Press(d, kPadClear);
    Press(d, kPadFirst);      // 1
    Press(d, kPadFirst + 4);  // 5
    Press(d, kPadZero);       // 0
    Press(d, IDOK);
  });
  // The limits arrive as 100, 0 and are put in order, so the typed 150 comes back as 100.
  KeypadDialogResult r = dialogs.RunKeypad(FakeView(), 5, 0, 0.5f, "Speed", 100, 0);
  EXPECT_STREQ(shown.c_str(), "0.5");
  EXPECT_STREQ(prompt.c_str(), "Speed");
  EXPECT_EQ(r.nAnswer, IDOK);
  EXPECT_FLOAT_EQ(r.fValue, 100.0f);
  EXPECT_EQ(r.nDataId, 5);

  Inside([&](CDialog& d) {
    Press(d, kPadBack);
    Press(d, kPadPoint);
    Press(d, kPadFirst + 1);  // 2
    Press(d, IDOK);
  });
  r = dialogs.RunKeypad(nullptr, 5, 0, 40.0f, "", 0, 0);
  // "40" loses its 0 and gains ".2". Equal limits leave the 4.2 unclamped.
  EXPECT_FLOAT_EQ(r.fValue, 4.2f);

  Inside([&](CDialog& d) { Escape(d); });
  r = dialogs.RunKeypad(nullptr, 5, 0, 40.0f, "", 0, 0);
  EXPECT_EQ(r.nAnswer, IDCANCEL);
}

TEST_F(InputDlgsTest, TheKeyboardTypesPinyinAndReturnsTheText) {
  CString echo;
  Inside([&](CDialog& d) {
    for (int i = 0; i < 3; ++i) Press(d, kKeyMode);
    EXPECT_STREQ(d.GetDlgItemText(kModeLabel).c_str(), GbkFromUtf8("[拼音]").c_str());
    Press(d, kKeyA + ('z' - 'a'));
    Press(d, kKeyA + ('u' - 'a'));
    Press(d, kKeyA + ('o' - 'a'));
    // Copied before the pick, which empties the echo.
    echo = d.GetDlgItemText(kEcho);
    Press(d, kKeyOne + 2);  // 佐
    // The key presses must leave the focus in the edit field.
    EXPECT_EQ(::GetFocus(), d.GetDlgItemHwnd(kEdit));
    Press(d, IDOK);
  });
  const KeyboardDialogResult r = dialogs.RunKeyboard(FakeView(), 9, 0, "T", "Name");
  EXPECT_STREQ(echo.c_str(), "zuo");
  EXPECT_EQ(r.nAnswer, IDOK);
  // The initial "T" stays, because the pick goes in at the caret behind it.
  EXPECT_STREQ(r.strResult.c_str(), (CString("T") + GbkFromUtf8("佐")).c_str());
}

TEST_F(InputDlgsTest, DialogFieldsGetTheRealKeypadAndAMaskedKeyboard) {
  char mask = 0;
  Inside([&](CDialog& d) {
    auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(d.GetDlgItemHwnd(kEdit)));
    ASSERT_NE(edit, nullptr);
    mask = edit->GetPasswordChar();
    Press(d, kKeyA);
    Press(d, IDOK);
  });
  CString text;
  ASSERT_TRUE(GetPopupInput().EditText(nullptr, "pw", true, text));
  // The mask affects only what is displayed; the text comes back in the clear.
  EXPECT_NE(mask, 0);
  EXPECT_STREQ(text.c_str(), "pwA");

  Inside([&](CDialog& d) {
    // Formatting with %g, as for float values, would show 1.23457e+08 here.
    EXPECT_STREQ(d.GetDlgItemText(kEdit).c_str(), "123456789");
    Press(d, IDOK);
  });
  double value = 0;
  ASSERT_TRUE(GetPopupInput().EditNumber(nullptr, "123456789", value));
  EXPECT_DOUBLE_EQ(value, 123456789.0);
}

TEST_F(InputDlgsTest, TheTemplatesHaveTheirSizesAndKeys) {
  // The sizes and positions are in dialog units, not pixels.
  EXPECT_EQ(ChoiceDlgTemplate().cx, 136);
  EXPECT_EQ(ChoiceDlgTemplate().cy, 43);
  EXPECT_EQ(NumKeypadDlgTemplate().cx, 139);
  EXPECT_EQ(NumKeypadDlgTemplate().cy, 59);
  const DlgTemplate k = KeyboardDlgTemplate(false);
  EXPECT_EQ(k.cx, 176);
  EXPECT_EQ(k.cy, 94);
  std::vector<int> ids;
  for (const DlgItemTemplate& item : k.items) {
    if (item.id == kKeyMode) {
      EXPECT_EQ(item.x, 160);
      EXPECT_EQ(item.y, 61);
    }
    if (item.id == kKeyZero) {
      EXPECT_EQ(item.x, 144);
    }
    if (item.id == kKeyA + 20) {  // "U"
      EXPECT_EQ(item.x, 0);
      EXPECT_EQ(item.y, 77);
    }
    ids.push_back(item.id);
  }
  // Walks the whole id range from kKeyZero to kKeyDelete, so a key that is left out or placed
  // twice fails with its id.
  for (int id = kKeyZero; id <= kKeyDelete; ++id) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
}

}  // namespace
