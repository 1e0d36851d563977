// The stored-data browser's time-range dialog driven by messages: its
// template, the exchange of every field in both directions, the keypad on a
// press in a number field, the refresh command, the refusal of a text that
// is not a whole number, the browser's moment choice through the dialog and
// a picture of the dialog with its texts.
#include "tables/SaveDataTimeRangeDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "controls/ControlHarness.h"
#include "gdi/Surface.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "storage/HisQueryFakes.h"
#include "tables/DrawSaveData.h"
#include "tables/SaveDataSupport.h"
#include "tables/TableTestSupport.h"
#include "ui/Input.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"
#include "widgets/PopupInput.h"

namespace {

using D = SaveDataTimeRangeDlg;

// Window texts and recorded draw calls hold GBK bytes, two for a Chinese character, so the UTF-8
// literals of these tests are converted before they are compared.
CString G(const char* utf8) { return GbkFromUtf8(utf8); }

// Answers the keypad from a queue and records the texts it started with.
class FakeKeypad final : public IPopupInput {
public:
  bool EditText(HWND, const CString&, bool, CString&) override {
    ++textRequests;
    return false;
  }
  bool EditNumber(HWND, const CString& text, double& value) override {
    // Recorded before the queue is looked at, so a press that ends in Cancel is logged too. On
    // Cancel the caller's value stays untouched.
    shown.push_back(text.str());
    if (answers.empty()) return false;
    const double answer = answers.front();
    answers.pop_front();
    value = answer;
    return true;
  }
  std::deque<double> answers;  // an empty queue answers Cancel
  std::vector<std::string> shown;
  int textRequests = 0;
};

// The headless UI set-up of the dialog tests with the fake keypad.
class UiState {
public:
  UiState() {
    // The order matters: the thread set-up comes first, and the queue is emptied before the box
    // records are cleared, so that a box raised by a leftover message is not counted in the new
    // test.
    InitUiThread();
    ResetInputStateForTests();
    testsupport::DrainQueue();
    GetHeadlessMessageBoxes().Reset();
    SetPopupInput(&keypad);
  }
  ~UiState() {
    // The keypad is a member of this object, so the global pointer to it is cleared before it
    // dies. Emptying the queue and giving up focus and capture keeps window state out of the next
    // test.
    SetPopupInput(nullptr);
    testsupport::DrainQueue();
    SetFocus(nullptr);
    ReleaseCapture();
    GetHeadlessMessageBoxes().Reset();
  }
  UiState(const UiState&) = delete;
  UiState& operator=(const UiState&) = delete;

  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& r : GetHeadlessMessageBoxes().GetRecords()) out.push_back(r.text.str());
    return out;
  }

  FakeKeypad keypad;
};

