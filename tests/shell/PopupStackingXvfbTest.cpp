// The built runtime on a real X server (run under xvfb-run), once on the bare
// display and once under a window manager (openbox, started by the test),
// which raises a clicked window and gives it the keyboard: every pop-up a
// user window opens over the panel (the numeric keypad, the soft keyboard,
// the login dialog, a message box and the history curve's time dialog)
// stays above the panel after a click on the skin, and then answers: its
// keys and buttons take clicks (Enter for the box) and it closes, the keypad
// and the keyboard writing their value, which the window's cyclic script
// publishes to a file of the program directory. The recipe selection, built
// with no parent, is modal for the panel all the same: a click on a button
// of the panel leaves it above, active, and does not reach the button.
// SIGTERM with a curve's dialog up ends the runtime cleanly.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "controls/ControlRecords.h"
#include "curves/CurveTimeDlg.h"
#include "curves/HisPicRecords.h"
#include "curves/PlanCurveLayout.h"
#include "curves/PlanCurveRecord.h"
#include "curves/PlanRecipeChooseDlg.h"
#include "gdi/Surface.h"
#include "graphics/DrawObj.h"
#include "os/Encoding.h"
#include "os/GdiTypes.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/RtdbTypes.h"
#include "shell/InputDlgs.h"
#include "support/CodeWords.h"
#include "support/GraphRecordWriter.h"
#include "support/WindowEntryWriter.h"
#include "userdlg/LoginDlg.h"
#include "widgets/DlgBase.h"
#include "widgets/PopupInput.h"

// Last: they bring the X headers, which define macros.
#include "XvfbRuntimeSupport.h"
#include "KeypadXvfbSupport.h"
#include "support/WindowManagerProcess.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kBackground = RGB(0, 160, 0);
constexpr COLORREF kKeypadFace = RGB(0, 0, 200);
constexpr COLORREF kKeyboardFace = RGB(0, 200, 200);
constexpr COLORREF kAskFace = RGB(200, 200, 0);
const RECT kKeypadRect = {20, 20, 120, 80};
const RECT kKeyboardRect = {140, 20, 240, 80};
const RECT kLoginRect = {260, 20, 360, 80};
const RECT kAskRect = {380, 20, 480, 80};
const RECT kRecipeRect = {500, 20, 620, 80};
// A button whose click script writes kMarked into "Level"; away from where
// the recipe selection opens.
const RECT kMarkRect = {440, 400, 620, 460};
constexpr float kMarked = 5.0f;
// A set-point curve without value labels: its control bar starts at its
// left edge, and its last button opens the profile chooser.
const RECT kPlanRect = {440, 100, 620, 380};
// The curve's buttons are a strip of squares of an eighth of its height at
// its bottom left (its value labels hidden); the seventh opens the time
// dialog.
const RECT kCurveRect = {20, 140, 420, 460};
constexpr int kCurveButton = (460 - 140) / 8;
const POINT kTimeButton = {20 + 6 * kCurveButton + kCurveButton / 2, 460 - kCurveButton / 2};
// Where the operator clicks the skin: its plate left of the view, no zone.
constexpr POINT kSkinPoint = {40, 300};
// The text data object of the soft keyboard.
constexpr std::int32_t kName = 1;
// The built-in that asks the main window for the login dialog.
constexpr std::uint32_t kLoginBuiltin = 46;
// The recipe built-ins: load a recipe group, open its selection dialog.
constexpr std::uint32_t kRecipeLoadBuiltin = 311, kRecipeSelectBuiltin = 309;
constexpr const char* kRecipeName = "mix";
constexpr const char* kRecipeTitleUtf8 = "选择配方 Select";
// The titles of the set-point curve's profile chooser and editor.
constexpr const char* kPlanChooserTitle = "请选择分段点配方";
constexpr const char* kPlanEditorTitle = "计划曲线分段点设置";

// Pushes a text argument of a built-in.
Code& PushText(Code& code, const std::string& text) { return code.NewString().Op(OP_AppendText).Text(text); }

// A text of the recipe entry: its length in one byte, then its bytes.
void ShortText(CTestBytes& b, const std::string& text) { b.Byte(static_cast<BYTE>(text.size())).Raw(text); }

