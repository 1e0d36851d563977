/*
 * Holds menus as trees of items and shows them as a bar with a stack of pop-up windows, one per
 * nesting level. A press on the bar opens level 0; the deepest pop-up holds the mouse capture and
 * the focus, passes mouse input back to the bar in screen coordinates and handles keys itself.
 * Picking a command closes the whole stack and posts WM_COMMAND to the owner window. Bar hit tests
 * and painting rely on the item edges measured by DrawMenuBar, so call it again after items are
 * added or removed or a bar text changes.
 */
#include "widgets/Menu.h"

#include <algorithm>

#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/TextRenderer.h"
#include "os/PtInRect.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"
#include "widgets/CtrlCommon.h"

namespace {

constexpr int kBarPadding = 8;    // blank each side of a bar item's text
// Counted on the right as well when the width is measured, which leaves room for the sub-menu
// arrow.
constexpr int kPopupIndent = 18;  // left of a pop-up item's text
constexpr int kPopupMinWidth = 80;

// Shared by measuring and painting: with different fonts the texts would no longer fit the
// measured widths.
void SelectMenuFont(CDC& dc) { dc.SelectStockObject(DEFAULT_GUI_FONT); }

int TextWidth(HWND hwnd, const CString& text) {
  CClientDC dc(hwnd);
  SelectMenuFont(dc);
  return dc.GetTextExtent(text).cx;
}

// A greyed item gets neither the highlight nor its text colour, even when hot.
void DrawItemText(CDC& dc, const CMenu::Item& item, RECT rc, bool hot, UINT format) {
  dc.SetBkMode(TRANSPARENT);
  if (hot && item.IsEnabled()) dc.FillSolidRect(&rc, GetSysColor(COLOR_HIGHLIGHT));
  const int colour = !item.IsEnabled() ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
  dc.SetTextColor(GetSysColor(colour));
  dc.DrawText(item.text, &rc, format | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

// --- CMenu

BOOL CMenu::CreateMenu() {
  if (m_created) return FALSE;
  m_created = true;
  m_bar = true;
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
  if (m_created) return FALSE;
  m_created = true;
  m_bar = false;
  return TRUE;
}

// Needs CreateMenu or CreatePopupMenu first. MF_POPUP is refused because a sub-menu has to come
// with its object, through AppendPopup. A separator drops the given id and text.
BOOL CMenu::AppendMenu(UINT flags, UINT id, const CString& text) {
  if (!m_created || (flags & MF_POPUP) != 0) return FALSE;
  Item item;
  item.flags = flags;
  item.id = (flags & MF_SEPARATOR) != 0 ? 0 : id;
  if ((flags & MF_SEPARATOR) == 0) item.text = text;
  m_items.push_back(std::move(item));
  return TRUE;
}

// Takes ownership of the sub-menu, which must already be created; a refused one is destroyed with
// the argument. The item carries kMenuNotFound as its id, as it is no command.
BOOL CMenu::AppendPopup(const CString& text, std::unique_ptr<CMenu> sub) {
  if (!m_created || !sub || !sub->IsCreated()) return FALSE;
  Item item;
  item.flags = MF_POPUP;
  item.id = kMenuNotFound;
  item.text = text;
  item.sub = std::move(sub);
  m_items.push_back(std::move(item));
  return TRUE;
}

// Works by position only; an id without MF_BYPOSITION is refused. Erasing an item also destroys
// the sub-menu it owns, so no pop-up may be showing that sub-menu at the time.
BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
  if ((flags & MF_BYPOSITION) == 0 || position >= m_items.size()) return FALSE;
  m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(position));
  return TRUE;
}

// Searches depth first and changes only the first command with this id; the result is its state
// before the change. Items with a sub-menu are searched through but cannot be greyed here
// themselves.
UINT CMenu::EnableMenuItem(UINT id, UINT flags) {
  for (Item& item : m_items) {
    if (item.sub) {
      const UINT found = item.sub->EnableMenuItem(id, flags);
      if (found != kMenuNotFound) return found;
      continue;
    }
    if (item.IsSeparator() || item.id != id) continue;
    const UINT previous = item.IsEnabled() ? MF_ENABLED : MF_GRAYED;
    // Both state bits are replaced together, so flags with neither of them enable the item, and
    // its other flags stay.
    item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
  }
  return kMenuNotFound;
}

// Null for a position out of range and also for an item without a sub-menu; the parent menu keeps
// ownership.
CMenu* CMenu::GetSubMenu(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  return m_items[static_cast<size_t>(position)].sub.get();
}

// Appends in menu order, sub-menus in place, without clearing the vector first. Greyed commands
// are included.
void CMenu::CollectCommandIds(std::vector<UINT>& ids) const {
  for (const Item& item : m_items) {
    if (item.sub) {
      item.sub->CollectCommandIds(ids);
    } else if (!item.IsSeparator()) {
      ids.push_back(item.id);
    }
  }
}

// --- CMenuBar

CMenuBar::CMenuBar() = default;

// The pop-ups refer back to the bar, so they go first, while its members and window still exist.
CMenuBar::~CMenuBar() {
  m_popups.clear();
  m_closed.clear();
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

BOOL CMenuBar::CreateBar(HWND owner) {
  m_owner = owner;
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(owner, &client);
  const RECT rc = ctrl::MakeRect(0, 0, client.right, kMenuBarHeight);
  return CreateEx(0, nullptr, CString(), WS_CHILD | WS_VISIBLE, rc, owner, 0);
}

// The bar does not own the menu: it must stay alive until another one or null is set. The pop-ups
// close first since they refer to the old menu.
void CMenuBar::SetMenu(CMenu* menu) {
  CloseAll();
  m_menu = menu;
  DrawMenuBar();
}

// Stores the right edge of each item: text widths 30 and 40 give 30 + 16 = 46 and 46 + 56 = 102.
// Without a menu the list stays empty, which also keeps Paint and ItemAt away from the null menu.
void CMenuBar::DrawMenuBar() {
  m_itemRight.clear();
  int x = 0;
  const int n = m_menu != nullptr ? m_menu->GetMenuItemCount() : 0;
  for (int i = 0; i < n; ++i) {
    const CMenu::Item& item = m_menu->GetItem(i);
    const int width = item.IsSeparator() ? kBarPadding : TextWidth(GetSafeHwnd(), item.text) + 2 * kBarPadding;
    x += width;
    m_itemRight.push_back(x);
  }
  Invalidate(FALSE);
}

// An item begins at the right edge of the one before it, so with edges 46 and 102 item 1 spans 46
// to 102.
RECT CMenuBar::GetItemRect(int position) const {
  if (position < 0 || position >= static_cast<int>(m_itemRight.size())) return ctrl::MakeRect(0, 0, 0, 0);
  const int left = position == 0 ? 0 : m_itemRight[static_cast<size_t>(position - 1)];
  return ctrl::MakeRect(left, 0, m_itemRight[static_cast<size_t>(position)], kMenuBarHeight);
}

int CMenuBar::ItemAt(POINT client) const {
  for (int i = 0; i < static_cast<int>(m_itemRight.size()); ++i) {
    if (PtInRect(GetItemRect(i), client)) return i;
  }
  return -1;
}

CMenuPopupWnd* CMenuBar::GetPopup(int level) const {
  if (level < 0 || level >= GetOpenPopupCount()) return nullptr;
  return m_popups[static_cast<size_t>(level)].get();
}

void CMenuBar::AskOwner(CMenu& menu) {
  if (m_onOpen) m_onOpen(menu);
}

// Closes whatever is open even when the position is -1, which is how a press on the empty part of
// the bar ends the menu.
void CMenuBar::OpenItem(int position) {
  CloseAll();
  if (m_menu == nullptr || position < 0 || position >= m_menu->GetMenuItemCount()) return;
  // The owner's callback runs before the item is looked at, so a state it has just changed already
  // counts.
  AskOwner(*m_menu);
  const CMenu::Item& item = m_menu->GetItem(position);
  if (item.IsSeparator() || !item.IsEnabled()) return;
  if (!item.sub) {
    Choose(item);
    return;
  }
  m_openItem = position;
  RECT rc = GetItemRect(position);
  POINT corner{rc.left, rc.top};
  ClientToScreen(&corner);
  RECT screen = ctrl::MakeRect(corner.x, corner.y, corner.x + rc.right - rc.left, corner.y + kMenuBarHeight);
  // Below the bar item: a sub-menu of level 0 opens under its rectangle.
  screen.right = screen.left;
  OpenSubMenu(0, *item.sub, screen);
  Invalidate(FALSE);
}

// Replaces the pop-up at this level and those below it in the tree. If the new window cannot be
// made, the parent pop-up keeps the capture and focus that CloseFrom gave back to it.
void CMenuBar::OpenSubMenu(int level, CMenu& menu, const RECT& itemScreen) {
  CloseFrom(level);
  AskOwner(menu);
  auto popup = std::make_unique<CMenuPopupWnd>(*this, menu, level);
  const POINT at = level == 0 ? POINT{itemScreen.left, itemScreen.bottom} : POINT{itemScreen.right, itemScreen.top};
  if (!popup->Open(m_owner, at)) return;
  m_popups.push_back(std::move(popup));
  m_popups.back()->SetCapture();
  m_popups.back()->SetFocus();
}

// Keeps the levels below the given one: with levels 0, 1 and 2 open, CloseFrom(1) leaves level 0,
// which takes capture and focus again.
void CMenuBar::CloseFrom(int level) {
  if (level < 0) level = 0;
  // A pop-up may be closed from inside its own message handler: its window
  // goes now, its object once that handler has returned.
  while (static_cast<int>(m_popups.size()) > level) {
    m_popups.back()->DestroyWindow();
    m_closed.push_back(std::move(m_popups.back()));
    m_popups.pop_back();
  }
  // Posted, not sent, so the objects are dropped when the message loop runs again. Without a bar
  // window they wait for the destructor.
  if (!m_closed.empty() && GetSafeHwnd() != nullptr) PostMessage(kMsgDropClosed);
  if (!m_popups.empty()) {
    m_popups.back()->SetCapture();
    m_popups.back()->SetFocus();
  }
}

void CMenuBar::CloseAll() {
  const bool wasOpen = !m_popups.empty();
  CloseFrom(0);
  m_openItem = -1;
  // Capture and focus are handed back only if a pop-up had them; otherwise a plain SetMenu would
  // pull the focus to the owner.
  if (wasOpen) {
    ::ReleaseCapture();
    if (m_owner != nullptr && ::IsWindow(m_owner)) ::SetFocus(m_owner);
  }
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CMenuBar::Choose(const CMenu::Item& item) {
  if (item.IsSeparator() || !item.IsEnabled() || item.sub) return;
  const UINT id = item.id;
  CloseAll();
  // Posting lets the mouse or key handler that made the choice return before the owner acts on the
  // command.
  if (m_owner != nullptr) ::PostMessage(m_owner, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF), 0);
}

// Gets the mouse input of all pop-ups, since the capturing one also receives points outside
// itself. The deepest pop-up is tried first because it may overlap its parents.
void CMenuBar::OnPopupMouse(UINT message, POINT screen) {
  for (int level = GetOpenPopupCount() - 1; level >= 0; --level) {
    CMenuPopupWnd* popup = GetPopup(level);
    POINT client = screen;
    popup->ScreenToClient(&client);
    RECT rc;
    popup->GetClientRect(&rc);
    if (!PtInRect(rc, client)) continue;
    const int item = popup->ItemAt(client);
    if (message == WM_MOUSEMOVE) {
      popup->SetHot(item);
      // Hovering opens a sub-menu only from the deepest pop-up: at level 0 the count must be 1.
      // Once a deeper one is open, it takes a press to switch to another.
      if (item >= 0 && popup->GetMenu().GetItem(item).sub && GetOpenPopupCount() == level + 1) {
        popup->Activate(item);
      }
    } else if (message == WM_LBUTTONUP || message == WM_LBUTTONDOWN) {
      // The release counts too, so a press on the bar can be dragged to an item and let go there.
      if (item >= 0) popup->Activate(item);
    }
    return;
  }
  if (message != WM_LBUTTONDOWN) return;
  POINT client = screen;
  ScreenToClient(&client);
  const int item = ItemAt(client);
  // Outside the pop-ups a press on another bar item switches to it; one on the open item or
  // elsewhere closes the menu.
  if (item >= 0 && item != m_openItem) {
    OpenItem(item);
  } else {
    CloseAll();
  }
}

void CMenuBar::Paint() {
  CPaintDC dc(GetSafeHwnd());
  RECT rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, GetSysColor(COLOR_MENU));
  SelectMenuFont(dc);
  for (int i = 0; i < static_cast<int>(m_itemRight.size()); ++i) {
    const CMenu::Item& item = m_menu->GetItem(i);
    if (item.IsSeparator()) continue;
    DrawItemText(dc, item, GetItemRect(i), i == m_openItem, DT_CENTER);
  }
}

LRESULT CMenuBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing first would only add flicker.
      return 1;
    case kMsgDropClosed:
      m_closed.clear();
      return 0;
    case WM_LBUTTONDOWN: {
      const int item = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (item >= 0 && item == m_openItem) {
        CloseAll();
      } else {
        OpenItem(item);
      }
      return 0;
    }
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

// --- CMenuPopupWnd

CMenuPopupWnd::CMenuPopupWnd(CMenuBar& bar, CMenu& menu, int level) : m_bar(bar), m_menu(menu), m_level(level) {}

CMenuPopupWnd::~CMenuPopupWnd() {
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

// The window is made before its final width is known because measuring text needs its handle; it
// is resized while still hidden. The extra 4 pixels of height are the 2-pixel edges above and
// below the items.
BOOL CMenuPopupWnd::Open(HWND owner, POINT topLeft) {
  int height = 0;
  for (int i = 0; i < m_menu.GetMenuItemCount(); ++i) {
    height += m_menu.GetItem(i).IsSeparator() ? kSeparatorHeight : kItemHeight;
  }
  const RECT rc = ctrl::MakeRect(topLeft.x, topLeft.y, topLeft.x + m_width, topLeft.y + height + 4);
  if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, CString(), WS_POPUP, rc, owner, 0)) return FALSE;
  int widest = kPopupMinWidth;
  for (int i = 0; i < m_menu.GetMenuItemCount(); ++i) {
    // A text 50 wide gives 50 + 36 = 86; one 30 wide gives 66 and leaves the minimum of 80.
    widest = std::max(widest, TextWidth(GetSafeHwnd(), m_menu.GetItem(i).text) + 2 * kPopupIndent);
  }
  m_width = widest;
  SetWindowPos(nullptr, 0, 0, m_width, height + 4, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(SW_SHOWNA);
  return TRUE;
}

RECT CMenuPopupWnd::GetItemRect(int position) const {
  int y = 2;
  for (int i = 0; i < m_menu.GetMenuItemCount(); ++i) {
    const int h = m_menu.GetItem(i).IsSeparator() ? kSeparatorHeight : kItemHeight;
    if (i == position) return ctrl::MakeRect(2, y, m_width - 2, y + h);
    y += h;
  }
  return ctrl::MakeRect(0, 0, 0, 0);
}

int CMenuPopupWnd::ItemAt(POINT client) const {
  for (int i = 0; i < m_menu.GetMenuItemCount(); ++i) {
    if (PtInRect(GetItemRect(i), client)) return i;
  }
  return -1;
}

void CMenuPopupWnd::SetHot(int position) {
  if (position == m_hot) return;
  m_hot = position;
  Invalidate(FALSE);
}

// Runs a command or opens the sub-menu one level deeper. Position -1, separators and greyed items
// are ignored, so Enter with nothing hot does nothing.
void CMenuPopupWnd::Activate(int position) {
  if (position < 0 || position >= m_menu.GetMenuItemCount()) return;
  const CMenu::Item& item = m_menu.GetItem(position);
  if (item.IsSeparator() || !item.IsEnabled()) return;
  SetHot(position);
  if (!item.sub) {
    m_bar.Choose(item);  // closes this window
    return;
  }
  RECT rc = GetItemRect(position);
  POINT corner{rc.left, rc.top};
  ClientToScreen(&corner);
  const RECT screen = ctrl::MakeRect(corner.x, corner.y, corner.x + rc.right - rc.left, corner.y + rc.bottom - rc.top);
  m_bar.OpenSubMenu(m_level + 1, *item.sub, screen);
}

// Moves the hot item with wrap-around, skipping separators but not greyed items. The tries are
// limited to n, so a menu of separators alone ends the loop and an empty one does not reach the
// modulo.
void CMenuPopupWnd::Step(int direction) {
  const int n = m_menu.GetMenuItemCount();
  int at = m_hot;
  for (int tries = 0; tries < n; ++tries) {
    // Adding n keeps the modulo from going negative: with 5 items, up from 0 gives (0 - 1 + 5) % 5
    // = 4.
    at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
    if (!m_menu.GetItem(at).IsSeparator()) {
      SetHot(at);
      return;
    }
  }
}

void CMenuPopupWnd::OnKey(UINT key) {
  switch (key) {
    case VK_DOWN: Step(1); break;
    case VK_UP: Step(-1); break;
    case VK_RETURN: Activate(m_hot); break;
    case VK_RIGHT:
      if (m_hot >= 0 && m_menu.GetItem(m_hot).sub) Activate(m_hot);
      break;
    case VK_ESCAPE:
      if (m_level == 0) {
        m_bar.CloseAll();
      } else {
        // Closes only this level, and the parent pop-up gets the focus back.
        m_bar.CloseFrom(m_level);
      }
      break;
    case VK_LEFT:
      if (m_level > 0) m_bar.CloseFrom(m_level);
      break;
    default: break;
  }
}

void CMenuPopupWnd::Paint() {
  CPaintDC dc(GetSafeHwnd());
  RECT rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, GetSysColor(COLOR_MENU));
  dc.DrawEdge(&rc, EDGE_RAISED, BF_RECT);
  SelectMenuFont(dc);
  for (int i = 0; i < m_menu.GetMenuItemCount(); ++i) {
    const CMenu::Item& item = m_menu.GetItem(i);
    RECT itemRc = GetItemRect(i);
    if (item.IsSeparator()) {
      const int y = (itemRc.top + itemRc.bottom) / 2;
      dc.FillSolidRect(itemRc.left + 1, y - 1, itemRc.right - itemRc.left - 2, 1, GetSysColor(COLOR_3DSHADOW));
      dc.FillSolidRect(itemRc.left + 1, y, itemRc.right - itemRc.left - 2, 1, GetSysColor(COLOR_3DHILIGHT));
      continue;
    }
    const bool hot = i == m_hot;
    // Filled here over the full item, since DrawItemText covers only the rectangle right of the
    // indent.
    if (hot && item.IsEnabled()) dc.FillSolidRect(&itemRc, GetSysColor(COLOR_HIGHLIGHT));
    RECT textRc = itemRc;
    textRc.left += kPopupIndent;
    DrawItemText(dc, item, textRc, hot, DT_LEFT);
    if (item.sub) {
      RECT arrow = itemRc;
      arrow.right -= 4;
      // Uses the text colour that DrawItemText has just set, so the arrow matches a hot or greyed
      // item.
      dc.DrawText(CString(">"), &arrow, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
  }
}

LRESULT CMenuPopupWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
    // Every pop-up's mouse goes to the bar, which knows them all.
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(&screen);
    m_bar.OnPopupMouse(message, screen);
    return 0;
  }
  if (message == WM_KEYDOWN) {
    OnKey(static_cast<UINT>(wParam));
    return 0;
  }
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  return message == WM_ERASEBKGND ? 1 : CWnd::WindowProc(message, wParam, lParam);
}
