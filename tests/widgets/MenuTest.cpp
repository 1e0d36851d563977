/*
 * Checks a menu tree on its own and then the menu bar window that shows it, with its chain of open
 * pop-ups. The fixture puts a bar on an owner window, notes each menu the open handler is called
 * with, and sends mouse and key messages to the bar or its pop-ups. A choice closes the pop-ups
 * and posts WM_COMMAND to the owner, so Commands() pumps the queue before it reads the record.
 * That record is not cleared between reads, so later checks in a test list earlier commands too.
 */
#include "widgets/Menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"
#include "widgets/DlgTestSupport.h"

using testsupport::Rect;

namespace {

constexpr UINT kOpen = 3001;
constexpr UINT kLock = 3002;
constexpr UINT kTrend = 3003;
constexpr UINT kHelp = 3005;

// "File" { "Open", separator, "Lock" (grey), "View" { "Trend" } }, "Help".
std::unique_ptr<CMenu> SampleMenu() {
  // Built from the inside out, because AppendPopup takes over each finished sub-menu and leaves
  // the local pointer empty.
  auto view = std::make_unique<CMenu>();
  view->CreatePopupMenu();
  view->AppendMenu(MF_STRING, kTrend, "Trend");
  auto file = std::make_unique<CMenu>();
  file->CreatePopupMenu();
  file->AppendMenu(MF_STRING, kOpen, "Open");
  file->AppendMenu(MF_SEPARATOR, 0, "ignored");
  file->AppendMenu(MF_STRING | MF_GRAYED, kLock, "Lock");
  file->AppendPopup("View", std::move(view));
  auto bar = std::make_unique<CMenu>();
  bar->CreatePopupMenu();
  bar->AppendPopup("File", std::move(file));
  bar->AppendMenu(MF_STRING, kHelp, "Help");
  return bar;
}

TEST(MenuModelTest, ItemsSeparatorsAndEnabling) {
  std::unique_ptr<CMenu> menu = SampleMenu();
  ASSERT_EQ(menu->GetMenuItemCount(), 2);
  // Stays owned by the parent menu; the pointer is good only as long as that item exists.
  CMenu* file = menu->GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(menu->GetSubMenu(1), nullptr);
  EXPECT_TRUE(file->GetItem(1).IsSeparator());
  EXPECT_TRUE(file->GetItem(1).text.IsEmpty());
  EXPECT_FALSE(file->GetItem(2).IsEnabled());
  std::vector<UINT> ids;
  menu->CollectCommandIds(ids);
  // Ids come in display order, with a sub-menu's ids at the place of its item. Separators and
  // items that open a sub-menu add none.
  EXPECT_EQ(ids, (std::vector<UINT>{kOpen, kLock, kTrend, kHelp}));
  // Enabling finds ids in sub-menus and says what was before.
  EXPECT_EQ(menu->EnableMenuItem(kTrend, MF_GRAYED), MF_ENABLED);
  EXPECT_FALSE(file->GetSubMenu(3)->GetItem(0).IsEnabled());
  EXPECT_EQ(menu->EnableMenuItem(kLock, MF_ENABLED), MF_GRAYED);
  EXPECT_TRUE(file->GetItem(2).IsEnabled());
  // An unknown id has its own return value, distinct from both earlier states, so a caller can
  // tell it from an item that was enabled before.
  EXPECT_EQ(menu->EnableMenuItem(4711, MF_GRAYED), kMenuNotFound);
  // Deleting by position only.
  EXPECT_FALSE(menu->DeleteMenu(kHelp, MF_BYCOMMAND));
  EXPECT_TRUE(menu->DeleteMenu(1, MF_BYPOSITION));
  // With "Help" gone, the menu has one item left and position 1 no longer exists.
  EXPECT_FALSE(menu->DeleteMenu(1, MF_BYPOSITION));
  EXPECT_EQ(menu->GetMenuItemCount(), 1);
  // Nothing is appended to a menu that was not made, nor made twice.
  CMenu unmade;
  EXPECT_FALSE(unmade.AppendMenu(MF_STRING, 1, "x"));
  EXPECT_TRUE(unmade.CreateMenu());
  EXPECT_TRUE(unmade.IsMenuBar());
  EXPECT_FALSE(unmade.CreatePopupMenu());
}

class MenuBarTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    owner.MakeTop(Rect(100, 100, 400, 300));
    menu = SampleMenu();
    ASSERT_TRUE(bar.CreateBar(owner.GetSafeHwnd()));
    bar.SetMenu(menu.get());
    bar.SetOpenHandler([this](CMenu& m) { opened.push_back(&m); });
  }
  void TearDown() override {
    // Pop-ups are closed and the queue is emptied while the owner and the menu still exist; the
    // base class then resets focus and capture.
    bar.CloseAll();
    dlgtest::PumpAll();
    UiFixture::TearDown();
  }
  void ClickBar(int item) {
    // A press alone opens the menu; no release is sent to the bar.
    const RECT rc = bar.GetItemRect(item);
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(rc.left + 2, rc.top + 5));
  }
  // A mouse message to the pop-up of the level at the middle of its item.
  void AtItem(int level, int item, UINT message) {
    CMenuPopupWnd* popup = bar.GetPopup(level);
    ASSERT_NE(popup, nullptr);
    const RECT rc = popup->GetItemRect(item);
    // The outermost open pop-up holds the capture: messages go to it.
    CMenuPopupWnd* top = bar.GetPopup(bar.GetOpenPopupCount() - 1);
    POINT pt{rc.left + 5, (rc.top + rc.bottom) / 2};
    // The item's point is in the coordinates of its own pop-up, while the message goes to the one
    // that holds the capture, so it is converted by way of the screen.
    popup->ClientToScreen(&pt);
    top->ScreenToClient(&pt);
    // A release is sent with no button flag, as wParam tells which buttons are down after the
    // event.
    top->SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, dlgtest::At(pt.x, pt.y));
  }
  std::vector<int> Commands() {
    dlgtest::PumpAll();
    std::vector<int> ids;
    for (const dlgtest::Command& c : dlgtest::CommandsOf(owner)) ids.push_back(c.id);
    return ids;
  }

  testsupport::TestWnd owner;
  std::unique_ptr<CMenu> menu;
  // Declared after the menu, so it is destroyed first and never holds a pointer to a menu that is
  // gone.
  CMenuBar bar;
  std::vector<CMenu*> opened;
};

