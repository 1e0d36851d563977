/*
 * Runs the window management dialog modally against a fake host that supplies its rows and records
 * the requests it posts. The tests set the rows first, then hand Run a function that works on the
 * open dialog from its init hook and names the button to end it. What the dialog did is judged
 * afterwards from the recorded messages and the return value of DoModal.
 */
#include "shell/UserWndManageDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "common/MainWindowMessages.h"
#include "os/MessageBox.h"
#include "ui/VirtualKeys.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"

namespace {

struct Row {
  const char* name;
  std::int32_t open;
  std::int32_t id;
};

class FakeWindows final : public IUserWndManageHost {
public:
  // Appends to three parallel lists: the same index in each must describe the same window.
  void GetWindowList(CStringArray& names, std::vector<std::int32_t>& openFlags,
                     std::vector<std::int32_t>& ids) override {
    for (const Row& r : rows) {
      names.Add(r.name);
      openFlags.push_back(r.open);
      ids.push_back(r.id);
    }
  }
  void PostRequest(UINT message, WPARAM wParam) override { posted.emplace_back(message, wParam); }
  std::vector<Row> rows;
  std::vector<std::pair<UINT, WPARAM>> posted;
};

class UserWndManageDlgTest : public dlgtest::UiFixture {
protected:
  // Runs the dialog; `drive` flips rows and gives the button that ends it.
  int Run(const std::function<int(CDialog&)>& drive) {
    CUserWndManageDlg dlg(windows);
    dlg.SetInitHook([&](CDialog& d) {
      // The click is sent from inside the init hook, so DoModal ends without waiting for a real
      // user.
      const int button = drive(d);
      ::SendMessage(d.GetDlgItemHwnd(button), BM_CLICK, 0, 0);
    });
    return dlg.DoModal();
  }
  static void Toggle(CDialog& d, int row) {
    // The space key acts on the caret row, so the caret has to be moved there first.
    HWND list = d.GetDlgItemHwnd(CUserWndManageDlg::kTickList);
    ::SendMessage(list, LB_SETCARETINDEX, static_cast<WPARAM>(row), 0);
    ::SendMessage(list, WM_KEYDOWN, VK_SPACE, 0);
  }
  FakeWindows windows;
};

TEST_F(UserWndManageDlgTest, ListsTheWindowsTickedWhenOpen) {
  windows.rows = {{"Main", 1, 7}, {"Trend", 0, 3}, {"Alarms", 0, 12}};
  std::vector<int> selected;
  CString second;
  int current = -1;
  // The list is read while the dialog is open and checked only after it has closed.
  Run([&](CDialog& d) {
    HWND list = d.GetDlgItemHwnd(CUserWndManageDlg::kTickList);
    for (int i = 0; i < 3; ++i) selected.push_back(static_cast<int>(::SendMessage(list, LB_GETSEL, i, 0)));
    current = static_cast<int>(::SendMessage(list, LB_GETCURSEL, 0, 0));
    ::SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&second));
    return IDCANCEL;
  });
  EXPECT_EQ(selected, (std::vector<int>{1, 0, 0}));
  EXPECT_STREQ(second.c_str(), "Trend");
  EXPECT_EQ(current, 0);
}

TEST_F(UserWndManageDlgTest, OkPostsOnlyTheChangesByWindowId) {
  // "Hidden" is in the table but not open: it shows unticked, and staying
  // unticked asks for nothing.
  windows.rows = {{"Main", 1, 7}, {"Trend", 0, 3}, {"Hidden", 0, 12}, {"Alarms", 1, 20}, {"Spare", 0, 5}};
  EXPECT_EQ(Run([&](CDialog& d) {
              Toggle(d, 1);  // open Trend
              Toggle(d, 3);  // close Alarms
              return IDOK;
            }),
            IDOK);
  // The parameter is the window's id, not its row: row 1 gives 3 and row 3 gives 20.
  const std::vector<std::pair<UINT, WPARAM>> expected = {{WMU_OPEN_WINDOW, 3}, {WMU_CLOSE_WINDOW, 20}};
  EXPECT_EQ(windows.posted, expected);
}

TEST_F(UserWndManageDlgTest, CancelAndAnEmptyTableAskForNothing) {
  windows.rows = {{"Main", 1, 7}, {"Trend", 0, 3}};
  EXPECT_EQ(Run([&](CDialog& d) {
              Toggle(d, 0);
              Toggle(d, 1);
              return IDCANCEL;
            }),
            IDCANCEL);
  EXPECT_TRUE(windows.posted.empty());
  // The rows are cleared but the recorded requests are not, so the last check covers both runs.
  windows.rows.clear();
  EXPECT_EQ(Run([&](CDialog&) { return IDOK; }), IDOK);
  EXPECT_TRUE(windows.posted.empty());
}

}  // namespace
