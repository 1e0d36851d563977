/*
 * Puts the keypad and keyboard models, and a two-button choice, into pop-up dialogs built from
 * templates in code. Setup stores the texts and registers the pop-up with its owner view; it must
 * run before the window is created, because OnInitDialog copies those texts into the controls. A
 * key click reaches the model together with a surface made for that one command, through which the
 * model changes the edit field. OK reads the field back before the dialog ends, and DestroyWindow
 * takes the pop-up off the owner's list.
 */
#include "shell/InputDlgs.h"

#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "shell/UserView.h"
#include "ui/VirtualKeys.h"
#include "widgets/CtrlCommon.h"

using namespace inputdlg;

namespace {

constexpr int kKey = 16;  // key size in dialog units
constexpr DWORD kPopupStyle = WS_POPUP;

// The user-window view's own list of open pop-ups.
class CViewPopupRegistry final : public IPopupRegistry {
public:
  // A view that is not a C0VwDraw is passed over silently, here and in RemovePopup, so the two
  // stay paired.
  void AddPopup(CDrawView* view, CDialog* popup) override {
    if (auto* v = dynamic_cast<C0VwDraw*>(view)) v->AddPopup(popup);
  }
  void RemovePopup(CDrawView* view, CDialog* popup) override {
    if (auto* v = dynamic_cast<C0VwDraw*>(view)) v->RemovePopup(popup);
  }
};

// A static inside the function is built on first use, so setting a hook does not depend on the
// order of static initialisation.
std::function<void(CDialog&)>& InitHook() {
  static std::function<void(CDialog&)> hook;
  return hook;
}

CString Letter(char c) { return CString(c, 1); }

// The dialog's controls as the models reach them.
class CDialogSurface final : public IInputDlgSurface {
public:
  explicit CDialogSurface(CDialog& dialog) : m_dialog(dialog) {}
  // SendMessage returns only after the edit has handled the message, so keys take effect in the
  // order pressed. The final 1 is the repeat count.
  void SendChar(unsigned code) override { ::SendMessage(Edit(), WM_CHAR, code, 1); }
  void SendKeyDown(unsigned virtualKey) override { ::SendMessage(Edit(), WM_KEYDOWN, virtualKey, 1); }
  void ReplaceSelection(const CString& text) override {
    ::SendMessage(Edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void SetItemText(int id, const CString& text) override { m_dialog.SetDlgItemText(id, text); }
  void FocusEdit() override { ::SetFocus(Edit()); }

private:
  HWND Edit() const { return m_dialog.GetDlgItemHwnd(kEdit); }
  CDialog& m_dialog;
};

// Focuses the edit with the caret after its text, so that keys add to it.
void FocusAtEnd(CDialog& dialog) {
  HWND edit = dialog.GetDlgItemHwnd(kEdit);
  dialog.GotoDlgCtrl(edit);
  // Equal start and end give a caret without a selection: for "12.5" both are 4, and the next key
  // appends instead of replacing the text.
  const int end = ::GetWindowTextLength(edit);
  ::SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
}

// A quick second press can arrive as a double-click; counting it keeps both digits of a fast "55".
bool IsClick(WORD code) { return code == BN_CLICKED || code == BN_DOUBLECLICKED; }

DlgTemplate PopupTemplate(int cx, int cy) {
  DlgTemplate t;
  t.style = kPopupStyle;
  t.cx = cx;
  t.cy = cy;
  t.fontFace = GbkFromUtf8("宋体");
  return t;
}

}  // namespace

void SetInputDlgInitHook(std::function<void(CDialog&)> hook) { InitHook() = std::move(hook); }

// --- templates

DlgTemplate ChoiceDlgTemplate() {
  DlgTemplate t = PopupTemplate(136, 43);
  t.Add(DlgItemKind::kStatic, kPrompt, GbkFromUtf8("请选择:"), SS_LEFT, 0, 0, 135, 9)
      .Add(DlgItemKind::kButton, kChoiceFirst, "1", BS_PUSHBUTTON | WS_TABSTOP, 0, 16, 64, 27)
      .Add(DlgItemKind::kButton, kChoiceSecond, "2", BS_PUSHBUTTON | WS_TABSTOP, 72, 16, 64, 27);
  return t;
}

// OK and Cancel start where "<-" and "CE" end (a unit further right than
// the keys' own column step would put them), so that no two keys overlap.
DlgTemplate NumKeypadDlgTemplate() {
  DlgTemplate t = PopupTemplate(139, 59);
  t.Add(DlgItemKind::kStatic, kPrompt, GbkFromUtf8("请输入:"), SS_LEFT, 0, 0, 139, 9)
      .Add(DlgItemKind::kEdit, kEdit, "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 10, 139, 12);
  for (int i = 0; i < 5; ++i) {
    t.Add(DlgItemKind::kButton, kPadFirst + i, Letter(static_cast<char>('1' + i)), BS_PUSHBUTTON, i * kKey, 27, kKey,
          kKey);
  }
  t.Add(DlgItemKind::kButton, kPadPoint, ".", BS_PUSHBUTTON, 80, 27, kKey, kKey)
      .Add(DlgItemKind::kButton, kPadBack, "<-", BS_PUSHBUTTON, 96, 27, kKey, kKey)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON, 112, 27, 27, kKey);
  for (int i = 0; i < 5; ++i) {
    // The ids run on from the first row: i = 0 .. 3 give 1011 .. 1014 for "6" .. "9", and i = 4
    // gives 1015, which is kPadZero.
    t.Add(DlgItemKind::kButton, kPadFirst + 5 + i, Letter(i < 4 ? static_cast<char>('6' + i) : '0'), BS_PUSHBUTTON,
          i * kKey, 43, kKey, kKey);
  }
  t.Add(DlgItemKind::kButton, kPadMinus, "--", BS_PUSHBUTTON, 80, 43, kKey, kKey)
      .Add(DlgItemKind::kButton, kPadClear, "CE", BS_PUSHBUTTON, 96, 43, kKey, kKey)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON, 112, 43, 27, kKey);
  return t;
}

DlgTemplate KeyboardDlgTemplate(bool masked) {
  // The label and captions match mode 0, in which a new model starts, so ShowMode is not needed
  // until the mode changes.
  DlgTemplate t = PopupTemplate(176, 94);
  t.Add(DlgItemKind::kStatic, kPrompt, GbkFromUtf8("请输入:"), SS_LEFT, 0, 1, 83, 9)
      .Add(DlgItemKind::kStatic, kModeLabel, CKeyboardModel::LabelOf(0), SS_LEFT, 85, 1, 34, 9)
      .Add(DlgItemKind::kStatic, kEcho, "", SS_LEFT, 124, 1, 32, 8)
      .Add(DlgItemKind::kEdit, kEdit, "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | (masked ? ES_PASSWORD : 0), 0, 12,
           176, 12);
  for (int i = 1; i <= 9; ++i) {
    t.Add(DlgItemKind::kButton, kKeyOne + i - 1, Letter(static_cast<char>('0' + i)), BS_PUSHBUTTON, (i - 1) * kKey, 29,
          kKey, kKey);
  }
  t.Add(DlgItemKind::kButton, kKeyZero, "0", BS_PUSHBUTTON, 144, 29, kKey, kKey)
      .Add(DlgItemKind::kButton, kKeyBack, "<-", BS_PUSHBUTTON, 160, 29, kKey, kKey);
  for (int i = 0; i < 26; ++i) {
    // Ten letters to a row: "W", i = 22, lands at x = 32, y = 77. The last row ends at 96, where
    // OK begins.
    t.Add(DlgItemKind::kButton, kKeyA + i, Letter(static_cast<char>('A' + i)), BS_PUSHBUTTON, (i % 10) * kKey,
          45 + (i / 10) * kKey, kKey, kKey);
    if (i == 9) t.Add(DlgItemKind::kButton, kKeyDelete, "Del", BS_PUSHBUTTON, 160, 45, kKey, kKey);
    if (i == 19) t.Add(DlgItemKind::kButton, kKeyMode, ">>", BS_PUSHBUTTON, 160, 61, kKey, kKey);
  }
  t.Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON, 96, 77, 38, kKey)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON, 138, 77, 38, kKey);
  return t;
}