// The recipe group "mix": one column (object "Level", caption "L", written
// at once) and two rows, no factor code.
CByteArray RecipeEntry() {
  CTestBytes b;
  ShortText(b, kRecipeName);
  b.I32(0);
  ShortText(b, "note");
  b.I32(0).I32(1);
  ShortText(b, "Level");
  ShortText(b, "L");
  b.I32(0).I32(2);
  for (const char* row : {"r1", "r2"}) {
    b.W16(3);
    ShortText(b, "");
    ShortText(b, row);
    ShortText(b, "42");
  }
  b.I32(0);
  return b.Array();
}

// A click connection whose seventh slot asks whether to shut down.
graphrec::Connection ShutDownQuestion() {
  return ClickConnection({"", "", "", "", "", "", GbkFromUtf8("退出操作系统").c_str(), ""}, {0, 0, 0, 0, 0, 0, 1, 0},
                         {-1, -1, -1, -1, -1, -1, 0, -1}, 0);
}

// The window: the keypad's and the keyboard's input objects, a button whose
// click script asks for the login, the shut-down question, a history curve
// with its buttons, and a cyclic script publishing the two values.
// The set-point curve, still: no time or value labels, no measured pens.
CTestBytes SetPointCurve() {
  planrec::PlanRecord plan;
  plan.pic.hideXLabels = 1;
  plan.pic.hideYLabels = 1;
  for (std::int32_t& enabled : plan.pic.penEnabled) enabled = 0;
  return plan.Bytes(CRect(kPlanRect.left, kPlanRect.top, kPlanRect.right, kPlanRect.bottom));
}

wndrec::Window PopupWindow(bool withSetPointCurve) {
  wndrec::Window w = ColouredWindow(1, "popups", kBackground);
  ctltest::ButtonRecord login;
  login.text = "Login";
  login.clickScript = Statements(Code().Call(kLoginBuiltin).Op(OP_Discard));
  hisrec_test::HisPicRec curve;
  // Neither value nor time labels: the idle screen stays as it is.
  curve.valueHidden = 1;
  curve.timeHidden = 1;
  curve.cursor = 0;
  curve.handles = 0;
  ctltest::ButtonRecord recipe;
  recipe.text = "Recipe";
  Code select;
  PushText(select, kRecipeName).Call(kRecipeLoadBuiltin).Op(OP_Discard);
  PushText(select, kRecipeName);
  PushText(select, GbkFromUtf8(kRecipeTitleUtf8).str()).Call(kRecipeSelectBuiltin).Op(OP_Discard);
  recipe.clickScript = Statements(select);
  ctltest::ButtonRecord mark;
  mark.text = "Mark";
  mark.clickScript = Statements(Code().PushF(kMarked).StoreFloat(kLevel));
  w.objects = {
      KeypadInputObject(kKeypadRect, kKeypadFace, kLevel),
      KeypadInputObject(kKeyboardRect, kKeyboardFace, kName, 2),
      login.Record(CRect(kLoginRect.left, kLoginRect.top, kLoginRect.right, kLoginRect.bottom)),
      ClickObject(kAskRect, kAskFace, ShutDownQuestion()),
      hisrec_test::HisPicRecord(curve, CRect(kCurveRect.left, kCurveRect.top, kCurveRect.right, kCurveRect.bottom)),
      recipe.Record(CRect(kRecipeRect.left, kRecipeRect.top, kRecipeRect.right, kRecipeRect.bottom)),
      mark.Record(CRect(kMarkRect.left, kMarkRect.top, kMarkRect.right, kMarkRect.bottom)),
  };
  if (withSetPointCurve) w.objects.push_back(SetPointCurve());
  Code publish;
  AppendPublish(publish, "Level", kLevel);
  AppendPublish(publish, "Name", kName);
  w.cyclicScript = Statements(publish).vec();
  w.cyclicPeriod = 100;
  return w;
}

std::vector<std::pair<CString, CByteArray>> Project(bool withSetPointCurve = false) {
  centre_test::ObjectRecordSpec name;
  name.dataId = kName;
  name.type = rtdb::kTypeString;
  name.name = "Name";
  name.initialText = "";
  std::vector<std::pair<CString, CByteArray>> project = KeypadProject(PopupWindow(withSetPointCurve), {name});
  project.emplace_back(CString("VEXO_RECIPE_") + kRecipeName, RecipeEntry());
  return project;
}

