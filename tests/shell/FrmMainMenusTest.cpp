// The run's menu bar on the main frame: built at the first window open of a
// run with its command ids, grown and shrunk by the bar, its commands and
// hot keys running the items, enabled by the user's rights.
#include <gtest/gtest.h>

#include "FakeMenuHost.h"
#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "widgets/Menu.h"

namespace frm_test {
namespace {

using menutest::Call;
using menutest::FakeMain;

// "Bar" { "File" { "Open" (hot key Ctrl+O, opens window 7), separator,
// "Info" (kind 1), "Lock" (right 8) }, "Help" }: read as Bar 0, File 1,
// Open 2, separator 3, Info 4, Lock 5, Help 6.
CtrlDocSpec MenuProject(std::int32_t menuMode = 0) {
  MenuItemSpec open = MenuCommand("Open", 'O' | (2 << 16));
  open.values = {0, 7};
  open.flags = {0, 1};
  MenuItemSpec info = MenuCommand("Info");
  info.kind = 1;
  MenuItemSpec lock = MenuCommand("Lock", 'L', 8);
  lock.values = {0, 9};
  lock.flags = {0, 1};
  CtrlDocSpec spec;
  spec.menuMode = menuMode;
  spec.menus = {MenuOf("Bar", {MenuOf("File", {open, MenuSeparator(), info, lock}), MenuCommand("Help")}),
                MenuOf("Other", {MenuCommand("Hidden")})};
  return spec;
}

class FrmMainMenusTest : public FrameFixture {
protected:
  int WindowHeight() const {
    RECT rc;
    m_frame->GetWindowRect(&rc);
    return rc.bottom - rc.top;
  }
  int SkinHeight() const {
    const RECT& rc = m_frame->GetSkin().m_rcWindow;
    return rc.bottom - rc.top;
  }
  void StartWith(const CtrlDocSpec& spec) {
    CreateFrame();
    m_frame->SetMenuHost(&m_main);
    PutProject(spec);
    StartRunning();
  }
  FakeMain m_main;
};

TEST_F(FrmMainMenusTest, TheBarIsBuiltOnceWithItsIdsAndTheWindowGrowsAndShrinks) {
  StartWith(MenuProject());
  const int before = WindowHeight();
  EXPECT_EQ(before, SkinHeight());
  const RECT view = g_rcViewArea;
  ASSERT_TRUE(m_frame->BuildRunMenus());
  EXPECT_TRUE(m_frame->AreMenusBuilt());
  EXPECT_EQ(WindowHeight(), SkinHeight() + kMenuBarHeight);
  EXPECT_EQ(g_rcViewArea.top, view.top + kMenuBarHeight);
  ASSERT_NE(m_frame->GetMenuBar(), nullptr);
  ASSERT_EQ(m_frame->GetRunMenus().size(), 2u);
  const CMenu* bar = m_frame->GetMenuBar()->GetMenu();
  EXPECT_EQ(bar, m_frame->GetRunMenus()[0].get());
  ASSERT_EQ(bar->GetMenuItemCount(), 2);
  const CMenu* file = bar->GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(bar->GetItem(0).text.c_str(), "File");
  ASSERT_EQ(file->GetMenuItemCount(), 4);
  EXPECT_EQ(file->GetItem(0).id, 3002u);
  EXPECT_TRUE(file->GetItem(1).IsSeparator());
  EXPECT_EQ(file->GetItem(2).id, 10000u);
  EXPECT_EQ(file->GetItem(3).id, 3005u);
  EXPECT_EQ(bar->GetItem(1).id, 3006u);
  // The stored numbers became the command ids.
  EXPECT_EQ(m_frame->GetCtrlDoc()->m_arrMenus[0].m_arrItems[1].m_nCommandId, 3006);
  // A second window open does not build again.
  ASSERT_TRUE(m_frame->BuildRunMenus());
  EXPECT_EQ(m_frame->GetCtrlDoc()->m_arrMenus[0].m_arrItems[1].m_nCommandId, 3006);
  EXPECT_EQ(WindowHeight(), SkinHeight() + kMenuBarHeight);

  m_frame->OnStopRun();
  EXPECT_FALSE(m_frame->AreMenusBuilt());
  EXPECT_EQ(m_frame->GetMenuBar(), nullptr);
  EXPECT_EQ(WindowHeight(), before);
  EXPECT_EQ(g_rcViewArea.top, view.top);
  // A window request after the stop builds nothing.
  ASSERT_TRUE(m_frame->BuildRunMenus());
  EXPECT_EQ(m_frame->GetMenuBar(), nullptr);
  EXPECT_EQ(WindowHeight(), before);
}

TEST_F(FrmMainMenusTest, ASecondRunHasTheSameIds) {
  StartWith(MenuProject());
  m_frame->BuildRunMenus();
  m_frame->OnStopRun();
  StartRunning();
  m_frame->BuildRunMenus();
  ASSERT_NE(m_frame->GetMenuBar(), nullptr);
  const CMenu* file = m_frame->GetMenuBar()->GetMenu()->GetSubMenu(0);
  EXPECT_EQ(file->GetItem(0).id, 3002u);
  EXPECT_EQ(m_frame->GetMenuBar()->GetMenu()->GetItem(1).id, 3006u);
}

TEST_F(FrmMainMenusTest, MenuModeMinusOneShowsNoBarAndTheWindowKeepsItsSize) {
  StartWith(MenuProject(-1));
  ASSERT_TRUE(m_frame->BuildRunMenus());
  EXPECT_EQ(m_frame->GetMenuBar(), nullptr);
  EXPECT_EQ(WindowHeight(), SkinHeight());
}

TEST_F(FrmMainMenusTest, WithoutItemsTheWindowGrowsButShowsNoBar) {
  StartWith(CtrlDocSpec{});
  ASSERT_TRUE(m_frame->BuildRunMenus());
  EXPECT_EQ(m_frame->GetMenuBar(), nullptr);
  EXPECT_EQ(WindowHeight(), SkinHeight() + kMenuBarHeight);
  m_frame->OnStopRun();
  EXPECT_EQ(WindowHeight(), SkinHeight());
}

TEST_F(FrmMainMenusTest, CommandsRunTheirItemOnlyWhileRunning) {
  StartWith(MenuProject());
  m_frame->BuildRunMenus();
  m_frame->SendMessage(WM_COMMAND, 3002, 0);
  EXPECT_EQ(m_main.calls, (std::vector<Call>{{'P', WMU_OPEN_WINDOW, 7}}));
  m_frame->SendMessage(WM_COMMAND, 3099, 0);  // no such item
  m_frame->SendMessage(WM_COMMAND, 10000, 0);  // not routed
  EXPECT_EQ(m_main.calls.size(), 1u);
  m_frame->OnStopRun();
  m_frame->SendMessage(WM_COMMAND, 3002, 0);
  EXPECT_EQ(m_main.calls.size(), 1u);
}

TEST_F(FrmMainMenusTest, ItemsWithoutTheUsersRightAreGreyAndTheirHotKeyDoesNothing) {
  StartWith(MenuProject());
  m_frame->BuildRunMenus();
  CMenu* file = m_frame->GetMenuBar()->GetMenu()->GetSubMenu(0);
  m_frame->OnUpdateMenuCommands(*file);
  EXPECT_TRUE(file->GetItem(0).IsEnabled());
  EXPECT_FALSE(file->GetItem(3).IsEnabled());
  m_main.userRights = 8;
  m_frame->OnUpdateMenuCommands(*file);
  EXPECT_TRUE(file->GetItem(3).IsEnabled());

  // The hot key of the refused item is taken and nothing is posted.
  m_main.userRights = 0;
  EXPECT_TRUE(m_frame->HandleHotKey('L'));
  EXPECT_TRUE(m_main.calls.empty());
  EXPECT_TRUE(m_scheduler.keyCodes.empty());
  // A key that no item has goes to the key strategies.
  EXPECT_TRUE(m_frame->HandleHotKey('Q'));
  EXPECT_EQ(m_scheduler.keyCodes, std::vector<std::int32_t>{'Q'});
}

TEST_F(FrmMainMenusTest, AChoiceFromTheBarPostsTheCommandThatRunsTheItem) {
  StartWith(MenuProject());
  m_frame->BuildRunMenus();
  CMenuBar* bar = m_frame->GetMenuBar();
  bar->OpenItem(0);
  ASSERT_EQ(bar->GetOpenPopupCount(), 1);
  bar->GetPopup(0)->Activate(0);
  EXPECT_EQ(bar->GetOpenPopupCount(), 0);
  EXPECT_TRUE(PumpUntil([&] { return !m_main.calls.empty(); }));
  EXPECT_EQ(m_main.calls, (std::vector<Call>{{'P', WMU_OPEN_WINDOW, 7}}));
}

}  // namespace
}  // namespace frm_test
