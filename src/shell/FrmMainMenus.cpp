// The run's menu bar: built from the control document's menu tree at the
// first window opened in a run, removed at its stop; its commands and hot
// keys run the items on the frame.
#include <memory>

#include "graphics/GraphicsServices.h"
#include "script/CodeBlock.h"
#include "script/ScriptEngine.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "shell/CtrlDocMenu.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/UserView.h"
#include "widgets/Menu.h"

namespace {

// Shared by all childless items of kind 1, so it cannot tell one such item from another.
constexpr UINT kUnroutedCommand = 10000;
// Sizes in bytes turned into whole cells: if a CScriptValue took 16 bytes, this would give 1024
// cells and the gap below 4.
constexpr int kScriptCells = 16384 / static_cast<int>(sizeof(CScriptValue));
constexpr int kScriptGapCells = 64 / static_cast<int>(sizeof(CScriptValue));
using CMenuScriptStack = CScriptStackStorage<kScriptCells, kScriptGapCells>;

// The frame as the menu items see it.
class CFrameMenuHost final : public IMenuHost {
public:
  explicit CFrameMenuHost(C0FrmMain& frame) : m_frame(frame) {}
  bool HoldsRight(std::uint32_t rights) override { return m_frame.GetCenterData().CheckRight(rights) != FALSE; }
  bool RunScript(const CByteArray& script) override {
    const CScriptEngine* engine = GetRunEngine(&m_frame.GetRunWiring().GetRunContext());
    if (engine == nullptr) return false;
    // The words are copied: the script may stop the run and with it the
    // control document that holds them.
    const CByteArray words = script;
    // Allocated on the heap, which keeps some 16 KB off the calling thread's own stack while the
    // script runs.
    auto stack = std::make_unique<CMenuScriptStack>();
    CScriptTemps temps;
    const ScriptResult result = engine->RunScript(CCodeView(words), 1, stack->Stack(), temps, true);
    temps.Clear();
    return result == SCRIPT_OK;
  }
  // A posted message is handled after this call has returned; SendToMain comes back only when the
  // handler is done.
  void PostToMain(UINT message, WPARAM wParam, LPARAM lParam) override { m_frame.PostMessage(message, wParam, lParam); }
  void SendToMain(UINT message, WPARAM wParam, LPARAM lParam) override { m_frame.SendMessage(message, wParam, lParam); }
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) override {
    return m_frame.GetCenterData().SetIntValue(id, value);
  }
  std::uint32_t SetFloatValue(std::int32_t id, float value) override {
    return m_frame.GetCenterData().SetFloatValue(id, value);
  }
  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& value) override {
    return m_frame.GetCenterData().GetIntValue(id, value);
  }
  std::uint32_t GetFloatValue(std::int32_t id, float& value) override {
    return m_frame.GetCenterData().GetFloatValue(id, value);
  }

private:
  C0FrmMain& m_frame;
};

int SkinWindowHeight(const CSkinInfo& skin) { return skin.m_rcWindow.bottom - skin.m_rcWindow.top; }

}  // namespace

// The host is not owned and must outlive its use; null brings back the frame's own host.
void C0FrmMain::SetMenuHost(IMenuHost* host) { m_pMenuHost = host; }

// The frame's own host is made at the first call that needs it and then kept; a host set with
// SetMenuHost goes before it.
IMenuHost& C0FrmMain::MenuHost() {
  if (m_pMenuHost != nullptr) return *m_pMenuHost;
  if (!m_pOwnMenuHost) m_pOwnMenuHost = std::make_unique<CFrameMenuHost>(*this);
  return *m_pOwnMenuHost;
}

bool C0FrmMain::BuildRunMenus() {
  if (m_bMenusBuilt) return true;
  // An open request that arrives after the stop builds no bar for the
  // stopped run's control document.
  if (m_nRunState != kRunning && m_nRunState != kStarting) return true;
  // Having no menus is no failure. m_bMenusBuilt stays false here, so a later call looks at the
  // document again.
  if (!m_bRunTimeMenus || !m_pCtrlDoc) {
    if (m_pMenuBar) {
      m_pMenuBar.reset();
      SetContentTop(0);
    }
    return true;
  }
  RECT rc = {0, 0, 0, 0};
  GetWindowRect(&rc);
  // The height is worked out from the skin and not from the present window, so repeating this step
  // does not add the bar's height twice. The width stays as it is.
  SetWindowPos(nullptr, 0, 0, rc.right - rc.left, SkinWindowHeight(GetSkin()) + kMenuBarHeight,
               SWP_NOMOVE | SWP_NOZORDER);
  m_arrRunMenus.clear();
  m_arrRunMenus.resize(m_pCtrlDoc->m_arrMenus.size());
  for (size_t i = 0; i < m_arrRunMenus.size(); ++i) {
    m_arrRunMenus[i] = std::make_unique<CMenu>();
    if (!m_arrRunMenus[i]->CreatePopupMenu()) return false;
    // The result is ignored: an item that cannot be appended is missing from its menu, but the
    // rest is still built.
    for (CMenuObj& sub : m_pCtrlDoc->m_arrMenus[i].m_arrItems) AppendMenuItem(&sub, *m_arrRunMenus[i]);
  }
  if (m_pCtrlDoc->m_nMenuMode == -1 || m_arrRunMenus.empty()) {
    m_pMenuBar.reset();
    SetContentTop(0);
  } else {
    m_pMenuBar = std::make_unique<CMenuBar>();
    if (m_pMenuBar->CreateBar(GetSafeHwnd())) {
      // The bar calls this with the menu being opened, so the items are enabled or greyed by the
      // rights held at that moment.
      m_pMenuBar->SetOpenHandler([this](CMenu& menu) { OnUpdateMenuCommands(menu); });
      // Only the first menu goes on the bar, which is why the command handlers search
      // m_arrMenus[0] alone. The bar gets a plain pointer; m_arrRunMenus keeps the ownership.
      m_pMenuBar->SetMenu(m_arrRunMenus[0].get());
      SetContentTop(kMenuBarHeight);
      if (m_pView && m_pView->GetSafeHwnd() != nullptr) m_pView->MoveWindow(g_rcViewArea, TRUE);
    }
  }
  m_bMenusBuilt = true;
  return true;
}