// The screen point of a control of a dialog template in the dialog found on
// the screen: the template's dialog units scaled to the dialog's size inside
// its frame and caption bar. `low` takes a point near the control's bottom
// instead of its middle.
POINT ControlPoint(const RECT& dialog, const DlgTemplate& t, int id, bool low = false) {
  const int caption = (t.style & WS_CAPTION) == WS_CAPTION ? CDialog::kCaptionHeight : 0;
  const double sx = (dialog.right - dialog.left - 2.0 * CDialog::kFrame) / t.cx;
  const double sy = (dialog.bottom - dialog.top - 2.0 * CDialog::kFrame - caption) / t.cy;
  for (const DlgItemTemplate& item : t.items) {
    if (item.id != id) continue;
    const double y = low ? item.y + item.cy - 2.0 : item.y + item.cy / 2.0;
    return POINT{dialog.left + CDialog::kFrame + static_cast<int>((item.x + item.cx / 2.0) * sx),
                 dialog.top + CDialog::kFrame + caption + static_cast<int>(y * sy)};
  }
  ADD_FAILURE() << "no control " << id << " in the template";
  return POINT{dialog.left, dialog.top};
}

// The same pixels inside the rectangle of two shots.
bool SameInside(const CSurface& a, const CSurface& b, const RECT& r) {
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    }
  }
  return true;
}

class PopupStackingXvfbTest : public LaunchedRuntimeTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    LaunchedRuntimeTest::SetUp();
    if (!GetParam()) return;
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!WindowManagerProcess::Installed()) GTEST_SKIP() << WindowManagerProcess::kProgram << " is not installed";
    ASSERT_TRUE(manager.Start(x)) << "the window manager did not start";
  }
  void TearDown() override {
    LaunchedRuntimeTest::TearDown();
    manager.Stop(&x);
  }

  // The window shows with its objects and its script publishes; the shot of
  // it is kept as the idle screen.
  void WaitForWindow() {
    auto shows = [&](const CSurface& shot) {
      return ColourBounds(shot, kBackground, &view) &&
             shot.GetPixel(view.left + kKeypadRect.left + 5, view.top + kKeypadRect.top + 5) == kKeypadFace &&
             shot.GetPixel(view.left + kAskRect.left + 5, view.top + kAskRect.top + 5) == kAskFace;
    };
    ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && shows(screen); }, Millis(30000))) << "the window did not show";
    ASSERT_TRUE(WaitFor([&] { return Value("Level") == 20.0f; }, Millis(30000)))
        << "nothing published: " << Published();
    ASSERT_TRUE(Settled(&idle));
  }

  float Value(const std::string& key) const { return PublishedValue(m_dir / "values.ini", key); }
  std::string Published() const { return ReadWhole(m_dir / "values.ini"); }

  // A shot of the screen once it has shown the same for 300 ms (a window
  // manager restacks a little after a click), within twenty seconds.
  bool Settled(CSurface* shot) {
    CSurface last;
    if (!x.Shot(&last)) return false;
    auto since = Clock::now();
    return WaitFor(
        [&] {
          if (!x.Shot(shot)) return false;
          if (!SameInside(*shot, last, RECT{0, 0, shot->Width(), shot->Height()})) {
            last = *shot;
            since = Clock::now();
            return false;
          }
          return Clock::now() - since >= Millis(300);
        },
        Millis(20000));
  }

  // A click on the view opens a pop-up: a new box on the idle screen.
  void OpenPopup(POINT at, RECT* popup) {
    x.Click(view.left + at.x, view.top + at.y);
    ASSERT_TRUE(WaitForPopup(x, idle, &screen, popup, Millis(20000))) << "no pop-up opened";
    ASSERT_TRUE(Settled(&screen));
    ASSERT_TRUE(ChangedBounds(idle, screen, popup));
  }

  // The operator clicks the skin beside the open pop-up: the pop-up is still
  // shown whole once the screen has settled.
  void ClickSkinBeside(const RECT& popup) {
    const CSurface before = screen;
    x.Click(panel.x + kSkinPoint.x, panel.y + kSkinPoint.y);
    ASSERT_TRUE(Settled(&screen));
    EXPECT_TRUE(SameInside(before, screen, popup)) << "the pop-up went behind the panel";
  }

  void WaitUntilClosed() {
    ASSERT_TRUE(WaitForIdle(x, idle, &screen, Millis(20000))) << "the pop-up stayed";
  }

  // A click on a key or button of the pop-up, answered once the pop-up
  // shows something else (the typed text, the pressed key, or it closed):
  // the next click waits for it.
  void ClickAt(POINT at, const RECT& popup) {
    CSurface before;
    ASSERT_TRUE(x.Shot(&before));
    x.Click(at.x, at.y);
    ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && !SameInside(before, screen, popup); }, Millis(20000)))
        << "the pop-up did not answer the click at " << at.x << "," << at.y;
  }

  // The window with the keyboard, and whether its title, in both title
  // properties, reads as the text (UTF-8).
  Window Focused() { return x.KeyboardFocus(); }
  bool TitledAs(Window window, const std::string& utf8) {
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
      std::string bytes;
      std::string type;
      if (window == 0 || !x.TextProperty(window, property, &bytes, &type)) return false;
      if (bytes != utf8 || (type != "UTF8_STRING" && type != "UTF-8")) return false;
    }
    return true;
  }

  // The set-point curve's select button, in the window.
  static POINT PlanSelectButton() {
    const CRect select =
        ComputePlanCurveLayout(CRect(kPlanRect.left, kPlanRect.top, kPlanRect.right, kPlanRect.bottom), 0, 0, false)
            .Buttons[11];
    return POINT{(select.left + select.right) / 2, (select.top + select.bottom) / 2};
  }

  // The select button opens the chooser, which takes the keyboard.
  void OpenPlanChooser(RECT* popup) {
    ASSERT_NO_FATAL_FAILURE(OpenPopup(PlanSelectButton(), popup));
    ASSERT_TRUE(WaitFor([&] { return TitledAs(Focused(), kPlanChooserTitle); }, Millis(5000)))
        << "the chooser did not take the keyboard";
  }

  // The runtime's output (launched with it named).
  fs::path Output() const { return m_dir / "runtime.log"; }

  // SIGTERM ends the runtime with what is up: at once, with status 0, and
  // nothing from the sanitizers in its output.
  void ExpectCleanEndOnSigterm() {
    link.reset();
    EXPECT_EQ(runtime.Stop(Millis(10000)), 0) << "the runtime did not end cleanly on SIGTERM";
    const std::string output = ReadWhole(Output());
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  }

  RECT view{};
  CSurface idle;
  WindowManagerProcess manager;
};