TEST_F(MenuBarTest, TheBarIsAStripAtTheTopOfItsOwner) {
  RECT rc;
  bar.GetWindowRect(&rc);
  EXPECT_EQ(rc.top, 100);
  EXPECT_EQ(rc.bottom - rc.top, kMenuBarHeight);
  // The bar spans the whole owner, which reaches from x = 100 to 400.
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_GT(bar.GetItemRect(0).right, 0);
  EXPECT_EQ(bar.GetItemRect(1).left, bar.GetItemRect(0).right);
}

TEST_F(MenuBarTest, AClickOpensTheMenuBelowItsItemAndAChoicePostsTheCommand) {
  ClickBar(0);
  ASSERT_EQ(bar.GetOpenPopupCount(), 1);
  RECT rc;
  bar.GetPopup(0)->GetWindowRect(&rc);
  EXPECT_EQ(rc.top, 100 + kMenuBarHeight);
  EXPECT_EQ(rc.left, 100 + bar.GetItemRect(0).left);
  // The owner was asked about the bar's menu and then the opening one.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], menu->GetSubMenu(0));
  AtItem(0, 0, WM_LBUTTONUP);
  EXPECT_EQ(bar.GetOpenPopupCount(), 0);
  EXPECT_EQ(Commands(), std::vector<int>{static_cast<int>(kOpen)});
  // A bar item without a menu is a command of its own.
  ClickBar(1);
  EXPECT_EQ(Commands(), (std::vector<int>{static_cast<int>(kOpen), static_cast<int>(kHelp)}));
}

TEST_F(MenuBarTest, SeparatorsAndGreyItemsCannotBeChosen) {
  ClickBar(0);
  AtItem(0, 1, WM_LBUTTONUP);
  AtItem(0, 2, WM_LBUTTONUP);
  // A release on the separator (item 1) or on the grey "Lock" (item 2) is ignored and does not
  // close the pop-up.
  EXPECT_EQ(bar.GetOpenPopupCount(), 1);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuBarTest, HoveringASubMenuOpensItAndItsItemIsChosen) {
  ClickBar(0);
  // Moving over "View" is enough to open its pop-up as level 1; no click is needed.
  AtItem(0, 3, WM_MOUSEMOVE);
  ASSERT_EQ(bar.GetOpenPopupCount(), 2);
  EXPECT_EQ(&bar.GetPopup(1)->GetMenu(), menu->GetSubMenu(0)->GetSubMenu(3));
  AtItem(1, 0, WM_LBUTTONUP);
  EXPECT_EQ(bar.GetOpenPopupCount(), 0);
  EXPECT_EQ(Commands(), std::vector<int>{static_cast<int>(kTrend)});
}