// Works down the tree: an item without children becomes a separator (kind 0), a text with the
// shared id (kind 1) or a command of its own (other kinds). An item with children becomes a
// submenu, filled before it is attached. The result speaks for this item only, not for its
// children.
bool C0FrmMain::AppendMenuItem(CMenuObj* item, CMenu& parent) {
  if (item == nullptr) return false;
  if (item->m_arrItems.empty()) {
    if (item->m_nKind == 0) return parent.AppendMenu(MF_SEPARATOR, 0, CString()) != FALSE;
    if (item->m_nKind == 1) return parent.AppendMenu(MF_STRING, kUnroutedCommand, item->m_strText) != FALSE;
    // The offset is written into the item itself, since OnMenuCommand looks it up by the id the
    // menu sends. An item with id 5 becomes kMenuCommandFirst + 5 in both places, so the offset
    // may be added only once per item.
    item->m_nCommandId += static_cast<std::int32_t>(kMenuCommandFirst);
    return parent.AppendMenu(MF_STRING, static_cast<UINT>(item->m_nCommandId), item->m_strText) != FALSE;
  }
  auto menu = std::make_unique<CMenu>();
  const BOOL made = item->m_nKind == 1 ? menu->CreateMenu() : menu->CreatePopupMenu();
  // A menu that cannot be made leaves the item out.
  if (!made) return false;
  for (CMenuObj& sub : item->m_arrItems) AppendMenuItem(&sub, *menu);
  return parent.AppendPopup(item->m_strText, std::move(menu)) != FALSE;
}

void C0FrmMain::RemoveRunMenus(std::int32_t) {
  // The window goes back to the skin's height only if a build was completed; the width is kept.
  if (GetSafeHwnd() != nullptr && m_bMenusBuilt) {
    RECT rc = {0, 0, 0, 0};
    GetWindowRect(&rc);
    SetWindowPos(nullptr, 0, 0, rc.right - rc.left, SkinWindowHeight(GetSkin()), SWP_NOMOVE | SWP_NOZORDER);
  }
  if (m_pMenuBar) {
    // The items after a deleted one move up, so deleting position 0 until the count is 0 empties
    // the menu.
    if (CMenu* menu = m_pMenuBar->GetMenu()) {
      while (menu->GetMenuItemCount() > 0) menu->DeleteMenu(0, MF_BYPOSITION);
    }
    m_pMenuBar->DrawMenuBar();
    // The bar goes before m_arrRunMenus is cleared, because it points to the first menu in that
    // array.
    m_pMenuBar.reset();
    SetContentTop(0);
    if (m_pView && m_pView->GetSafeHwnd() != nullptr) m_pView->MoveWindow(g_rcViewArea, TRUE);
  }
  m_arrRunMenus.clear();
  m_bMenusBuilt = false;
}

void C0FrmMain::OnMenuCommand(UINT id) {
  if (m_nRunState != kRunning || !m_pCtrlDoc || m_pCtrlDoc->m_arrMenus.empty()) return;
  CMenuObj* item = m_pCtrlDoc->m_arrMenus[0].FindById(static_cast<std::int32_t>(id));
  // The item's script may stop the run and release the control document, so nothing of the item or
  // the document is touched after Execute.
  if (item != nullptr) item->Execute(MenuHost());
}

void C0FrmMain::OnUpdateMenuCommands(CMenu& menu) {
  if (m_nRunState != kRunning) return;
  std::vector<UINT> ids;
  menu.CollectCommandIds(ids);
  for (UINT id : ids) {
    // Ids outside the range of the run's commands keep the state they have.
    if (id < kMenuCommandFirst || id > kMenuCommandLast) continue;
    const CMenuObj* item = m_pCtrlDoc && !m_pCtrlDoc->m_arrMenus.empty()
                               ? m_pCtrlDoc->m_arrMenus[0].FindById(static_cast<std::int32_t>(id))
                               : nullptr;
    // An id without an item stays enabled; only a known item whose rights the user does not hold
    // is greyed.
    const bool enabled = item == nullptr || MenuHost().HoldsRight(item->m_dwRights);
    menu.EnableMenuItem(id, enabled ? MF_ENABLED : MF_GRAYED);
  }
}