TEST_P(PopupStackingXvfbTest, EachPopupStaysAboveThePanelAfterAClickOnTheSkinAndAnswers) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project()));
  if (IsSkipped()) return;
  ASSERT_TRUE(x.CanPressKeys()) << "libXtst.so.6 with the X test extension is needed";
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  RECT popup{};
  using namespace popupinput;

  {
    SCOPED_TRACE("the numeric keypad");
    const DlgTemplate pad = NumKeypadDlgTemplate();
    ASSERT_NO_FATAL_FAILURE(OpenPopup(POINT{kKeypadRect.left + 10, kKeypadRect.top + 10}, &popup));
    ASSERT_NO_FATAL_FAILURE(ClickSkinBeside(popup));
    for (int key : {kPadClear, kPadOne + 1, IDOK}) {
      ASSERT_NO_FATAL_FAILURE(ClickAt(ControlPoint(popup, pad, key), popup));
    }
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
    EXPECT_TRUE(WaitFor([&] { return Value("Level") == 2.0f; }, Millis(20000))) << Published();
  }
  {
    SCOPED_TRACE("the soft keyboard");
    const DlgTemplate keyboard = KeyboardDlgTemplate(false);
    ASSERT_NO_FATAL_FAILURE(OpenPopup(POINT{kKeyboardRect.left + 10, kKeyboardRect.top + 10}, &popup));
    ASSERT_NO_FATAL_FAILURE(ClickSkinBeside(popup));
    for (int key : {kKeyOne + 6, IDOK}) ASSERT_NO_FATAL_FAILURE(ClickAt(ControlPoint(popup, keyboard, key), popup));
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
    EXPECT_TRUE(WaitFor([&] { return Value("Name") == 7.0f; }, Millis(20000))) << Published();
  }
  {
    SCOPED_TRACE("the login dialog");
    ASSERT_NO_FATAL_FAILURE(OpenPopup(POINT{kLoginRect.left + 10, kLoginRect.top + 10}, &popup));
    ASSERT_NO_FATAL_FAILURE(ClickSkinBeside(popup));
    // Low on Cancel: the user's description may lie over its upper part.
    ASSERT_NO_FATAL_FAILURE(ClickAt(ControlPoint(popup, CLoginDlg::MakeTemplate(), IDCANCEL, true), popup));
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
  }
  {
    SCOPED_TRACE("the message box");
    ASSERT_NO_FATAL_FAILURE(OpenPopup(POINT{kAskRect.left + 10, kAskRect.top + 10}, &popup));
    ASSERT_NO_FATAL_FAILURE(ClickSkinBeside(popup));
    // Enter answers the default button, No.
    x.PressKey((popup.left + popup.right) / 2, (popup.top + popup.bottom) / 2, XK_Return);
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
  }
  {
    SCOPED_TRACE("the curve's time dialog");
    ASSERT_NO_FATAL_FAILURE(OpenPopup(kTimeButton, &popup));
    ASSERT_NO_FATAL_FAILURE(ClickSkinBeside(popup));
    ASSERT_NO_FATAL_FAILURE(ClickAt(ControlPoint(popup, CCurveTimeDlg::MakeTemplate(), IDCANCEL), popup));
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
  }
  EXPECT_TRUE(runtime.Running());
  bool idleReply = false;
  EXPECT_TRUE(link->StopRun(&idleReply));
}

