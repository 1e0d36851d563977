// The trend curve's start-time and properties dialogs driven by messages:
// what each shows and enables, what typed and popped-up input gives and
// what OK hands back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curves/ColorPicker.h"
#include "curves/CurvePickerLayout.h"
#include "curves/CurvePropDlg.h"
#include "curves/CurvePropDlgTestSupport.h"
#include "curves/CurveTimeDlg.h"
#include "curves/LineStylePicker.h"
#include "curves/PlanDlgTestSupport.h"
#include "os/Clock.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "userdlg/UserManagerDlgTickList.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlList.h"

namespace {

using namespace curvedlg;
using dlgtest::At;
using plandlgtest::DlgFixture;

// A time whose status is not valid comes back as the word "invalid" and is never formatted, so a
// failed comparison says what went wrong with the date.
std::string Show(const COleDateTime& t) {
  if (t.GetStatus() != COleDateTime::valid) return "invalid";
  return hiscurve::FormatTime(t).str();
}

bool Enabled(CDialog& d, int id) { return ::IsWindowEnabled(d.GetDlgItemHwnd(id)) != 0; }
// BM_GETCHECK answers 1 for a checked button; any other state, the indeterminate one included,
// counts as not checked.
bool Checked(CDialog& d, int id) { return ::SendMessage(d.GetDlgItemHwnd(id), BM_GETCHECK, 0, 0) == 1; }
std::string Text(CDialog& d, int id) { return d.GetDlgItemText(id).str(); }

// Each test starts on a window of exactly one hour, 10:20:30 to 11:20:30, with the clock standing
// at 12:34:56 on the same day. The expected texts below depend on both: the window gives the
// seconds and the length that are kept, the clock gives "now".
class CurveTimeDlgTest : public DlgFixture {
protected:
  CurveTimeDlgTest() : zone(kTzUtc), clock(CTime(2021, 6, 16, 12, 34, 56).GetTime()) {}
  void SetUp() override {
    DlgFixture::SetUp();
    // The clock is handed over by address and belongs to the fixture, so TearDown has to take it
    // out again before the fixture is destroyed.
    SetClockForTests(&clock);
    dlg.Fields.start = COleDateTime(2021, 6, 16, 10, 20, 30);
    dlg.Fields.end = COleDateTime(2021, 6, 16, 11, 20, 30);
  }
  void TearDown() override {
    ResetClockForTests();
    DlgFixture::TearDown();
  }