TEST_F(MenuBarTest, KeysMoveOverSeparatorsChooseAndClose) {
  ClickBar(0);
  CMenuPopupWnd* popup = bar.GetPopup(0);
  popup->SendMessage(WM_KEYDOWN, VK_DOWN, 0);  // Open
  popup->SendMessage(WM_KEYDOWN, VK_DOWN, 0);  // over the separator to Lock
  // The keys skip the separator at index 1 but do stop on the grey item at 2, where Enter then has
  // no effect.
  EXPECT_EQ(popup->GetHot(), 2);
  popup->SendMessage(WM_KEYDOWN, VK_RETURN, 0);  // grey: nothing
  EXPECT_EQ(bar.GetOpenPopupCount(), 1);
  popup->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  popup->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_EQ(bar.GetOpenPopupCount(), 2);
  // Escape closes just the innermost level, so the "File" pop-up stays open with "View" still
  // highlighted.
  bar.GetPopup(1)->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(bar.GetOpenPopupCount(), 1);
  // Two steps up lead from 3 to 2 and then over the separator to 0.
  popup->SendMessage(WM_KEYDOWN, VK_UP, 0);
  popup->SendMessage(WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(popup->GetHot(), 0);
  popup->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Commands(), std::vector<int>{static_cast<int>(kOpen)});
  ClickBar(0);
  bar.GetPopup(0)->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(bar.GetOpenPopupCount(), 0);
  // Still the one command from before: leaving with Escape posts nothing.
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(MenuBarTest, AClickOutsideClosesAndTheOwnersEnablingIsAskedOnOpen) {
  // Replaces the handler of the fixture. It runs before the pop-up can be used, so greying an item
  // here already counts for the click below.
  bar.SetOpenHandler([](CMenu& m) { m.EnableMenuItem(kOpen, MF_GRAYED); });
  ClickBar(0);
  EXPECT_FALSE(menu->GetSubMenu(0)->GetItem(0).IsEnabled());
  AtItem(0, 0, WM_LBUTTONUP);
  EXPECT_EQ(bar.GetOpenPopupCount(), 1);
  CMenuPopupWnd* popup = bar.GetPopup(0);
  // A screen point inside the owner but away from the open pop-up. The press is sent to the pop-up
  // because the capture brings it presses from elsewhere too.
  POINT outside{390, 290};
  popup->ScreenToClient(&outside);
  popup->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(outside.x, outside.y));
  EXPECT_EQ(bar.GetOpenPopupCount(), 0);
  EXPECT_TRUE(Commands().empty());
}

// Whether a pixel of the colour lies in the rectangle of the pop-up's picture.
bool HasColour(HWND popup, const RECT& rc, COLORREF colour) {
  ::UpdateWindow(popup);
  // Marks the picture as changed, so that one is composed even if nothing was drawn since the last
  // time.
  MarkPictureDirty(popup);
  RECT dirty;
  const CSurface* picture = nullptr;
  ComposeDirtyPicture(popup, &dirty, &picture);
  // Without a picture the answer is false, so a check that a colour is missing carries weight only
  // next to one that finds another colour in the same item.
  if (picture == nullptr) return false;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      if (picture->GetPixel(x, y) == colour) return true;
    }
  }
  return false;
}

TEST_F(MenuBarTest, GreyItemsAreDrawnGreyAndTheOthersInTheMenuTextColour) {
  ClickBar(0);
  CMenuPopupWnd* popup = bar.GetPopup(0);
  ASSERT_NE(popup, nullptr);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF text = GetSysColor(COLOR_MENUTEXT);
  EXPECT_TRUE(HasColour(popup->GetSafeHwnd(), popup->GetItemRect(2), grey));
  EXPECT_FALSE(HasColour(popup->GetSafeHwnd(), popup->GetItemRect(2), text));
  EXPECT_TRUE(HasColour(popup->GetSafeHwnd(), popup->GetItemRect(0), text));
  EXPECT_FALSE(HasColour(popup->GetSafeHwnd(), popup->GetItemRect(0), grey));
}

}  // namespace