class SaveDataTimeRangeDlgTest : public ::testing::Test {
protected:
  // Runs the dialog with `drive` inside it. A dialog the drive leaves open
  // is cancelled once its loop has taken what the drive posted.
  int Run(const std::function<void(D&)>& drive) {
    // The hook runs inside DoModal, so drive outlives its use by reference. The Cancel below is
    // posted, not sent: it queues behind whatever drive posted, and does not change the result if
    // drive has already ended the dialog with OK.
    dlg.SetInitHook([&](CDialog&) {
      drive(dlg);
      ::PostMessage(dlg.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    return dlg.DoModal();
  }
  // Sent, not posted: when this returns, the button's command has been handled, for OK including
  // the exchange and a possible refusal.
  void Click(int id) { ::SendMessage(dlg.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // Steps that run one by one from the dialog's modal loop, each when the
  // loop takes the message posted for it; a step after the dialog ended
  // never runs.
  void Later(std::function<void()> step) {
    // A step and its message are added as a pair, and both queues are first in, first out, so the
    // n-th message runs the n-th step.
    steps.push_back(std::move(step));
    ::PostMessage(dlg.GetSafeHwnd(), kStepMessage, 0, 0);
  }
  class StepFilter final : public CMessageFilter {
  public:
    // Takes the place of the thread's filter and puts the former one back on destruction, so
    // filters must be nested like scopes. It has to exist before Run, or the step messages pass by
    // without running a step.
    explicit StepFilter(std::deque<std::function<void()>>& steps) : m_steps(steps), m_previous(GetThreadMessageFilter()) {
      SetThreadMessageFilter(this);
    }
    ~StepFilter() override { SetThreadMessageFilter(m_previous); }
    BOOL PreTranslateMessage(MSG* msg) override {
      if (msg->message != kStepMessage || m_steps.empty()) return FALSE;
      // Taken off the queue before it runs, so a step that pumps messages or adds further steps
      // cannot be started twice. The TRUE afterwards keeps the message from being dispatched.
      const std::function<void()> step = std::move(m_steps.front());
      m_steps.pop_front();
      step();
      return TRUE;
    }

  private:
    std::deque<std::function<void()>>& m_steps;
    CMessageFilter* m_previous;
  };
  static constexpr UINT kStepMessage = WM_APP + 77;

  std::string Text(int id) { return dlg.GetDlgItemText(id).str(); }
  void Type(int id, const char* text) { ::SetWindowText(dlg.GetDlgItemHwnd(id), text); }
  int Checked(int id) { return static_cast<int>(::SendMessage(dlg.GetDlgItemHwnd(id), BM_GETCHECK, 0, 0)); }
  // A press delivered as the loop delivers it: through the dialog's
  // translation first, then to the window.
  void PressOn(int id) {
    MSG msg{};
    msg.hwnd = dlg.GetDlgItemHwnd(id);
    msg.message = WM_LBUTTONDOWN;
    msg.wParam = MK_LBUTTON;
    msg.lParam = dlgtest::At(2, 2);
    // A nonzero result means the dialog has used the press itself, as it does to open the keypad;
    // the control must then not receive it as well.
    if (!dlg.PreTranslateMessage(&msg)) ::SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  }

  // Declared before the dialog so that the UI thread and the keypad are ready when it is built and
  // still there when it is destroyed.
  UiState ui;
  D dlg;
  std::deque<std::function<void()>> steps;
};

// The template as the resource gives it, in dialog units.
struct ItemSpec {
  // The labels share the id -1, so they cannot be looked up as windows by id; the template test
  // checks them by position instead.
  int id;
  DlgItemKind kind;
  const char* text;
  int x, y, cx, cy;
};

// The order is part of the check: the template test compares index by index and also picks items 6
// and 28, the period list and OK, by number. Id 1049 is the minute edit although 1047 and 1050 to
// 1055 around it are check boxes.
const ItemSpec kItems[] = {
    {1069, DlgItemKind::kButton, "所有存盘数据", 14, 9, 64, 10},
    {1070, DlgItemKind::kButton, "最近时间", 14, 23, 48, 10},
    {1071, DlgItemKind::kButton, "固定时间", 14, 37, 48, 10},
    {1072, DlgItemKind::kButton, "指定时刻的存盘数据", 14, 68, 88, 10},
    {1000, DlgItemKind::kEdit, "", 64, 20, 20, 12},
    {-1, DlgItemKind::kStatic, "分", 84, 22, 9, 8},
    {1048, DlgItemKind::kComboBox, "", 64, 36, 51, 56},
    {-1, DlgItemKind::kStatic, "时间分割点", 22, 55, 41, 8},  // one unit short of the edit: no pixel in common
    {1001, DlgItemKind::kEdit, "", 64, 52, 18, 12},
    {1002, DlgItemKind::kEdit, "", 22, 79, 20, 12},
    {-1, DlgItemKind::kStatic, "年", 44, 81, 9, 8},
    {1003, DlgItemKind::kEdit, "", 54, 79, 20, 12},
    {-1, DlgItemKind::kStatic, "月", 76, 81, 9, 8},
    {1004, DlgItemKind::kEdit, "", 86, 79, 20, 12},
    {-1, DlgItemKind::kStatic, "日", 109, 81, 9, 8},
    {1005, DlgItemKind::kEdit, "", 22, 95, 20, 12},
    {-1, DlgItemKind::kStatic, "时", 44, 97, 9, 8},
    {1049, DlgItemKind::kEdit, "", 54, 95, 20, 12},
    {-1, DlgItemKind::kStatic, "分", 76, 97, 9, 8},
    {1006, DlgItemKind::kEdit, "", 86, 95, 20, 12},
    {-1, DlgItemKind::kStatic, "秒", 109, 97, 9, 8},
    {1047, DlgItemKind::kButton, "年", 133, 52, 19, 10},
    {1050, DlgItemKind::kButton, "月", 133, 67, 19, 10},
    {1051, DlgItemKind::kButton, "日", 133, 82, 19, 10},
    {1052, DlgItemKind::kButton, "时", 133, 97, 19, 10},
    {1053, DlgItemKind::kButton, "分", 158, 52, 19, 10},
    {1054, DlgItemKind::kButton, "秒", 158, 67, 19, 10},
    {1055, DlgItemKind::kButton, "毫秒", 158, 82, 30, 10},
    {1, DlgItemKind::kButton, "确定", 128, 8, 60, 16},
    {2, DlgItemKind::kButton, "取消", 128, 27, 60, 16},
};

TEST(SaveDataTimeRangeDlgTemplateTest, TheTemplateHoldsEveryItemInOrderWithItsKindTextAndRectangle) {
  const DlgTemplate t = D::MakeTemplate();
  EXPECT_EQ(t.caption, G("设置时间范围"));
  EXPECT_EQ(t.cx, 195);
  EXPECT_EQ(t.cy, 117);
  // WS_CAPTION consists of two bits, so the masked value is compared with the whole constant; a
  // nonzero test would also pass with a mere border.
  EXPECT_EQ(t.style & WS_CAPTION, WS_CAPTION);
  ASSERT_EQ(t.items.size(), std::size(kItems));
  for (size_t i = 0; i < t.items.size(); ++i) {
    const DlgItemTemplate& item = t.items[i];
    const ItemSpec& want = kItems[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.kind, want.kind);
    EXPECT_EQ(item.text, G(want.text));
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    // The low four bits hold the type of a button or combo box as a number, not as separate flags,
    // so they are isolated here and compared for equality.
    const DWORD type = item.style & 0x0F;
    if (item.kind == DlgItemKind::kEdit) {
      EXPECT_EQ(item.style & (WS_BORDER | ES_AUTOHSCROLL), WS_BORDER | ES_AUTOHSCROLL);
    } else if (want.id >= 1069 && want.id <= 1072) {
      EXPECT_EQ(type, BS_AUTORADIOBUTTON);
      // WS_GROUP on the first radio button alone makes the four one group, in which a click clears
      // the others. A second one would split the group and allow two choices at once.
      EXPECT_EQ((item.style & WS_GROUP) != 0, want.id == 1069);
    } else if (want.id >= 1047 && want.id != 1048 && want.id != 1049 && item.kind == DlgItemKind::kButton) {
      EXPECT_EQ(type, BS_AUTOCHECKBOX);
    }
  }
  EXPECT_EQ(t.items[28].style & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(t.items[6].style & 0x0F, CBS_DROPDOWNLIST);
}

TEST_F(SaveDataTimeRangeDlgTest, ControlsLieAtTheirTemplatePositionsAndTheMillisecondBoxIsHidden) {
  std::vector<int> hidden;
  std::vector<std::string> periods;
  Run([&](D& d) {
    const CRect client(d.MapDialogRect(0, 0, 0, 0));
    for (const ItemSpec& want : kItems) {
      if (want.id < 0) continue;
      SCOPED_TRACE(want.id);
      HWND control = d.GetDlgItemHwnd(want.id);
      ASSERT_NE(control, nullptr);
      RECT rc{};
      ::GetWindowRect(control, &rc);
      // GetWindowRect gives screen coordinates, so the client origin is subtracted before the
      // result is compared with the mapped dialog units.
      POINT origin{};
      ::ClientToScreen(d.GetSafeHwnd(), &origin);
      ctrl::OffsetRect(rc, -origin.x, -origin.y);
      const RECT expected = d.MapDialogRect(want.x, want.y, want.cx, want.cy);
      EXPECT_EQ(rc.left, expected.left);
      EXPECT_EQ(rc.top, expected.top);
      EXPECT_EQ(rc.right, expected.right);
      if (want.id == D::kIdPeriod) {
        // The drop-down list's template height holds its list: closed it is
        // one line of the font (a line is 8 vertical dialog units), less
        // than two.
        const RECT line = d.MapDialogRect(0, 0, 0, 8);
        const int height = rc.bottom - rc.top;
        EXPECT_GE(height, line.bottom - line.top);
        EXPECT_LT(height, 2 * (line.bottom - line.top));
      } else {
        EXPECT_EQ(rc.bottom, expected.bottom);
      }
      // The control's own style bit is read because IsWindowVisible would also depend on the
      // dialog being shown, which it need not be while the hook runs.
      if ((GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) == 0) hidden.push_back(want.id);
    }
    auto* list = dynamic_cast<CComboBox*>(d.GetDlgItem(D::kIdPeriod));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i) periods.push_back(list->GetLBText(i).str());
    // The base units come from the dialog's 9-point font, not the stock one.
    EXPECT_NE(d.GetDialogFont(), nullptr);
  });
  EXPECT_EQ(hidden, std::vector<int>{D::kIdShowMillisecond});
  // m_nPeriodIndex is a position in this list, 4 being the fifth entry, so a changed order would
  // change what a stored number selects.
  const std::vector<std::string> expected = {G("当天").str(),   G("本月").str(),   G("本星期").str(),
                                             G("前一天").str(), G("前一月").str(), G("前星期").str()};
  EXPECT_EQ(periods, expected);
}

// Distinct values in every field, the millisecond box ticked.
void FillDistinct(D& d) {
  // The check boxes alternate and no two numbers are equal, so an exchange that swaps neighbouring
  // fields shows up. Range choice 2 is the third radio button, counted from 0.
  d.m_showParts = {1, 0, 1, 0, 1, 0, 1};
  d.m_nRangeChoice = 2;
  d.m_nPeriodIndex = 4;
  d.m_moment = {2023, 11, 30, 23, 58, 59};
  d.m_nDivisionHour = 6;
  d.m_nRecentMinutes = 45;
}

TEST_F(SaveDataTimeRangeDlgTest, TheFieldsShowInTheirControlsAndOkTakesEveryControlBack) {
  FillDistinct(dlg);
  std::vector<int> checks;
  std::vector<std::string> edits;
  int period = -1;
  std::vector<int> radios;
  const int result = Run([&](D& d) {
    for (int id : {1047, 1050, 1051, 1052, 1053, 1054, 1055}) checks.push_back(Checked(id));
    for (int id : {1002, 1003, 1004, 1005, 1049, 1006, 1001, 1000}) edits.push_back(Text(id));
    period = dynamic_cast<CComboBox*>(d.GetDlgItem(D::kIdPeriod))->GetCurSel();
    for (int id : {1069, 1070, 1071, 1072}) radios.push_back(Checked(id));
    // Now change every control.
    for (int id : {1047, 1050, 1051, 1052, 1053, 1054, 1055}) {
      ::SendMessage(d.GetDlgItemHwnd(id), BM_SETCHECK, Checked(id) == 0 ? 1 : 0, 0);
    }
    dynamic_cast<CComboBox*>(d.GetDlgItem(D::kIdPeriod))->SetCurSel(1);
    ::SendMessage(d.GetDlgItemHwnd(D::kIdFromMoment), BM_CLICK, 0, 0);
    const char* texts[] = {"2024", "1", "2", "3", "4", "5", "7", "90"};
    const int ids[] = {1002, 1003, 1004, 1005, 1049, 1006, 1001, 1000};
    for (int i = 0; i < 8; ++i) Type(ids[i], texts[i]);
    Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(checks, (std::vector<int>{1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(edits, (std::vector<std::string>{"2023", "11", "30", "23", "58", "59", "6", "45"}));
  EXPECT_EQ(period, 4);
  EXPECT_EQ(radios, (std::vector<int>{0, 0, 1, 0}));
  // The seven boxes were flipped one by one, so the pattern comes back inverted. Radio 1072 is the
  // fourth of its group, hence choice 3 below.
  EXPECT_EQ(dlg.m_showParts, (std::array<int, 7>{0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(dlg.m_nPeriodIndex, 1);
  EXPECT_EQ(dlg.m_nRangeChoice, 3);
  EXPECT_EQ(dlg.m_moment, (std::array<int, 6>{2024, 1, 2, 3, 4, 5}));
  EXPECT_EQ(dlg.m_nDivisionHour, 7);
  EXPECT_EQ(dlg.m_nRecentMinutes, 90);
  EXPECT_TRUE(UiState::BoxTexts().empty());
}

TEST_F(SaveDataTimeRangeDlgTest, TheHiddenMillisecondBoxPassesItsValueThroughBothWays) {
  for (int value : {0, 1}) {
    D d;
    // A hidden box still keeps a check state: the field goes into it when the dialog opens and is
    // read back on OK. Both values are run, since one alone could match a default and prove
    // nothing.
    d.m_showParts = {0, 0, 0, 0, 0, 0, value};
    d.SetInitHook([&](CDialog&) {
      EXPECT_EQ(::SendMessage(d.GetDlgItemHwnd(D::kIdShowMillisecond), BM_GETCHECK, 0, 0), value);
      ::SendMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.m_showParts[6], value);
  }
}

TEST_F(SaveDataTimeRangeDlgTest, CancelLeavesTheFieldsAsTheyWere) {
  FillDistinct(dlg);
  const int result = Run([&](D& d) {
    // Both changes would show if Cancel ran the exchange: the year would become 1999 and the range
    // choice 0.
    Type(D::kIdYear, "1999");
    ::SendMessage(d.GetDlgItemHwnd(D::kIdAllData), BM_CLICK, 0, 0);
    ::SendMessage(d.GetDlgItemHwnd(IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dlg.m_moment[0], 2023);
  EXPECT_EQ(dlg.m_nRangeChoice, 2);
}

TEST_F(SaveDataTimeRangeDlgTest, APressOnEachNumberFieldOpensTheKeypadWithItsNumberAndWritesAWholeNumber) {
  FillDistinct(dlg);
  const int ids[] = {1000, 1001, 1002, 1003, 1004, 1005, 1049, 1006};
  const char* before[] = {"45", "6", "2023", "11", "30", "23", "58", "59"};
  std::vector<std::string> after;
  Run([&](D&) {
    for (int i = 0; i < 8; ++i) {
      // The answers run from 0.9 to 70.9 and the expected texts from 0 to 70, so the fraction is
      // cut off; rounding would give 1 and 71. Queuing one answer per press ties it to its field.
      ui.keypad.answers.push_back(10.0 * i + 0.9);
      PressOn(ids[i]);
      after.push_back(Text(ids[i]));
    }
  });
  ASSERT_EQ(ui.keypad.shown.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ui.keypad.shown[static_cast<size_t>(i)], before[i]);
    EXPECT_EQ(after[static_cast<size_t>(i)], std::to_string(10 * i)) << ids[i];
  }
  EXPECT_EQ(ui.keypad.textRequests, 0);
}

TEST_F(SaveDataTimeRangeDlgTest, TheKeypadKeepsTheTextOnCancelAndClampsToItsLimits) {
  dlg.m_nRecentMinutes = 12;
  std::vector<std::string> texts;
  Run([&](D&) {
    PressOn(D::kIdMinutes);  // no answer: Cancel
    texts.push_back(Text(D::kIdMinutes));
    // A number from the keypad is limited to the range -10000 to 10000: -25000 is written as
    // -10000 and, in the year field, 123456 as 10000.
    ui.keypad.answers.push_back(-25000.0);
    PressOn(D::kIdMinutes);
    texts.push_back(Text(D::kIdMinutes));
    ui.keypad.answers.push_back(123456.0);
    PressOn(D::kIdYear);
    texts.push_back(Text(D::kIdYear));
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"12", "-10000", "10000"}));
}

TEST_F(SaveDataTimeRangeDlgTest, APressElsewhereOrOnADisabledFieldIsNotTakenByTheKeypad) {
  // Both flags start with the wrong answer, so the test fails if the hook does not get as far as
  // setting them.
  bool disabledTaken = true;
  bool checkTaken = true;
  int checkAfter = -1;
  Run([&](D& d) {
    ::EnableWindow(d.GetDlgItemHwnd(D::kIdDay), FALSE);
    MSG msg{};
    msg.hwnd = d.GetDlgItemHwnd(D::kIdDay);
    msg.message = WM_LBUTTONDOWN;
    disabledTaken = d.PreTranslateMessage(&msg) != 0;
    msg.hwnd = d.GetDlgItemHwnd(D::kIdShowDay);
    checkTaken = d.PreTranslateMessage(&msg) != 0;
    // Other messages on a number field are not the keypad's either.
    msg.hwnd = d.GetDlgItemHwnd(D::kIdYear);
    msg.message = WM_LBUTTONUP;
    EXPECT_FALSE(d.PreTranslateMessage(&msg));
    // Press and release together make a click. The box ends up ticked, which shows that the dialog
    // let the press through to it.
    PressOn(D::kIdShowDay);
    ::SendMessage(d.GetDlgItemHwnd(D::kIdShowDay), WM_LBUTTONUP, 0, dlgtest::At(2, 2));
    checkAfter = Checked(D::kIdShowDay);
  });
  EXPECT_FALSE(disabledTaken);
  EXPECT_FALSE(checkTaken);
  EXPECT_EQ(checkAfter, 1);
  EXPECT_TRUE(ui.keypad.shown.empty());
}

TEST_F(SaveDataTimeRangeDlgTest, APressPostedToTheModalLoopReachesTheKeypadThroughTheDialog) {
  dlg.m_nDivisionHour = 3;
  ui.keypad.answers.push_back(8.0);
  // Posted messages take the route of real input: the modal loop passes the press through the
  // dialog's translation, and OK then reads the 8 the keypad wrote. The Cancel that Run posts is
  // queued after OK.
  const int result = Run([&](D& d) {
    HWND edit = d.GetDlgItemHwnd(D::kIdDivisionHour);
    ::PostMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(2, 2));
    ::PostMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(ui.keypad.shown, std::vector<std::string>{"3"});
  EXPECT_EQ(dlg.m_nDivisionHour, 8);
}

TEST_F(SaveDataTimeRangeDlgTest, TheRefreshCommandShowsTheNormalisedNumbers) {
  struct Case {
    const char* typed;
    const char* shown;
    int value;
  };
  // Blanks, a plus sign, leading zeros and a negative zero are accepted and written back in plain
  // form, " 007" as 7 and "-0" as 0. The year is typed as "0012" too, to show that one command
  // refreshes more than one field.
  const Case cases[] = {{" 007", "7", 7}, {"+5", "5", 5}, {"-0", "0", 0}, {"  -12 ", "-12", -12}};
  for (const Case& c : cases) {
    D d;
    std::string shown;
    std::string otherShown;
    d.SetInitHook([&](CDialog&) {
      ::SetWindowText(d.GetDlgItemHwnd(D::kIdMinutes), c.typed);
      ::SetWindowText(d.GetDlgItemHwnd(D::kIdYear), "0012");
      ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(D::kCmdRefreshFields, 0), 0);
      shown = d.GetDlgItemText(D::kIdMinutes).str();
      otherShown = d.GetDlgItemText(D::kIdYear).str();
      // The refresh has already stored the number, so m_nRecentMinutes holds the new value
      // although the dialog ends with Cancel and no OK follows.
      d.EndDialog(IDCANCEL);
    });
    d.DoModal();
    EXPECT_EQ(shown, c.shown) << c.typed;
    EXPECT_EQ(otherShown, "12");
    EXPECT_EQ(d.m_nRecentMinutes, c.value) << c.typed;
  }
  EXPECT_TRUE(UiState::BoxTexts().empty());
}

TEST_F(SaveDataTimeRangeDlgTest, ATextThatIsNotAWholeNumberIsRefusedAndOkKeepsTheDialogOpen) {
  FillDistinct(dlg);
  std::vector<int> stepsRun;
  bool focusOnYear = false;
  std::array<int, 7> partsAfterRefusal{};
  int minutesAfterRefusal = 0;
  std::vector<std::string> refreshTexts;
  StepFilter filter(steps);
  const int result = Run([&](D& d) {
    // The year is exchanged after the check boxes and before the division
    // hour and the minutes.
    ::SendMessage(d.GetDlgItemHwnd(D::kIdShowMonth), BM_SETCHECK, 1, 0);
    Type(D::kIdYear, "20x4");
    Type(D::kIdMinutes, "50");
    // OK is pressed from the modal loop and not from the hook, so the later steps can show that
    // the loop goes on after a refusal.
    Later([&] { Click(IDOK); });
    Later([&] {
      stepsRun.push_back(1);
      focusOnYear = ::GetFocus() == d.GetDlgItemHwnd(D::kIdYear);
      // The exchange stops at the refused year and does not undo what came before it: the month
      // box is already stored as 1, while the minutes still hold 45 although their control says
      // 50.
      partsAfterRefusal = d.m_showParts;
      minutesAfterRefusal = d.m_nRecentMinutes;
      // The refresh command refuses it too and leaves the controls alone.
      ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(D::kCmdRefreshFields, 0), 0);
      refreshTexts = {Text(D::kIdYear), Text(D::kIdMinutes)};
      // Beyond the int range is not a whole number either.
      Type(D::kIdYear, "2147483648");
      // 2147483648 is one more than the largest 32-bit int. This is the third refusal, after the
      // first OK and the refresh, which accounts for the three boxes expected at the end.
      Click(IDOK);
    });
    Later([&] {
      stepsRun.push_back(2);
      Type(D::kIdYear, "2024");
      Click(IDOK);
    });
    // Reached only when the last OK left the dialog open.
    Later([&] {
      stepsRun.push_back(3);
      d.EndDialog(IDCANCEL);
    });
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(stepsRun, (std::vector<int>{1, 2}));
  EXPECT_TRUE(focusOnYear);
  EXPECT_EQ(partsAfterRefusal[1], 1);
  EXPECT_EQ(minutesAfterRefusal, 45);
  EXPECT_EQ(refreshTexts, (std::vector<std::string>{"20x4", "50"}));
  const std::string refusal = G("请输入一个整数。").str();
  EXPECT_EQ(UiState::BoxTexts(), (std::vector<std::string>{refusal, refusal, refusal}));
  // The refusals carry the application's title.
  for (const auto& box : GetHeadlessMessageBoxes().GetRecords()) EXPECT_EQ(box.caption, G("VEXO模拟运行环境"));
  EXPECT_EQ(dlg.m_moment[0], 2024);
  EXPECT_EQ(dlg.m_nRecentMinutes, 50);
}

// The browser's settings button with the real dialog behind a host.
class DialogHost final : public ISaveDataHost {
public:
  explicit DialogHost(CRunContext& run) : m_run(run) { EXPECT_TRUE(m_run.faces.Set<ISaveDataHost>(this)); }
  ~DialogHost() override {
    if (m_run.faces.Get<ISaveDataHost>() == this) m_run.faces.Remove<ISaveDataHost>();
  }
  DialogHost(const DialogHost&) = delete;
  DialogHost& operator=(const DialogHost&) = delete;
  std::int32_t WindowNumberOf(const CDrawObj&) override { return 1; }
  void SendPrintWindow(std::int32_t) override {}
  bool RunRangeDialog(SaveDataRangeChoice& choice) override {
    ++runs;
    // Runs the real dialog and hands it to drive through the hook. drive must be set before the
    // button is pressed, because calling an empty std::function throws.
    return D::Run(nullptr, choice, [&](CDialog& d) { drive(dynamic_cast<D&>(d)); });
  }
  std::function<void(D&)> drive;
  int runs = 0;

private:
  CRunContext& m_run;
};

class SaveDataRangeThroughDialogTest : public hisq::HisQueryClockTest {
protected:
  void SetUp() override {
    HisQueryClockTest::SetUp();
    ui = std::make_unique<UiState>();
    // The clock is set before the browser is loaded and queried, and the dialog later opens on
    // this time. The record starts in mode 1, recent minutes, so the change to mode 4 is visible.
    SetNow(2024, 6, 16, 12, 30, 15);
    saverec::Browser record = savetest::SequenceTimeValue("VEXO_Time", "0|0", "", "2|0");
    record.rowCount = 11;
    record.settings = 1;
    record.rangeMode = 1;
    browser = std::make_unique<CDrawSaveData>();
    browser->m_pDocument = &document;
    ASSERT_TRUE(savetest::LoadBrowser(*browser, record));
    browser->SetData(&data);
    browser->SetHistoryServices(HisQueryServices{&tables, &source});
    // The table stays empty, since the test looks at the bounds of the queries and not at rows.
    tables.AddTable("Group1", {"Value"});
    browser->Update(nullptr, 0);
  }
  void TearDown() override {
    // The browser goes first, while the UI state and the test clock are still in place; the base
    // fixture was set up first and is torn down last.
    browser.reset();
    ui.reset();
    HisQueryClockTest::TearDown();
  }
  static std::string Text(D& d, int id) { return d.GetDlgItemText(id).str(); }

  std::unique_ptr<UiState> ui;
  hisq::FakeTableSource tables;
  hisq::FakeDataSource source;
  FakeTableData data;
  std::unique_ptr<CDrawSaveData> browser;
  // The browser's document: the host goes into its run context.
  ListDocument document;
  // Declared after the document, so it is destroyed first and can still take itself out of the
  // document's run context.
  DialogHost host{document.run};
};

TEST_F(SaveDataRangeThroughDialogTest, TheMomentChoiceFromTheDialogBecomesRangeModeFourFromThatMoment) {
  std::vector<std::string> momentShown;
  std::vector<int> radiosShown;
  host.drive = [&](D& d) {
    for (int id : {1002, 1003, 1004, 1005, 1049, 1006}) momentShown.push_back(Text(d, id));
    for (int id : {1069, 1070, 1071, 1072}) {
      radiosShown.push_back(static_cast<int>(::SendMessage(d.GetDlgItemHwnd(id), BM_GETCHECK, 0, 0)));
    }
    ::SendMessage(d.GetDlgItemHwnd(D::kIdFromMoment), BM_CLICK, 0, 0);
    const char* moment[] = {"2024", "1", "1", "0", "0", "0"};
    const int ids[] = {1002, 1003, 1004, 1005, 1049, 1006};
    for (int i = 0; i < 6; ++i) ::SetWindowText(d.GetDlgItemHwnd(ids[i]), moment[i]);
    ::SendMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
  };
  // Taken before the button is pressed because the update in SetUp may already have queried; a
  // greater count afterwards shows that the new range caused a load.
  const size_t queriesBefore = tables.calls.size();
  browser->ButtonAction(2);
  ASSERT_EQ(host.runs, 1);
  // The dialog opened on the current time and the browser's recent-minutes mode.
  EXPECT_EQ(momentShown, (std::vector<std::string>{"2024", "6", "16", "12", "30", "15"}));
  EXPECT_EQ(radiosShown, (std::vector<int>{0, 1, 0, 0}));
  // A reference, so the check after the second run sees the browser's current range and not a copy
  // made here.
  const HisTimeRangeSettings& range = browser->m_query.range;
  EXPECT_EQ(range.rangeMode, HisTimeRangeSettings::kModeFixedStart);
  EXPECT_EQ(std::vector<int>(range.fixedStart, range.fixedStart + 6), (std::vector<int>{2024, 1, 1, 0, 0, 0}));
  ASSERT_GT(tables.calls.size(), queriesBefore);
  EXPECT_EQ(tables.calls.back().start, hisq::Dt(2024, 1, 1, 0, 0, 0));

  // Opened again, mode 4 shows as the moment choice, with the moment reset
  // to the current time; Cancel keeps the range.
  momentShown.clear();
  radiosShown.clear();
  host.drive = [&](D& d) {
    for (int id : {1002, 1003, 1004}) momentShown.push_back(Text(d, id));
    for (int id : {1069, 1070, 1071, 1072}) {
      radiosShown.push_back(static_cast<int>(::SendMessage(d.GetDlgItemHwnd(id), BM_GETCHECK, 0, 0)));
    }
    ::SendMessage(d.GetDlgItemHwnd(IDCANCEL), BM_CLICK, 0, 0);
  };
  browser->ButtonAction(2);
  EXPECT_EQ(momentShown, (std::vector<std::string>{"2024", "6", "16"}));
  EXPECT_EQ(radiosShown, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(range.rangeMode, HisTimeRangeSettings::kModeFixedStart);
}

// The dialog's picture with a renderer of fixed metrics that fills a cell
// of the text colour for each byte of a text (a Chinese character is two).
class SaveDataTimeRangePictureTest : public ::testing::Test {
protected:
  // The font is created after the UI state and released before it. The pixel counts of the test
  // rest on its fixed cells.
  void SetUp() override { ui = std::make_unique<UiState>(); font = std::make_unique<ctltest::FixedTestFont>(); }
  void TearDown() override {
    font.reset();
    ui.reset();
  }
  std::unique_ptr<UiState> ui;
  std::unique_ptr<ctltest::FixedTestFont> font;
};

TEST_F(SaveDataTimeRangePictureTest, TheControlsShowAtTheirTemplatePositionsWithTheirTexts) {
  D dlg;
  dlg.m_showParts = {1, 1, 1, 1, 1, 1, 1};
  dlg.m_moment = {2024, 1, 1, 0, 0, 0};
  // Modeless, because the dialog has to stay open while the test goes on. Pumping the queue lets
  // it paint before the picture is taken.
  ASSERT_TRUE(dlg.CreateModeless());
  dlgtest::PumpAll();
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(dlg.GetSafeHwnd(), &picture));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
  auto count = [&](const RECT& rc, COLORREF colour) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) n += picture.GetPixel(x, y) == colour ? 1 : 0;
    }
    return n;
  };
  // The base units of the fixed font: 9 points are 12 pixels, cells 6 wide.
  const DlgBaseUnits units = dlg.GetBaseUnits();
  ASSERT_EQ(units.cx, 6);
  ASSERT_EQ(units.cy, 12);
  // By hand: "所有存盘数据" at (14, 9) is at 3 + 21 = 24, 23 + 13.5 -> 37.
  const RECT firstRadio = dlg.MapDialogRect(14, 9, 64, 10);
  // A horizontal dialog unit is a quarter of the 6-pixel width and a vertical one an eighth of the
  // 12-pixel height: 14 * 6 / 4 = 21, and 9 * 12 / 8 = 13.5, which becomes 14.
  EXPECT_EQ(firstRadio.left, 24);
  EXPECT_EQ(firstRadio.top, 3 + 20 + 14);
  for (const ItemSpec& item : kItems) {
    SCOPED_TRACE(item.text);
    const RECT rc = dlg.MapDialogRect(item.x, item.y, item.cx, item.cy);
    const bool hasText = item.text[0] != '\0';
    if (item.id == D::kIdShowMillisecond) {
      // The millisecond part is switched on above, yet the whole rectangle of its box must be
      // plain dialog background.
      EXPECT_EQ(count(rc, face), (rc.right - rc.left) * (rc.bottom - rc.top));
    } else if (hasText) {
      // At least one character cell (6 x 12 less its gap) of ink.
      EXPECT_GE(count(rc, ink), 5 * 8);
    } else if (item.kind == DlgItemKind::kEdit) {
      // A framed white field.
      EXPECT_NE(picture.GetPixel(rc.left, (rc.top + rc.bottom) / 2), face);
      // The pixel just outside the field has to differ from the one on its edge, which shows a
      // border there. A label touching the edit could disturb this; the one before the division
      // hour ends at 22 + 41 = 63, short of 64.
      EXPECT_NE(picture.GetPixel(rc.left - 1, (rc.top + rc.bottom) / 2), picture.GetPixel(rc.left, (rc.top + rc.bottom) / 2));
      EXPECT_GT(count(rc, GetSysColor(COLOR_WINDOW)), 0);
      // Its number ("2024" or "0").
      EXPECT_GE(count(rc, ink), 20);
    }
  }
  // Every text is drawn, the hidden box's excepted; the caption on its bar.
  std::vector<std::string> drawn;
  for (const auto& call : font->calls) drawn.push_back(call.text);
  // Looks for a whole text among the recorded draw calls, so a label drawn in pieces or cut short
  // would not count.
  auto wasDrawn = [&](const char* utf8) {
    return std::find(drawn.begin(), drawn.end(), G(utf8).str()) != drawn.end();
  };
  for (const char* text : {"设置时间范围", "所有存盘数据", "最近时间", "固定时间", "指定时刻的存盘数据", "时间分割点", "年", "月",
                           "日", "时", "分", "秒", "确定", "取消", "当天"}) {
    EXPECT_TRUE(wasDrawn(text)) << text;
  }
  EXPECT_FALSE(wasDrawn("毫秒"));
  const RECT bar = ctrl::MakeRect(CDialog::kFrame, CDialog::kFrame, CDialog::kFrame + 80,
                                  CDialog::kFrame + CDialog::kCaptionHeight);
  // The caption's six characters take 12 cells of 6 pixels, 72 in all, and so fit into the 80
  // pixels examined after the frame.
  EXPECT_GE(count(bar, GetSysColor(COLOR_CAPTIONTEXT)), 6 * 5 * 8);
  // Destroyed here, while the font and the UI state that TearDown releases still exist.
  dlg.DestroyWindow();
}

}  // namespace