  // Declared before the clock because members are built in this order: the clock's start value is
  // made from a calendar time, and that conversion depends on the time zone in force.
  ScopedTimeZone zone;
  FakeClock clock;
  CCurveTimeDlg dlg;
};

TEST_F(CurveTimeDlgTest, OpensOnTheModeWithOnlyItsFieldsEnabled) {
  dlg.Fields.mode = kModeMoment;
  dlg.Fields.todayHour = 9;
  // The hook runs inside DoModal, so it has to end the dialog itself. The Press at its end is what
  // lets DoModal return.
  dlg.SetInitHook([](CDialog& d) {
    EXPECT_TRUE(Checked(d, kIdRadioMoment));
    EXPECT_FALSE(Checked(d, kIdRadioLatest));
    EXPECT_EQ("2021", Text(d, kIdYear));
    EXPECT_EQ("6", Text(d, kIdMonth));
    EXPECT_EQ("16", Text(d, kIdDay));
    EXPECT_EQ("10", Text(d, kIdHour));
    EXPECT_EQ("20", Text(d, kIdMinute));
    EXPECT_EQ("30", Text(d, kIdSecond));
    EXPECT_EQ("9", Text(d, kIdTodayHour));
    // Both loops walk the control ids as numbers, so they depend on year to second having
    // consecutive ids and on the latest count's id lying below the year's.
    for (int id = kIdYear; id <= kIdSecond; ++id) EXPECT_TRUE(Enabled(d, id)) << id;
    for (int id = kIdLatestCount; id < kIdYear; ++id) EXPECT_FALSE(Enabled(d, id)) << id;
    EXPECT_FALSE(Enabled(d, kIdLatestUnit));
    auto* units = dynamic_cast<CComboBox*>(d.GetDlgItem(kIdLatestUnit));
    ASSERT_NE(nullptr, units);
    EXPECT_EQ(5, units->GetCount());
    // The combo box holds GBK text while this source is UTF-8, so the expected unit is converted
    // before the two are compared.
    EXPECT_EQ(GbkFromUtf8("时"), units->GetLBText(2));
    // Another mode: its own fields only.
    ::SendMessage(d.GetDlgItemHwnd(1070), BM_CLICK, 0, 0);
    EXPECT_TRUE(Enabled(d, kIdTodayHour));
    EXPECT_FALSE(Enabled(d, kIdYear));
    EXPECT_FALSE(Enabled(d, kIdLatestCount));
    ::SendMessage(d.GetDlgItemHwnd(kIdRadioLatest), BM_CLICK, 0, 0);
    EXPECT_TRUE(Enabled(d, kIdLatestCount));
    EXPECT_TRUE(Enabled(d, kIdLatestUnit));
    EXPECT_FALSE(Enabled(d, kIdTodayHour));
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

// Each field shows one rule. "13x" is read as its leading 13 and cut to 12, "-4" is raised to day
// 1, "24" becomes hour 23 and "1900" the lowest year, 1980. "abc" has no leading digits and reads
// as 0, whereas an empty field leaves the 30 seconds it had.
TEST_F(CurveTimeDlgTest, TypedNumbersAreReadLeadingAndClampedAndEmptyOnesKeepTheirValue) {
  dlg.Fields.mode = kModeMoment;
  dlg.SetInitHook([](CDialog& d) {
    d.SetDlgItemText(kIdYear, "1900");
    d.SetDlgItemText(kIdMonth, "13x");
    d.SetDlgItemText(kIdDay, "-4");
    d.SetDlgItemText(kIdHour, "24");
    d.SetDlgItemText(kIdMinute, "abc");
    d.SetDlgItemText(kIdSecond, "");
    // This field is disabled in the moment mode, yet OK reads it too: 77 arrives in the fields
    // although it has no part in the start time.
    d.SetDlgItemText(kIdLatestCount, "77");
    Press(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(1980, dlg.Fields.year);
  EXPECT_EQ(12, dlg.Fields.month);
  EXPECT_EQ(1, dlg.Fields.day);
  EXPECT_EQ(23, dlg.Fields.hour);
  EXPECT_EQ(0, dlg.Fields.minute);
  EXPECT_EQ(30, dlg.Fields.second);
  EXPECT_EQ(77, dlg.Fields.latestCount);
  EXPECT_EQ("1980-12-01 23:00:30", Show(dlg.Fields.start));
  // The end follows from the new start plus the old length: 23:00:30 and one hour passes midnight,
  // so the day moves on as well.
  EXPECT_EQ("1980-12-02 00:00:30", Show(dlg.Fields.end));  // the hour of the window kept
}

TEST_F(CurveTimeDlgTest, OkInTheLatestModeEndsNow) {
  // Opening in another mode makes the click on the radio button a real change, so the mode checked
  // after OK must come from the button and not from the initial value.
  dlg.Fields.mode = kModeToday;
  dlg.SetInitHook([](CDialog& d) {
    ::SendMessage(d.GetDlgItemHwnd(kIdRadioLatest), BM_CLICK, 0, 0);
    d.SetDlgItemText(kIdLatestCount, "10");
    ::SendMessage(d.GetDlgItemHwnd(kIdLatestUnit), CB_SETCURSEL, 1, 0);
    Press(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(kModeLatest, dlg.Fields.mode);
  // CB_SETCURSEL sends no selection notice to the parent, so this index can only have been read
  // from the combo box itself.
  EXPECT_EQ(1, dlg.Fields.latestUnit);
  // Ten of unit 1 are ten minutes: 12:34:56 on the fake clock less 10 minutes gives 12:24:56. The
  // window set up by the fixture plays no part here.
  EXPECT_EQ("2021-06-16 12:24:56", Show(dlg.Fields.start));
  EXPECT_EQ("2021-06-16 12:34:56", Show(dlg.Fields.end));
}

TEST_F(CurveTimeDlgTest, APressOnAnEnabledEditOpensTheKeypadWithAWholeNumber) {
  dlg.Fields.mode = kModeToday;
  dlg.Fields.todayHour = 5;
  // Two answers wait although one keypad is expected. If the disabled year field opened a keypad
  // too, it would take the 3 and the count of shown keypads would become 2.
  input.numbers.push_back({true, 7.8});
  input.numbers.push_back({true, 3});
  dlg.SetInitHook([&](CDialog& d) {
    Click(d, kIdTodayHour);
    // The keypad hands back 7.8 and the field takes the whole part, 7, without rounding.
    EXPECT_EQ("7", Text(d, kIdTodayHour));
    Click(d, kIdYear);  // disabled in this mode: no keypad
    EXPECT_EQ(1u, input.numbersShown.size());
    Press(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  ASSERT_EQ(1u, input.numbersShown.size());
  // What is recorded is the text the keypad opened with, the field's value before the entry.
  EXPECT_EQ("5", input.numbersShown[0].str());
  EXPECT_EQ(7, dlg.Fields.todayHour);
  // In this mode the hour stands alone: minutes and seconds become 0, where the moment mode
  // carried the 30 seconds over.
  EXPECT_EQ("2021-06-16 07:00:00", Show(dlg.Fields.start));
  EXPECT_EQ("2021-06-16 08:00:00", Show(dlg.Fields.end));
}

// --- properties dialog ------------------------------------------------------------

using curveproptest::Pen;

// The first and third pens are drawn and the second is not, so one click on row 1 ticks it while
// one click on row 0 or 2 takes the tick away. "Level" is a choice no pen uses yet, which makes a
// change of content visible.
class CurvePropDlgTest : public DlgFixture {
protected:
  void SetUp() override {
    DlgFixture::SetUp();
    dlg.Pens = {Pen("Temp", 1, "C", 0x0000FF), Pen("Count", 0, "n", 0x00FF00), Pen("Flow", 1, "l", 0xFF0000)};
    dlg.ContentChoices = {"Temp", "Count", "Flow", "Level"};
  }
  // A click on a row of the pen list: flips its tick and makes it current.
  static void ClickPen(CDialog& d, int row) {
    auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(kIdPenList));
    ASSERT_NE(nullptr, list);
    RECT rc;
    ASSERT_TRUE(list->GetItemRect(row, &rc));
    // Press and release go to the list itself, 2 pixels in from the row's left edge and at half
    // its height, so the list's own mouse handling changes the tick and the current row.
    list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(rc.left + 2, (rc.top + rc.bottom) / 2));
    list->SendMessage(WM_LBUTTONUP, 0, At(rc.left + 2, (rc.top + rc.bottom) / 2));
  }
  // LB_GETSEL gives a positive number for a ticked row, 0 for an unticked one and -1 for a row
  // that does not exist. Callers therefore test for more than 0, so that an error cannot pass as a
  // tick.
  static int Ticked(CDialog& d, int row) {
    return static_cast<int>(::SendMessage(d.GetDlgItemHwnd(kIdPenList), LB_GETSEL, static_cast<WPARAM>(row), 0));
  }

  CCurvePropDlg dlg;
};

TEST_F(CurvePropDlgTest, OpensOnTheFirstPenWithTheTicksAndTheChoices) {
  dlg.SetInitHook([](CDialog& d) {
    auto& p = static_cast<CCurvePropDlg&>(d);
    EXPECT_EQ(3, p.PenList()->GetCount());
    EXPECT_EQ("Count", p.PenList()->GetText(1).str());
    EXPECT_GT(Ticked(d, 0), 0);
    EXPECT_EQ(0, Ticked(d, 1));
    EXPECT_GT(Ticked(d, 2), 0);
    EXPECT_EQ(0, p.PenList()->GetCurSel());
    EXPECT_EQ("Temp", Text(d, kIdContent));
    EXPECT_EQ("C", Text(d, kIdUnit));
    EXPECT_EQ("1", Text(d, kIdDecimals));
    EXPECT_EQ("0", Text(d, kIdMinimum));
    EXPECT_EQ("100", Text(d, kIdMaximum));
    auto* box = dynamic_cast<CComboBox*>(d.GetDlgItem(kIdContent));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(4, box->GetCount());
    EXPECT_EQ(0x0000FFu, p.ColorPicker()->GetColor());
    EXPECT_EQ(2, p.ColorPicker()->NoneKind());
    EXPECT_EQ(1, p.LineStylePicker()->GetWidth());
    EXPECT_EQ(6, p.LineStylePicker()->GetStyleValue());
    EXPECT_TRUE(Enabled(d, kIdUnit));
    EXPECT_TRUE(Enabled(d, kIdLineStyle)) << "the first pen is drawn: its pickers work at once";
    EXPECT_TRUE(Enabled(d, kIdLineColor));
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

// The pickers of a freshly opened dialog, worked through the input layer
// as an operator works them: a click on the drop part, or the Tab key to
// the picker and Down. A first pen that is not drawn has its pickers
// disabled with its other fields, and they stay shut.
struct FreshPickerCase {
  int id;
  bool byKey;
  // Copied into the first pen's shown flag; 0 means that the pickers must be disabled and their
  // popups stay shut.
  int firstShown;
};

// The two popups have different classes, so they are returned through their common base. Any id
// other than the colour picker's gives the line style popup.
CPickerPopupWnd& PopupOf(CCurvePropDlg& p, int id) {
  if (id == kIdLineColor) return p.ColorPicker()->Popup();
  return p.LineStylePicker()->Popup();
}

// The point is in screen coordinates, as injected mouse input and WindowFromPoint need it: 5
// pixels in from the right edge, at half the height.
POINT DropPart(CDialog& d, int id) {
  RECT rc;
  ::GetWindowRect(d.GetDlgItemHwnd(id), &rc);
  return POINT{rc.right - 5, (rc.top + rc.bottom) / 2};
}

// The pointer is moved first so that the press has a place. Pumping between press and release lets
// the picker handle the press before the release is queued.
void TapDropPart(CDialog& d, int id) {
  const POINT drop = DropPart(d, id);
  InjectMouseMove(drop);
  InjectMouseButton(MouseButton::kLeft, true, drop);
  PumpMessages(1000);
  InjectMouseButton(MouseButton::kLeft, false, drop);
  PumpMessages(1000);
}

void PressKey(UINT vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
  PumpMessages(1000);
}

// Assertions that stop a test return only from this function, so the caller still reaches its own
// Press and the dialog closes.
void WorkFreshPicker(CCurvePropDlg& d, const FreshPickerCase& c) {
  // Shown as its modal loop shows it.
  d.ShowWindow(SW_SHOW);
  d.UpdateWindow();
  PumpMessages(1000);
  ASSERT_EQ(::GetFocus(), d.PenList()->GetSafeHwnd());
  const bool drawn = c.firstShown != 0;
  for (int id : {kIdContent, kIdLineStyle, kIdLineColor, kIdUnit, kIdDecimals, kIdMinimum, kIdMaximum}) {
    EXPECT_EQ(Enabled(d, id), drawn) << id;
  }
  // At most four Tabs are sent and the loop stops once the picker has the focus. A picker missing
  // from the tab order thus fails the next assertion instead of looping on.
  if (c.byKey) {
    // From the pen list, along the tab order.
    for (int i = 0; i < 4 && ::GetFocus() != d.GetDlgItemHwnd(c.id); ++i) PressKey(VK_TAB);
    ASSERT_EQ(::GetFocus(), d.GetDlgItemHwnd(c.id)) << "the picker is not in the tab order";
    PressKey(VK_DOWN);
  } else {
    // WindowFromPoint passes over disabled windows, so the hit test makes sense only for a drawn
    // pen. The click itself is sent in both cases.
    if (drawn) {
      ASSERT_EQ(WindowFromPoint(DropPart(d, c.id)), d.GetDlgItemHwnd(c.id)) << "the picker takes no click";
    }
    TapDropPart(d, c.id);
  }
  EXPECT_EQ(PopupOf(d, c.id).IsOpen(), drawn);
}

TEST_F(CurvePropDlgTest, EachPickerOfAFreshDialogOpensByAClickOnItsDropPartAndByDown) {
  const FreshPickerCase cases[] = {{kIdLineColor, false, 1}, {kIdLineStyle, false, 1}, {kIdLineColor, true, 1},
                                   {kIdLineStyle, true, 1},  {kIdLineColor, false, 0}};
  for (const FreshPickerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "picker " << c.id << (c.byKey ? " by Down" : " by a click")
                                    << (c.firstShown != 0 ? "" : ", first pen not drawn"));
    // A new dialog for each case, because an earlier click or popup would mean the pickers are no
    // longer in their first state.
    CCurvePropDlg fresh;
    fresh.Pens = dlg.Pens;
    fresh.Pens[0].shown = c.firstShown;
    fresh.SetInitHook([&c](CDialog& d) {
      WorkFreshPicker(static_cast<CCurvePropDlg&>(d), c);
      Press(d, IDCANCEL);  // also after a failed assertion
    });
    EXPECT_EQ(IDCANCEL, fresh.DoModal());
    // Any mouse capture still held after the dialog ends is dropped here, as it would draw the
    // next case's clicks to the wrong window.
    ReleaseCapture();
  }
}

// Row 0 is clicked twice near the end on purpose: the first click shows pen 0 again but takes its
// tick away, the second puts it back. The flags therefore end as 1, 0, 1, with row 1 ticked and
// unticked in between.
TEST_F(CurvePropDlgTest, SwitchingPensStoresTheShownPenAndLoadsTheClickedOne) {
  dlg.SetInitHook([](CDialog& d) {
    d.SetDlgItemText(kIdUnit, "K");
    d.SetDlgItemText(kIdMaximum, "250");
    ClickPen(d, 1);  // "Count" becomes ticked and current
    EXPECT_EQ("Count", Text(d, kIdContent));
    EXPECT_EQ("n", Text(d, kIdUnit));
    EXPECT_EQ("100", Text(d, kIdMaximum));
    EXPECT_TRUE(Enabled(d, kIdUnit));
    EXPECT_TRUE(Enabled(d, kIdLineColor));
    ClickPen(d, 1);  // unticked: its fields are disabled
    for (int id : {kIdContent, kIdLineStyle, kIdLineColor, kIdUnit, kIdDecimals, kIdMinimum, kIdMaximum}) {
      EXPECT_FALSE(Enabled(d, id)) << id;
    }
    ClickPen(d, 0);  // unticks "Temp" and shows it again
    // The typed "K" was stored when row 1 became current, and it is loaded again even though the
    // pen is unticked at this moment.
    EXPECT_EQ("K", Text(d, kIdUnit));
    EXPECT_EQ("250", Text(d, kIdMaximum));
    ClickPen(d, 0);
    Press(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ("K", dlg.Pens[0].unit.str());
  EXPECT_EQ("250", dlg.Pens[0].maxText.str());
  EXPECT_EQ(1, dlg.Pens[0].shown);
  EXPECT_EQ(0, dlg.Pens[1].shown);
  EXPECT_EQ("n", dlg.Pens[1].unit.str());
  EXPECT_EQ(1, dlg.Pens[2].shown);
}

TEST_F(CurvePropDlgTest, AnEmptyContentIsNamedByItsPenNumberAndAChoiceFillsTheContent) {
  dlg.SetInitHook([](CDialog& d) {
    // The first pen takes a choice of the list.
    ::SendMessage(d.GetDlgItemHwnd(kIdContent), CB_SETCURSEL, 3, 0);
    // Setting the selection by message does not notify the parent, so the notice a user's choice
    // would cause is sent by hand.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kIdContent, CBN_SELCHANGE), 0);
    EXPECT_EQ("Level", Text(d, kIdContent));
    ClickPen(d, 2);  // the third pen, unticked now
    d.SetDlgItemText(kIdContent, "   ");
    Press(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ("Level", dlg.Pens[0].content.str());
  // Blanks alone count as no content. The name is made from the row plus one, so row 2 gives
  // number 3, and it is given although this pen is not drawn.
  EXPECT_EQ(GbkFromUtf8("曲线3"), dlg.Pens[2].content);
  EXPECT_EQ(0, dlg.Pens[2].shown);
}

TEST_F(CurvePropDlgTest, DecimalPlacesThatAreNotAWholeNumberAreRefusedAndTheDialogStaysOpen) {
  dlg.SetInitHook([](CDialog& d) {
    // Both button clicks below are posted, so they are handled in order once the hook has
    // returned. OK comes first and is refused with a message box; Cancel then ends the dialog. Had
    // OK gone through, DoModal would have returned IDOK.
    d.SetDlgItemText(kIdDecimals, "1.5");
    ::PostMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
    ::PostMessage(d.GetDlgItemHwnd(IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  ASSERT_EQ(1u, BoxTexts().size());
  EXPECT_EQ(G("请输入一个整数。"), BoxTexts()[0]);
  EXPECT_EQ(1, dlg.Pens[0].decimals);
}

TEST_F(CurvePropDlgTest, PickedColourAndStyleGoBackIntoThePen) {
  dlg.SetInitHook([](CDialog& d) {
    auto& p = static_cast<CCurvePropDlg&>(d);
    ClickPen(d, 2);  // unticks "Flow"
    ClickPen(d, 2);  // ticks it again: its pickers are enabled
    ASSERT_TRUE(Enabled(d, kIdLineColor));
    p.ColorPicker()->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    CColorPickPopup& colours = p.ColorPicker()->Popup();
    ASSERT_TRUE(colours.IsOpen());
    const RECT swatch = curvepick::ColorItemRect(14);
    colours.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(swatch.left + 3, swatch.top + 3));
    colours.SendMessage(WM_LBUTTONUP, 0, At(swatch.left + 3, swatch.top + 3));
    // The choice made in the popup reaches the picker through the message queue, so the queue has
    // to be emptied before the colour is read.
    dlgtest::PumpAll();
    EXPECT_EQ(0x60C880u, p.ColorPicker()->GetColor());
    p.LineStylePicker()->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    CLineStylePopup& lines = p.LineStylePicker()->Popup();
    ASSERT_TRUE(lines.IsOpen());
    const RECT dash = curvepick::LineItemRect(1);
    lines.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(dash.left + 3, dash.top + 3));
    lines.SendMessage(WM_LBUTTONUP, 0, At(dash.left + 3, dash.top + 3));
    dlgtest::PumpAll();
    Press(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(0x60C880u, dlg.Pens[2].line.lopnColor);
  EXPECT_EQ(3u, dlg.Pens[2].line.lopnStyle);
  // The line style popup changes the style alone; the width stays at the 1 pixel the pen came
  // with.
  EXPECT_EQ(1, dlg.Pens[2].line.lopnWidth.x);
  EXPECT_EQ(0x0000FFu, dlg.Pens[0].line.lopnColor) << "the other pens keep theirs";
}

TEST_F(CurvePropDlgTest, CancellingWithAPickerOpenEndsCleanlyAndKeepsThePens) {
  dlg.SetInitHook([](CDialog& d) {
    auto& p = static_cast<CCurvePropDlg&>(d);
    p.ColorPicker()->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_TRUE(p.ColorPicker()->Popup().IsOpen());
    // A choice still in the queue when the dialog goes.
    const RECT swatch = curvepick::ColorItemRect(3);
    p.ColorPicker()->Popup().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(swatch.left + 3, swatch.top + 3));
    p.ColorPicker()->Popup().SendMessage(WM_LBUTTONUP, 0, At(swatch.left + 3, swatch.top + 3));
    p.LineStylePicker()->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_TRUE(p.LineStylePicker()->Popup().IsOpen());
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(nullptr, dlg.LineStylePicker()) << "the controls went with the window";
  EXPECT_EQ(nullptr, dlg.ColorPicker());
  // Messages left over from the popups are delivered now, after both pickers are gone. They must
  // neither reach a destroyed control nor change the pen's colour.
  dlgtest::PumpAll();
  EXPECT_EQ(0x0000FFu, dlg.Pens[0].line.lopnColor);
}

TEST_F(CurvePropDlgTest, TheUnitIsTypedOnTheKeyboardAndTheRangeOnTheKeypad) {
  input.texts.push_back({true, "bar"});
  input.numbers.push_back({true, 12.7});
  dlg.SetInitHook([&](CDialog& d) {
    Click(d, kIdUnit);
    Click(d, kIdMinimum);
    Press(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  ASSERT_EQ(1u, input.textsShown.size());
  EXPECT_EQ("C", input.textsShown[0].str());
  EXPECT_EQ("bar", dlg.Pens[0].unit.str());
  // The keypad's 12.7 is cut to its whole part before it becomes the range text.
  EXPECT_EQ("12", dlg.Pens[0].minText.str());
}

}  // namespace
