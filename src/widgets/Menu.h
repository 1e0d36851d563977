// Menus of our own (the window core has none): a menu of string items,
// separators and sub-menus; a menu bar that shows one menu as a strip of
// kMenuBarHeight pixels at the top of its parent window; and pop-up menu
// windows (borderless top-level windows) that track the mouse and the keys.
// A chosen enabled item posts WM_COMMAND with its id to the bar's owner;
// disabled items are drawn grey and cannot be chosen. Before a menu opens
// the bar asks its owner to bring the items' enabling up to date.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "ui/Window.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT kMenuNotFound = 0xFFFFFFFF;
constexpr int kMenuBarHeight = 20;

class CMenu {
public:
  struct Item {
    UINT flags = MF_STRING;
    UINT id = 0;
    CString text;
    std::unique_ptr<CMenu> sub;
    bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
    bool IsEnabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
  };

  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // A menu bar or a pop-up menu, empty; FALSE when already made.
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  bool IsCreated() const { return m_created; }
  bool IsMenuBar() const { return m_bar; }

  // A string item (MF_STRING, optionally MF_GRAYED) or a separator.
  BOOL AppendMenu(UINT flags, UINT id, const CString& text);
  // A sub-menu under the text; the menu takes ownership.
  BOOL AppendPopup(const CString& text, std::unique_ptr<CMenu> sub);
  // Deletes the item at the position (MF_BYPOSITION only).
  BOOL DeleteMenu(UINT position, UINT flags);
  // Enables or greys the first item with the command id, here or in a
  // sub-menu; the previous state (MF_ENABLED or MF_GRAYED) or kMenuNotFound.
  UINT EnableMenuItem(UINT id, UINT flags);

  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  const Item& GetItem(int position) const { return m_items[static_cast<size_t>(position)]; }
  CMenu* GetSubMenu(int position) const;
  // Every command id of the menu and its sub-menus, depth first.
  void CollectCommandIds(std::vector<UINT>& ids) const;

private:
  std::vector<Item> m_items;
  bool m_created = false;
  bool m_bar = false;
};

class CMenuPopupWnd;

// The strip at the top of the owner window. It does not own the menu.
class CMenuBar : public CWnd {
public:
  CMenuBar();
  ~CMenuBar() override;

  // A child of the owner across its top, kMenuBarHeight pixels high.
  BOOL CreateBar(HWND owner);
  // The menu shown (null: none); closes any open pop-up.
  void SetMenu(CMenu* menu);
  CMenu* GetMenu() const { return m_menu; }
  // Asked with each menu about to open (the bar's own items when an item
  // is clicked, each sub-menu as it opens).
  void SetOpenHandler(std::function<void(CMenu&)> handler) { m_onOpen = std::move(handler); }
  // Lays out and redraws the items (after entries were deleted).
  void DrawMenuBar();

  // The bar item's rectangle in the bar's client coordinates.
  RECT GetItemRect(int position) const;
  // Opens the bar item's menu (or chooses it when it has none).
  void OpenItem(int position);
  // The open pop-ups, outermost first.
  int GetOpenPopupCount() const { return static_cast<int>(m_popups.size()); }
  CMenuPopupWnd* GetPopup(int level) const;
  void CloseAll();

  // --- for the pop-ups
  void Choose(const CMenu::Item& item);
  void OpenSubMenu(int level, CMenu& menu, const RECT& itemScreen);
  void CloseFrom(int level);
  // A mouse event of a pop-up in screen coordinates; the popup it lies in.
  void OnPopupMouse(UINT message, POINT screen);
  int GetOpenItem() const { return m_openItem; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void Paint();
  int ItemAt(POINT client) const;
  void AskOwner(CMenu& menu);

  static constexpr UINT kMsgDropClosed = WM_USER + 0x31;

  HWND m_owner = nullptr;
  CMenu* m_menu = nullptr;
  std::function<void(CMenu&)> m_onOpen;
  std::vector<std::unique_ptr<CMenuPopupWnd>> m_popups;
  std::vector<std::unique_ptr<CMenuPopupWnd>> m_closed;
  std::vector<int> m_itemRight;
  int m_openItem = -1;
};

// One open pop-up menu window.
class CMenuPopupWnd : public CWnd {
public:
  static constexpr int kItemHeight = 18;
  static constexpr int kSeparatorHeight = 8;

  CMenuPopupWnd(CMenuBar& bar, CMenu& menu, int level);
  ~CMenuPopupWnd() override;
  // Shows the window with its top-left at the screen point.
  BOOL Open(HWND owner, POINT topLeft);
  CMenu& GetMenu() const { return m_menu; }
  int GetHot() const { return m_hot; }
  // The item's rectangle in the window's client coordinates.
  RECT GetItemRect(int position) const;
  int ItemAt(POINT client) const;
  void SetHot(int position);
  // Chooses the item at the position (opens its sub-menu).
  void Activate(int position);
  void OnKey(UINT key);

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void Paint();
  void Step(int direction);

  CMenuBar& m_bar;
  CMenu& m_menu;
  int m_level;
  int m_width = 80;
  int m_hot = -1;
};