// --- common part

CInputPopupDlg::CInputPopupDlg(DlgTemplate tpl, HWND parent) : CDialog(std::move(tpl), parent) {
  if (InitHook()) SetInitHook(InitHook());
}

CInputPopupDlg::~CInputPopupDlg() = default;

void CInputPopupDlg::Register(CDrawView* owner, std::int32_t dataId, std::int32_t flag, const CString& title) {
  m_pOwner = owner;
  m_nDataId = dataId;
  m_nCallerFlag = flag;
  m_strTitle = title;
  // The registry used here must still be the one in force at DestroyWindow, or the entry is added
  // to one list and removed from another. Without an owner the pop-up joins no list.
  if (m_pOwner != nullptr) Registry().AddPopup(m_pOwner, this);
}

BOOL CInputPopupDlg::DestroyWindow() {
  if (m_pOwner != nullptr) Registry().RemovePopup(m_pOwner, this);
  return CDialog::DestroyWindow();
}

IPopupRegistry& CInputPopupDlg::Registry() const {
  // Stateless: it finds the view's list at every call.
  static CViewPopupRegistry views;
  return m_pRegistry != nullptr ? *m_pRegistry : views;
}

// --- choice

CChoiceDlg::CChoiceDlg(HWND parent) : CInputPopupDlg(ChoiceDlgTemplate(), parent) {}