// The recipe selection, which its built-in makes with no parent: the main
// window owns it, so a click on a button of the panel beside it neither
// reaches the button nor buries the dialog, which is raised and keeps the
// keyboard (Escape, pressed with the pointer still on the panel, closes it).
// Its open mark goes with it: the recipe button opens it again.
TEST_P(PopupStackingXvfbTest, TheRecipeSelectionStaysAboveAndActiveAfterAClickOnAPanelButton) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project()));
  if (IsSkipped()) return;
  ASSERT_TRUE(x.CanPressKeys()) << "libXtst.so.6 with the X test extension is needed";
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const POINT mark{view.left + (kMarkRect.left + kMarkRect.right) / 2, view.top + (kMarkRect.top + kMarkRect.bottom) / 2};
  for (const char* round : {"first opening", "opened again"}) {
    SCOPED_TRACE(round);
    RECT popup{};
    ASSERT_NO_FATAL_FAILURE(OpenPopup(POINT{kRecipeRect.left + 10, kRecipeRect.top + 10}, &popup));
    ASSERT_FALSE(mark.x >= popup.left && mark.x < popup.right && mark.y >= popup.top && mark.y < popup.bottom)
        << "the dialog covers the panel's button";
    const CSurface before = screen;
    x.Click(mark.x, mark.y);
    ASSERT_TRUE(Settled(&screen));
    EXPECT_TRUE(SameInside(before, screen, popup)) << "the recipe selection went behind the panel";
    const Window focus = x.KeyboardFocus();
    std::string name;
    std::string type;
    EXPECT_TRUE(focus != 0 && x.TextProperty(focus, "_NET_WM_NAME", &name, &type)) << "no window has the keyboard";
    EXPECT_EQ(name, kRecipeTitleUtf8) << "the keyboard is not the dialog's";
    if (GetParam()) {
      EXPECT_EQ(x.PropertyItem(x.Root(), "_NET_ACTIVE_WINDOW"), focus) << "the dialog is not active";
    }
    x.Key(XK_Escape);
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
    EXPECT_EQ(Value("Level"), 20.0f) << "the click reached the panel's button";
  }
  // The button itself works once the dialog is gone.
  x.Click(mark.x, mark.y);
  EXPECT_TRUE(WaitFor([&] { return Value("Level") == kMarked; }, Millis(20000))) << Published();
  EXPECT_TRUE(runtime.Running());
  bool idleReply = false;
  EXPECT_TRUE(link->StopRun(&idleReply));
}

