// The recipe built-ins' dialog request on the real frame: the request
// reaches the recipe dialogs, and the edit grid's cells are entered on the
// run's keypad and keyboard, owned by the main window.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include "FrmMainTestSupport.h"
#include "curves/CurvesTestSupport.h"
#include "curves/PlanRecipeDlg.h"
#include "curves/RecipeEditDlg.h"
#include "curves/RecipeGroup.h"
#include "curves/RecipeSelectDlg.h"
#include "curves/RecipeStore.h"
#include "script/DataBuiltinsTestSupport.h"
#include "script/RecipeBuiltins.h"
#include "shell/InputDlgs.h"
#include "shell/ShellInputDialogs.h"
#include "hostlink/HostLinkClient.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "widgets/CtrlList.h"
#include "widgets/CtrlGrid.h"
#include "widgets/DlgTestSupport.h"
#include "widgets/MessageBoxDlg.h"

namespace frm_test {
namespace {

CStringArray Row(std::initializer_list<const char*> texts) {
  CStringArray row;
  for (const char* t : texts) row.Add(t);
  return row;
}

class FrmMainRecipeDialogTest : public FrameFixture {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    a = data.Add("a", 1);
    b = data.Add("b", 2);
    recipe = store.Create();
    group = GetRecipeGroup(*recipe);
    ASSERT_NE(group, nullptr);
    group->Name = "mix";
    group->Columns = {{"a", "A", 0}, {"b", "B", 0}};
    group->Rows = {Row({"0", "one", "1", "1.5"}), Row({"1", "two", "2", "2.5"})};
    group->CurRow = 0;
  }
  void TearDown() override {
    SetInputDlgInitHook(nullptr);
    FrameFixture::TearDown();
  }
  LRESULT Send(CRecipeDialogRequest& request) {
    return ::SendMessage(m_frame->GetSafeHwnd(), WMU_RECIPE_DIALOG, reinterpret_cast<WPARAM>(&request), 0);
  }

  FakeRecipeData data;
  CRecipeStore store{data};
  std::shared_ptr<IRecipe> recipe;
  CRecipeGroup* group = nullptr;
  std::int32_t a = 0, b = 0;
};

TEST_F(FrmMainRecipeDialogTest, ASelectRequestOpensTheSelectionAndAppliesTheConfirmedRecipe) {
  CreateFrame();
  int shown = 0;
  m_frame->GetRecipeDialogs().SetInitHook([&](CDialog& d) {
    ++shown;
    auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(CRecipeSelectDlg::kIdList));
    ASSERT_NE(list, nullptr);
    list->SetCurSel(1);
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CRecipeSelectDlg::kIdList, LBN_SELCHANGE), 0);
    ::SendMessage(d.GetDlgItemHwnd(CRecipeSelectDlg::kIdConfirm), BM_CLICK, 0, 0);
  });
  CRecipeDialogRequest request;
  request.recipe = recipe;
  request.title = "pick";
  Send(request);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(request.result, 0);
  EXPECT_EQ(group->GetCurRow(), 1);
  EXPECT_EQ(data.At(a).i, 2);
  EXPECT_FLOAT_EQ(data.At(b).f, 2.5f);
}