void CChoiceDlg::Setup(CDrawView* owner, std::int32_t dataId, std::int32_t flag, const CString& title,
                       const CString& first, const CString& second, std::int32_t, std::int32_t) {
  m_strFirst = first;
  m_strSecond = second;
  Register(owner, dataId, flag, title);
}

BOOL CChoiceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kPrompt, m_strTitle);
  SetDlgItemText(kChoiceFirst, m_strFirst);
  SetDlgItemText(kChoiceSecond, m_strSecond);
  return TRUE;
}

BOOL CChoiceDlg::OnCommand(WORD id, WORD code, HWND) {
  if (!IsClick(code) || (id != kChoiceFirst && id != kChoiceSecond)) return FALSE;
  // The second button's answer is 0, so m_bClosedByButton is what tells a real 0 from a dialog
  // closed another way.
  m_nChoice = id == kChoiceFirst ? 1 : 0;
  m_bClosedByButton = 1;
  EndDialog(IDOK);
  return TRUE;
}

// --- the edit field of the keypad and the keyboard

BOOL CEditInputDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kPrompt, m_strTitle);
  SetDlgItemText(kEdit, m_strText);
  FocusAtEnd(*this);
  // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the focus
  // and undo FocusAtEnd.
  return FALSE;
}

void CEditInputDlg::OnCancel() {
  m_bClosed = 1;
  EndDialog(IDCANCEL);
}

void CEditInputDlg::TakeText() {
  m_strText = GetDlgItemText(kEdit);
  m_bClosed = 1;
}

// --- keypad

CNumKeypadDlg::CNumKeypadDlg(HWND parent) : CEditInputDlg(NumKeypadDlgTemplate(), parent) {}

void CNumKeypadDlg::Setup(CDrawView* owner, std::int32_t dataId, std::int32_t flag, float value,
                          const CString& title, std::int32_t, std::int32_t, float limitA, float limitB) {
  m_model.Setup(value, limitA, limitB);
  m_strText = m_model.m_strText;
  Register(owner, dataId, flag, title);
}

void CNumKeypadDlg::SetupText(const CString& text) {
  // Equal limits switch off the clamping in Finish. Setup overwrites both limits and text, so this
  // must come after it; registering is also left to Setup.
  m_model.m_fMin = m_model.m_fMax = 0.0f;
  m_strText = text;
}

void CNumKeypadDlg::OnOK() {
  TakeText();
  // Only the model's values are clamped: with limits 0 and 100, "250" gives m_fValue 100 while
  // m_strText stays "250".
  m_model.Finish(m_strText);
  EndDialog(IDOK);
}

BOOL CNumKeypadDlg::OnCommand(WORD id, WORD code, HWND) {
  if (!IsClick(code)) return FALSE;
  CDialogSurface surface(*this);
  if (!m_model.Press(id, surface)) return FALSE;
  // The model cleared the field and its own text; the dialog's copy follows at once, so it is
  // empty even after Cancel.
  if (id == kPadClear) m_strText = CString();
  return TRUE;
}

// --- keyboard

CKeyboardDlg::CKeyboardDlg(HWND parent, bool masked) : CEditInputDlg(KeyboardDlgTemplate(masked), parent) {}

void CKeyboardDlg::Setup(CDrawView* owner, std::int32_t dataId, std::int32_t flag, const CString& text,
                         const CString& title, std::int32_t, std::int32_t) {
  m_strText = text;
  Register(owner, dataId, flag, title);
}

void CKeyboardDlg::OnOK() {
  TakeText();
  // Only the edit field counts: a pinyin syllable still in the echo is not part of the result.
  // Cancel leaves m_strResult as it was.
  m_strResult = m_strText;
  EndDialog(IDOK);
}

BOOL CKeyboardDlg::OnCommand(WORD id, WORD code, HWND) {
  if (!IsClick(code)) return FALSE;
  CDialogSurface surface(*this);
  return m_model.Press(id, surface) ? TRUE : FALSE;
}