// The set-point curve's profile chooser and the editor that its Edit button
// opens: each is owned (the chooser by the panel, the editor by the
// chooser), carries its title in both title properties and keeps the
// keyboard; a click on a panel button does not reach it, and while the
// editor is up the curve's select button opens no second chooser.
TEST_P(PopupStackingXvfbTest, TheSetPointChooserAndEditorStayAboveWithTheKeyboardAndTheirTitles) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project(true)));
  if (IsSkipped()) return;
  ASSERT_TRUE(x.CanPressKeys()) << "libXtst.so.6 with the X test extension is needed";
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  const CRect select =
      ComputePlanCurveLayout(CRect(kPlanRect.left, kPlanRect.top, kPlanRect.right, kPlanRect.bottom), 0, 0, false)
          .Buttons[11];
  const POINT selectAt{(select.left + select.right) / 2, (select.top + select.bottom) / 2};
  const POINT mark{view.left + (kMarkRect.left + kMarkRect.right) / 2, view.top + (kMarkRect.top + kMarkRect.bottom) / 2};
  const std::string chooserTitle = "请选择分段点配方";
  const std::string editorTitle = "计划曲线分段点设置";
  RECT popup{};
  ASSERT_NO_FATAL_FAILURE(OpenPopup(selectAt, &popup));
  ASSERT_TRUE(WaitFor([&] { return TitledAs(Focused(), chooserTitle); }, Millis(5000)))
      << "the keyboard is not the chooser's, or its title reads wrong";
  const Window chooser = Focused();
  EXPECT_NE(x.PropertyItem(chooser, "WM_TRANSIENT_FOR"), 0u) << "the chooser is no transient of the panel";
  {
    SCOPED_TRACE("a click on a panel button beside the chooser");
    ASSERT_FALSE(mark.x >= popup.left && mark.x < popup.right && mark.y >= popup.top && mark.y < popup.bottom);
    const CSurface before = screen;
    x.Click(mark.x, mark.y);
    ASSERT_TRUE(Settled(&screen));
    EXPECT_TRUE(SameInside(before, screen, popup)) << "the chooser went behind the panel";
    EXPECT_EQ(Focused(), chooser);
  }
  ClickAt(ControlPoint(popup, CPlanRecipeChooseDlg::MakeTemplate(), CPlanRecipeChooseDlg::kIdEdit), popup);
  ASSERT_TRUE(WaitFor([&] { return TitledAs(Focused(), editorTitle); }, Millis(5000)))
      << "the keyboard is not the editor's, or its title reads wrong";
  const Window editor = Focused();
  EXPECT_EQ(x.PropertyItem(editor, "WM_TRANSIENT_FOR"), chooser) << "the editor is no transient of the chooser";
  {
    SCOPED_TRACE("the curve's select button while the editor is up");
    x.Click(view.left + selectAt.x, view.top + selectAt.y);
    ASSERT_TRUE(Settled(&screen));
    EXPECT_EQ(Focused(), editor) << "a second dialog took the keyboard";
  }
  x.Key(XK_Escape);
  EXPECT_TRUE(WaitFor([&] { return Focused() == chooser; }, Millis(5000))) << "the chooser did not get the keyboard back";
  x.Key(XK_Escape);
  ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
  EXPECT_EQ(Value("Level"), 20.0f) << "the click reached the panel's button";
  EXPECT_TRUE(runtime.Running());
  bool idleReply = false;
  EXPECT_TRUE(link->StopRun(&idleReply));
}

// SIGTERM with the set-point curve's chooser up, and with the editor up over
// it: the dialogs are ended first and the run is stopped once their loops
// have returned to the curve that opened them; the runtime exits cleanly.
TEST_P(PopupStackingXvfbTest, SigtermWithTheSetPointChooserUpEndsTheRuntimeCleanly) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project(true), Output()));
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  RECT popup{};
  ASSERT_NO_FATAL_FAILURE(OpenPlanChooser(&popup));
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEndOnSigterm());
}

TEST_P(PopupStackingXvfbTest, SigtermWithTheSetPointEditorUpEndsTheRuntimeCleanly) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project(true), Output()));
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  RECT popup{};
  ASSERT_NO_FATAL_FAILURE(OpenPlanChooser(&popup));
  ClickAt(ControlPoint(popup, CPlanRecipeChooseDlg::MakeTemplate(), CPlanRecipeChooseDlg::kIdEdit), popup);
  ASSERT_TRUE(WaitFor([&] { return TitledAs(Focused(), kPlanEditorTitle); }, Millis(5000)))
      << "the editor did not take the keyboard";
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEndOnSigterm());
}

// The same with the history curve's time dialog up.
TEST_P(PopupStackingXvfbTest, SigtermWithTheHistoryCurvesTimeDialogUpEndsTheRuntimeCleanly) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project(), Output()));
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  RECT popup{};
  ASSERT_NO_FATAL_FAILURE(OpenPopup(kTimeButton, &popup));
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEndOnSigterm());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PopupStackingXvfbTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("UnderOpenbox") : std::string("WithoutWindowManager");
                         });

}  // namespace
