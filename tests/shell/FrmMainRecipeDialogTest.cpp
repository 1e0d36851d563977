// The recipe built-ins' dialog request on the real frame: the request
// reaches the recipe dialogs, and the edit grid's cells are entered on the
// run's keypad and keyboard, owned by the main window.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "FrmMainTestSupport.h"
#include "curves/CurvesTestSupport.h"
#include "curves/RecipeEditDlg.h"
#include "curves/RecipeGroup.h"
#include "curves/RecipeSelectDlg.h"
#include "curves/RecipeStore.h"
#include "script/DataBuiltinsTestSupport.h"
#include "script/RecipeBuiltins.h"
#include "shell/InputDlgs.h"
#include "widgets/CtrlList.h"
#include "widgets/CtrlGrid.h"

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

}  // namespace
}  // namespace frm_test