// The select built-in on the script side sends its request to the frame.
TEST_F(FrmMainRecipeDialogTest, TheSelectBuiltinReachesTheDialogsThroughTheFrame) {
  CreateFrame();
  std::filesystem::create_directories(m_dir + "/data/recipe");
  ASSERT_EQ(group->Save(), 0);
  struct Calls : BuiltinCallTest {
    void TestBody() override {}
  } calls;
  CRecipeBuiltins builtins(store, calls.mainWindow);
  builtins.Register(calls.table);
  HWND frame = m_frame->GetSafeHwnd();
  calls.mainWindow.onSend = [frame](UINT m, WPARAM w, LPARAM l) { return ::SendMessage(frame, m, w, l); };
  CString title;
  m_frame->GetRecipeDialogs().SetInitHook([&](CDialog& d) {
    title = d.GetWindowText();
    ::SendMessage(d.GetDlgItemHwnd(CRecipeSelectDlg::kIdConfirm), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(calls.Text("mix").Text("pick one").CallInt(309), 0);
  EXPECT_EQ(title, "pick one");
  ASSERT_EQ(calls.mainWindow.messages.size(), 1u);
  EXPECT_EQ(calls.mainWindow.messages[0].message, static_cast<UINT>(0x8070));
  EXPECT_EQ(data.At(a).i, 1) << "the current recipe, confirmed, is applied";
  // Given up: -1 and nothing applied.
  data.At(a).i = 0;
  m_frame->GetRecipeDialogs().SetInitHook(
      [&](CDialog& d) { ::SendMessage(d.GetDlgItemHwnd(CRecipeSelectDlg::kIdGiveUp), BM_CLICK, 0, 0); });
  EXPECT_EQ(calls.Text("mix").Text("again").CallInt(309), -1);
  EXPECT_EQ(data.At(a).i, 0);
}

TEST_F(FrmMainRecipeDialogTest, AnEditRequestTakesTheKeypadTextAsTypedAndTheKeyboardsText) {
  CreateFrame();
  std::filesystem::create_directories(m_dir + "/data/recipe");
  std::deque<const char*> typed{"-1.5", "1-5", "neu"};
  std::vector<HWND> owners;
  SetInputDlgInitHook([&](CDialog& pad) {
    owners.push_back(::GetWindow(pad.GetSafeHwnd(), GW_OWNER));
    ::SetWindowText(pad.GetDlgItemHwnd(1000), typed.front());
    typed.pop_front();
    ::SendMessage(pad.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  m_frame->GetRecipeDialogs().SetInitHook([&](CDialog& d) {
    auto& edit = dynamic_cast<CRecipeEditDlg&>(d);
    auto* grid = dynamic_cast<CNewGridCtrl*>(d.GetDlgItem(CRecipeEditDlg::kIdGrid));
    ASSERT_NE(grid, nullptr);
    edit.OnBeginLabelEdit(2, 1);
    EXPECT_EQ(grid->GetItemText(2, 1), "-1.5");
    edit.OnBeginLabelEdit(3, 2);
    EXPECT_EQ(grid->GetItemText(3, 2), "2.5") << "a misplaced minus is refused";
    edit.OnBeginLabelEdit(1, 2);
    EXPECT_EQ(grid->GetItemText(1, 2), "neu");
    GetHeadlessMessageBoxes().QueueAnswer(IDYES);
    ::SendMessage(d.GetDlgItemHwnd(CRecipeEditDlg::kIdExit), BM_CLICK, 0, 0);
  });
  CRecipeDialogRequest request;
  request.kind = CRecipeDialogRequest::kEdit;
  request.recipe = recipe;
  Send(request);
  EXPECT_EQ(request.result, 0);
  ASSERT_EQ(owners.size(), 3u);
  for (HWND owner : owners) EXPECT_NE(owner, nullptr);
  EXPECT_EQ(group->Rows[0][2], "-1.5");
  EXPECT_EQ(group->Rows[1][1], "neu");
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/data/recipe/mix.rep"));
}

TEST_F(FrmMainRecipeDialogTest, ARequestWithoutARecipeOpensNothing) {
  CreateFrame();
  int shown = 0;
  m_frame->GetRecipeDialogs().SetInitHook([&](CDialog& d) {
    ++shown;
    d.EndDialog(2);
  });
  CRecipeDialogRequest request;
  request.result = 5;
  Send(request);
  EXPECT_EQ(request.result, -1);
  EXPECT_EQ(::SendMessage(m_frame->GetSafeHwnd(), WMU_RECIPE_DIALOG, 0, 0), 0);
  EXPECT_EQ(shown, 0);
}

// The editor on the real frame, worked by injected taps: steps run in the
// dialogs' own loops from messages to a hidden helper window, each once the
// pop-up before it has gone.
class FrmMainRecipeEditorTest : public FrmMainRecipeDialogTest {
protected:
  void SetUp() override {
    FrmMainRecipeDialogTest::SetUp();
    ResetInputStateForTests();
    helper.MakeTop(testsupport::Rect(0, 0, 1, 1), WS_POPUP);
    helper.hook = [this](testsupport::TestWnd&, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message != WM_APP) return false;
      std::function<void()> now = std::move(step);
      step = nullptr;
      if (now) now();
      return true;
    };
    std::filesystem::create_directories(m_dir + "/data/recipe");
  }
  void TearDown() override {
    SetMessageBoxBackend(nullptr);
    helper.DestroyWindow();
    FrmMainRecipeDialogTest::TearDown();
  }
  // Runs `next` in the loop that takes the helper's next message.
  void Then(std::function<void()> next) {
    step = std::move(next);
    ::PostMessage(helper.GetSafeHwnd(), WM_APP, 0, 0);
  }
  // A tap on grid cell (row, col), `x` pixels into it: apart enough from
  // the last tap that two never make a double click.
  void Tap(CNewGridCtrl& grid, int row, int col, int x) {
    RECT cell;
    ASSERT_TRUE(grid.GetCellRect(row, col, &cell));
    POINT at{cell.left + x, (cell.top + cell.bottom) / 2};
    ::ClientToScreen(grid.GetSafeHwnd(), &at);
    InjectMouseMove(at);
    InjectMouseButton(MouseButton::kLeft, true, at);
    InjectMouseButton(MouseButton::kLeft, false, at);
  }
  // Opens the editor on the group; `init` runs in it once it is up.
  void RunEditor(std::function<void(CRecipeEditDlg&, CNewGridCtrl&)> init) {
    m_frame->GetRecipeDialogs().SetInitHook([init](CDialog& d) {
      auto* grid = dynamic_cast<CNewGridCtrl*>(d.GetDlgItem(CRecipeEditDlg::kIdGrid));
      ASSERT_NE(grid, nullptr);
      init(dynamic_cast<CRecipeEditDlg&>(d), *grid);
    });
    CRecipeDialogRequest request;
    request.kind = CRecipeDialogRequest::kEdit;
    request.recipe = recipe;
    Send(request);
  }

  testsupport::TestWnd helper;
  std::function<void()> step;
};

// How a cell's keypad ends: its two buttons, Escape, and the close that
// the window manager sends it (Alt+F4).
struct KeypadEnd {
  const char* name;
  void (*end)(CDialog& pad);
};

void PrintTo(const KeypadEnd& e, std::ostream* os) { *os << e.name; }

// The two editors whose grid cells open the keypad: the recipe editor (a
// value cell) and the set-point profile editor (a point's time), each on the
// run's own pop-ups.
enum class Editor { kRecipe, kSetPoint };

class FrmMainCellKeypadTest : public FrmMainRecipeEditorTest,
                              public ::testing::WithParamInterface<std::tuple<Editor, KeypadEnd>> {
protected:
  // Opens the editor; `init` runs in it once it is up, with its grid and
  // the cell that opens the keypad.
  void Open(const std::function<void(CNewGridCtrl&, int row, int col)>& init) {
    if (std::get<0>(GetParam()) == Editor::kRecipe) {
      RunEditor([&](CRecipeEditDlg&, CNewGridCtrl& grid) { init(grid, 2, 1); });
      return;
    }
    std::vector<CPlanRecipe> profiles(1);
    profiles[0].Name = "p";
    profiles[0].Times = {0.0f, 10.0f};
    profiles[0].Values = {1.0f, 2.0f};
    profiles[0].RebuildValidPoints();
    CShellInputDialogs pads;
    CPlanRecipeDlg editor(m_frame->GetSafeHwnd(), &pads);
    editor.CopyRecipes(profiles, 1);
    editor.CurIndex = 0;
    editor.SetInitHook([&](CDialog& d) {
      auto* grid = dynamic_cast<CNewGridCtrl*>(d.GetDlgItem(CPlanRecipeDlg::kIdGrid));
      ASSERT_NE(grid, nullptr);
      init(*grid, 1, 1);
    });
    editor.DoModal();
  }
};

// Two taps on a cell open its keypad; however the keypad ends, the next tap
// on the same cell opens it again (and nothing of the grid's own editor is
// left over the cell to take the tap).
TEST_P(FrmMainCellKeypadTest, TheSameCellOpensItsKeypadAgainOnTheNextTap) {
  CreateFrame();
  int pads = 0;
  CNewGridCtrl* shown = nullptr;
  int row = 0, col = 0;
  HWND firstPad = nullptr;
  bool editorLeftOver = true;
  // Once the first keypad has gone: one tap on the same cell, then the
  // editor is given up.
  std::function<void()> tapAgain = [&] {
    if (::IsWindow(firstPad) && ::IsWindowVisible(firstPad)) {
      Then(tapAgain);
      return;
    }
    editorLeftOver = shown->IsEditing();
    Tap(*shown, row, col, 40);
    Then([&] {
      GetHeadlessMessageBoxes().QueueAnswer(IDNO);
      ::PostMessage(::GetParent(shown->GetSafeHwnd()), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
  };
  SetInputDlgInitHook([&](CDialog& pad) {
    if (++pads > 1) {
      pad.EndDialog(IDCANCEL);
      return;
    }
    firstPad = pad.GetSafeHwnd();
    ::SetWindowText(pad.GetDlgItemHwnd(1000), "7");
    std::get<1>(GetParam()).end(pad);
    Then(tapAgain);
  });
  Open([&](CNewGridCtrl& grid, int r, int c) {
    shown = &grid;
    row = r;
    col = c;
    Then([&] {
      Tap(grid, row, col, 8);   // the cell becomes the focus cell
      Tap(grid, row, col, 24);  // a tap on the focus cell begins its edit
    });
  });
  EXPECT_EQ(pads, 2) << "the keypad did not open again";
  EXPECT_FALSE(editorLeftOver) << "the grid's own editor was left over the cell";
}

INSTANTIATE_TEST_SUITE_P(
    EditorsAndEnds, FrmMainCellKeypadTest,
    ::testing::Combine(
        ::testing::Values(Editor::kRecipe, Editor::kSetPoint),
        ::testing::Values(
            KeypadEnd{"Ok", [](CDialog& pad) { ::SendMessage(pad.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0); }},
            KeypadEnd{"Cancel", [](CDialog& pad) { ::SendMessage(pad.GetDlgItemHwnd(IDCANCEL), BM_CLICK, 0, 0); }},
            KeypadEnd{"Escape",
                      [](CDialog& pad) { ::PostMessage(pad.GetDlgItemHwnd(1000), WM_KEYDOWN, VK_ESCAPE, 0); }},
            KeypadEnd{"WindowManagerClose",
                      [](CDialog& pad) { ::PostMessage(pad.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }})),
    [](const ::testing::TestParamInfo<std::tuple<Editor, KeypadEnd>>& i) {
      return std::string(std::get<0>(i.param) == Editor::kRecipe ? "Recipe_" : "SetPoint_") +
             std::get<1>(i.param).name;
    });

// What comes while the editor asks whether to save a changed cell: the
// host link's stop from a client, the panel's close from the window manager
// (Alt+F4 comes as the system close), SIGTERM, whose watcher posts the main
// window's close, and a run start, which closes the dialog in front of the
// panel and leaves the question to the operator (who answers No here).
enum class EndUnderQuestion { kLinkStop, kPanelClose, kSigterm, kRunStart };

class FrmMainRecipeQuestionTest : public FrmMainRecipeEditorTest,
                                  public ::testing::WithParamInterface<EndUnderQuestion> {};

// The question is answered No and the editor ends with that answer: no
// second question, the change is dropped, the link's stop is answered and a
// close is made at once.
TEST_P(FrmMainRecipeQuestionTest, TheQuestionTakesTheNoAndTheEditorEndsWithoutASecondOne) {
  CreateFrame();
  const HWND frame = m_frame->GetSafeHwnd();
  const EndUnderQuestion how = GetParam();
  CEvent stopNow;
  std::atomic<bool> stopAnswered{false};
  std::atomic<HWND> firstBox{nullptr};
  std::thread peer;
  if (how == EndUnderQuestion::kLinkStop) {
    const CString socketPath = GetAppFilePath(CString("VexoLink.sock"));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(ToNativePath(socketPath)); }));
    peer = std::thread([&, socketPath] {
      std::unique_ptr<CHostLinkClient> client = CHostLinkClient::ConnectLocal(socketPath);
      if (client && stopNow.Wait(10000) == WAIT_OBJECT_0) stopAnswered = client->StopRun();
      // Whatever happened, the question does not outlive the peer.
      if (firstBox.load() != nullptr) ::PostMessage(firstBox.load(), WM_COMMAND, IDNO, 0);
    });
  }
  // The boxes as the run shows them on a screen, each one counted.
  CDialogMessageBoxes boxes(true, nullptr);
  std::vector<CString> questions;
  boxes.SetInitHook([&](CDialog& box) {
    questions.push_back(box.GetDlgItemText(CMessageBoxDlg::kTextId));
    if (questions.size() > 1) {
      box.EndDialog(IDNO);  // a second question: answered here, so that the test ends
      return;
    }
    firstBox = box.GetSafeHwnd();
    if (how == EndUnderQuestion::kLinkStop) stopNow.SetEvent();
    if (how == EndUnderQuestion::kPanelClose) ::PostMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (how == EndUnderQuestion::kSigterm) ::PostMessage(frame, WM_CLOSE, 0, 0);
    if (how == EndUnderQuestion::kRunStart) {
      const HWND question = box.GetSafeHwnd();
      Then([this, question] {
        m_frame->RequestStartRun();
        Then([question] { ::PostMessage(question, WM_COMMAND, IDNO, 0); });
      });
    }
  });
  SetMessageBoxBackend(&boxes);
  SetInputDlgInitHook([](CDialog& pad) {
    ::SetWindowText(pad.GetDlgItemHwnd(1000), "7");
    ::SendMessage(pad.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
  });
  RunEditor([](CRecipeEditDlg& edit, CNewGridCtrl&) {
    edit.OnBeginLabelEdit(2, 1);  // a value changed on the keypad
    ::PostMessage(edit.GetDlgItemHwnd(CRecipeEditDlg::kIdExit), BM_CLICK, 0, 0);
  });
  SetMessageBoxBackend(nullptr);
  if (peer.joinable()) peer.join();

  ASSERT_EQ(questions.size(), 1u) << "the question was asked again";
  EXPECT_EQ(questions[0], GbkFromUtf8("要保存对配方的修改吗?"));
  EXPECT_FALSE(m_frame->GetRecipeDialogs().EditDialogOpen());
  EXPECT_EQ(group->Rows[0][2], "1") << "the No drops the change";
  EXPECT_FALSE(fs::exists(m_dir + "/data/recipe/mix.rep"));
  if (how == EndUnderQuestion::kLinkStop) {
    EXPECT_TRUE(stopAnswered.load()) << "the link's stop was not answered";
  }
  if (how == EndUnderQuestion::kLinkStop || how == EndUnderQuestion::kRunStart) {
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  } else {
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame); })) << "the close was not made";
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, FrmMainRecipeQuestionTest,
                         ::testing::Values(EndUnderQuestion::kLinkStop, EndUnderQuestion::kPanelClose,
                                           EndUnderQuestion::kSigterm, EndUnderQuestion::kRunStart),
                         [](const ::testing::TestParamInfo<EndUnderQuestion>& i) {
                           switch (i.param) {
                             case EndUnderQuestion::kLinkStop: return std::string("LinkStop");
                             case EndUnderQuestion::kPanelClose: return std::string("PanelClose");
                             case EndUnderQuestion::kRunStart: return std::string("RunStart");
                             default: return std::string("Sigterm");
                           }
                         });

// A stop while the editor holds a change, its question not yet asked: the
// editor's Cancel would ask it; it ends the editor with the No instead, and
// nobody at the panel is waited for.
TEST_F(FrmMainRecipeEditorTest, AStopOverTheChangedEditorEndsItWithoutAQuestion) {
  CreateFrame();
  CDialogMessageBoxes boxes(true, nullptr);
  int questions = 0;
  boxes.SetInitHook([&](CDialog& box) {
    ++questions;
    box.EndDialog(IDNO);
  });
  SetMessageBoxBackend(&boxes);
  SetInputDlgInitHook([](CDialog& pad) {
    ::SetWindowText(pad.GetDlgItemHwnd(1000), "7");
    ::SendMessage(pad.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
  });
  RunEditor([this](CRecipeEditDlg& edit, CNewGridCtrl&) {
    edit.OnBeginLabelEdit(2, 1);
    Then([this] { m_frame->RequestStopRun(); });
  });
  SetMessageBoxBackend(nullptr);
  EXPECT_EQ(questions, 0);
  EXPECT_FALSE(m_frame->GetRecipeDialogs().EditDialogOpen());
  EXPECT_EQ(group->Rows[0][2], "1");
}

}  // namespace
}  // namespace frm_test
