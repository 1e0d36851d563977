/*
 * Opens a modal keyboard or keypad for a dialog field and puts the accepted result back into it. A
 * left press on a CPopupInputEdit goes to PopupInputForDlgItem, which reads the field, asks the
 * installed input or else the built-in one, and writes the text back. In the built-in dialogs the
 * key buttons hold no text of their own: each press is sent as a message to the one edit, whose
 * content is read on OK. The installed input and the init hook are shared by the whole program and
 * are looked up at each use.
 */
#include "widgets/PopupInput.h"

#include <climits>
#include <cstdlib>

#include "widgets/CtrlButton.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgBase.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "ui/VirtualKeys.h"

using namespace popupinput;

namespace {

constexpr int kKey = 16;  // key size in dialog units

// A static inside a function exists from its first use, so the hook can be set at any time. The
// dialogs read it in their constructors, so it must be set before the dialog that should run it is
// made.
std::function<void(CDialog&)>& InitHook() {
  static std::function<void(CDialog&)> hook;
  return hook;
}

// Focuses the edit with the caret after its text, so that keys add to it.
void FocusAtEnd(CDialog& dialog) {
  HWND edit = dialog.GetDlgItemHwnd(kEdit);
  dialog.GotoDlgCtrl(edit);
  // Equal start and end positions mean a caret without a selection. This comes after the focus
  // change because moving the focus to a dialog's edit may select its text, which the next key
  // would then replace.
  const int end = ::GetWindowTextLength(edit);
  ::SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
}

// Sends one character to the edit as if typed and gives it the focus back.
void TypeInto(CDialog& dialog, UINT character) {
  // The pressed key button may have taken the focus. Going through WM_CHAR lets the edit apply its
  // own rules for the caret and selection, and makes character 8 work as backspace.
  HWND edit = dialog.GetDlgItemHwnd(kEdit);
  ::SendMessage(edit, WM_CHAR, character, 1);
  ::SetFocus(edit);
}

CString Letter(char c) { return CString(c, 1); }

// The keyboard: digits, letters (upper or lower case) and symbols.
class CPopupKeyboardDlg : public CDialog {
public:
  CPopupKeyboardDlg(HWND owner, const CString& text, bool masked)
      : CDialog(MakeTemplate(masked), owner), m_text(text) {
    if (InitHook()) SetInitHook(InitHook());
  }

  const CString& GetResult() const { return m_result; }

protected:
  BOOL OnInitDialog() override {
    SetDlgItemText(kEdit, m_text);
    FocusAtEnd(*this);
    return FALSE;
  }

  void OnOK() override {
    // The text is copied while the edit still exists; the caller reads it only after DoModal has
    // returned.
    m_result = GetDlgItemText(kEdit);
    EndDialog(IDOK);
  }

  BOOL OnCommand(WORD id, WORD code, HWND) override {
    // The second of two quick presses may arrive as a double click, and it must type a character
    // too.
    if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return FALSE;
    if (id == kKeyMode) {
      // Cycles 0 upper case, 1 lower case, 2 symbols, then back to 0. The order is that of kLabels
      // in ShowMode.
      m_mode = (m_mode + 1) % 3;
      ShowMode();
      ::SetFocus(GetDlgItemHwnd(kEdit));
      return TRUE;
    }
    // OK and Cancel fall outside this range and are left to the base class.
    if (id < kKeyZero || id > kKeyDelete) return FALSE;
    // The ids 1006 to 1043 become 1 to 38: "0" is 1, "A" is 11, "<-" is 37 and "Del" is 38. Delete
    // has no character, so it is sent as a key press instead.
    const int k = id - 1005;
    if (k == 38) {
      HWND edit = GetDlgItemHwnd(kEdit);
      ::SendMessage(edit, WM_KEYDOWN, VK_DELETE, 1);
      ::SetFocus(edit);
    } else if (k == 37) {
      TypeInto(*this, 8);
    } else {
      TypeInto(*this, CharacterOf(k));
    }
    return TRUE;
  }

private:
  static DlgTemplate MakeTemplate(bool masked) {
    DlgTemplate t;
    t.style = WS_POPUP;
    t.cx = 176;
    t.cy = 94;
    t.fontFace = GbkFromUtf8("宋体");
    t.Add(DlgItemKind::kStatic, kPrompt, GbkFromUtf8("请输入:"), SS_LEFT, 0, 1, 83, 9)
        .Add(DlgItemKind::kStatic, kModeLabel, GbkFromUtf8("[大写]"), SS_LEFT, 85, 1, 34, 9)
        .Add(DlgItemKind::kEdit, kEdit, "", ES_AUTOHSCROLL | WS_TABSTOP | (masked ? ES_PASSWORD : 0), 0, 12, 176,
             12);
    for (int i = 1; i <= 9; ++i) {
      t.Add(DlgItemKind::kButton, kKeyOne + i - 1, Letter(static_cast<char>('0' + i)), BS_PUSHBUTTON,
            (i - 1) * kKey, 29, kKey, kKey);
    }
    t.Add(DlgItemKind::kButton, kKeyZero, "0", BS_PUSHBUTTON, 144, 29, kKey, kKey)
        .Add(DlgItemKind::kButton, kKeyBack, "<-", BS_PUSHBUTTON, 160, 29, kKey, kKey);
    // Ten letters fill a row. "Z" has i = 25, so it lies in row 2 at x = 80 and y = 77, which
    // leaves the space from x = 96 for OK and Cancel.
    for (int i = 0; i < 26; ++i) {
      const int row = i / 10;
      t.Add(DlgItemKind::kButton, kKeyA + i, Letter(static_cast<char>('A' + i)), BS_PUSHBUTTON, (i % 10) * kKey,
            45 + row * kKey, kKey, kKey);
    }
    t.Add(DlgItemKind::kButton, kKeyDelete, "Del", BS_PUSHBUTTON, 160, 45, kKey, kKey)
        .Add(DlgItemKind::kButton, kKeyMode, ">>", BS_PUSHBUTTON, 160, 61, kKey, kKey)
        .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON, 96, 77, 38, kKey)
        .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON, 138, 77, 38, kKey);
    return t;
  }

  // The character of key k (1 .. 36) in the current mode.
  UINT CharacterOf(int k) const {
    static const unsigned char kSymbols[36] = {
        0x29, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x7E, 0x60, 0x5F, 0x2D, 0x2B, 0x3D, 0x7C, 0x5C,
        0x7B, 0x7D, 0x3A, 0x3B, 0x22, 0x27, 0x3C, 0x3E, 0x3F, 0x2F, 0x5B, 0x5D, 0x2C, 0x2E, 0x20, 0x20, 0x20, 0x20};
    // The table has one entry for each k from 1 to 36, so the digit keys change in this mode as
    // well.
    if (m_mode == 2) return kSymbols[k - 1];
    // k = 1 gives 48, "0", and k = 10 gives 57, "9". For letters, k = 11 gives 65, "A", or 97,
    // "a".
    if (k <= 10) return static_cast<UINT>(k + 47);
    return static_cast<UINT>(m_mode == 0 ? k + 54 : k + 86);
  }

  void ShowMode() {
    static const char* const kLabels[3] = {"[大写]", "[小写]", "[符号]"};
    SetDlgItemText(kModeLabel, GbkFromUtf8(kLabels[m_mode]));
    // Labels come from CharacterOf, as typing does, so a key shows what it types. Keys 37 and 38
    // keep their labels in every mode.
    for (int k = 1; k <= 36; ++k) {
      const char c = static_cast<char>(CharacterOf(k));
      // An ampersand is written twice so that it shows.
      SetDlgItemText(1005 + k, c == '&' ? CString("&&") : Letter(c));
    }
  }

  CString m_text;
  CString m_result;
  // Mode 0 matches the upper-case labels that the template starts with, so ShowMode is not needed
  // until the first switch.
  int m_mode = 0;
};

// The numeric keypad.
class CPopupKeypadDlg : public CDialog {
public:
  CPopupKeypadDlg(HWND owner, const CString& text) : CDialog(MakeTemplate(), owner), m_text(text) {
    if (InitHook()) SetInitHook(InitHook());
  }

  double GetValue() const { return m_value; }

protected:
  BOOL OnInitDialog() override {
    SetDlgItemText(kEdit, m_text);
    FocusAtEnd(*this);
    return FALSE;
  }

  void OnOK() override {
    const CString text = GetDlgItemText(kEdit);
    // strtod stops at the first character that does not fit, so "12-3" gives 12 and an empty text
    // gives 0. The cast rounds to float precision: 1234.56 is later written by "%f" as
    // 1234.560059.
    m_value = static_cast<float>(std::strtod(text.c_str(), nullptr));
    EndDialog(IDOK);
  }

  BOOL OnCommand(WORD id, WORD code, HWND) override {
    if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return FALSE;
    if (id >= kPadOne && id < kPadZero) {
      // 1006 - 957 = 49 is the character "1", and 1014 gives 57, "9". The zero key follows "9" in
      // the ids but not in the character set, so it has its own branch.
      TypeInto(*this, static_cast<UINT>(id - 957));
    } else if (id == kPadZero) {
      TypeInto(*this, '0');
    } else if (id == kPadMinus) {
      TypeInto(*this, '-');
    } else if (id == kPadPoint) {
      TypeInto(*this, '.');
    } else if (id == kPadClear) {
      SetDlgItemText(kEdit, CString());
      ::SetFocus(GetDlgItemHwnd(kEdit));
    } else if (id == kPadBack) {
      TypeInto(*this, 8);
    } else {
      return FALSE;
    }
    return TRUE;
  }

private:
  static DlgTemplate MakeTemplate() {
    DlgTemplate t;
    t.style = WS_POPUP;
    t.cx = 139;
    t.cy = 59;
    t.fontFace = GbkFromUtf8("宋体");
    t.Add(DlgItemKind::kStatic, kPrompt, GbkFromUtf8("请输入:"), SS_LEFT, 0, 0, 139, 9)
        .Add(DlgItemKind::kEdit, kEdit, "", ES_AUTOHSCROLL | WS_TABSTOP, 0, 10, 139, 12);
    for (int i = 0; i < 5; ++i) {
      t.Add(DlgItemKind::kButton, kPadOne + i, Letter(static_cast<char>('1' + i)), BS_PUSHBUTTON, i * kKey, 27,
            kKey, kKey);
      // The lower row continues the ids: i = 4 gives 1006 + 9 = 1015, which is kPadZero, hence the
      // "0" there.
      t.Add(DlgItemKind::kButton, kPadOne + 5 + i, Letter(i < 4 ? static_cast<char>('6' + i) : '0'), BS_PUSHBUTTON,
            i * kKey, 43, kKey, kKey);
    }
    t.Add(DlgItemKind::kButton, kPadPoint, ".", BS_PUSHBUTTON, 80, 27, kKey, kKey)
        .Add(DlgItemKind::kButton, kPadBack, "<-", BS_PUSHBUTTON, 96, 27, kKey, kKey)
        .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON, 111, 27, 28, kKey)
        .Add(DlgItemKind::kButton, kPadMinus, "--", BS_PUSHBUTTON, 80, 43, kKey, kKey)
        .Add(DlgItemKind::kButton, kPadClear, "CE", BS_PUSHBUTTON, 96, 43, kKey, kKey)
        .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON, 111, 43, 28, kKey);
    return t;
  }

  CString m_text;
  double m_value = 0.0;
};

// Makes a fresh dialog for each call. On anything but OK the caller's result or value is left as
// it was.
class CBuiltInPopupInput final : public IPopupInput {
public:
  bool EditText(HWND owner, const CString& text, bool masked, CString& result) override {
    CPopupKeyboardDlg dlg(owner, text, masked);
    if (dlg.DoModal() != IDOK) return false;
    result = dlg.GetResult();
    return true;
  }
  bool EditNumber(HWND owner, const CString& text, double& value) override {
    CPopupKeypadDlg dlg(owner, text);
    if (dlg.DoModal() != IDOK) return false;
    value = dlg.GetValue();
    return true;
  }
};

// The limits of the keypad of a dialog field.
constexpr double kDlgItemMinimum = -10000.0;
constexpr double kDlgItemMaximum = 10000.0;

// The keypad's value as a whole number, clamped into the int range.
int WholeNumberOf(double value) {
  // Only a NaN differs from itself. It also passes the limit checks in PopupInputForDlgItem,
  // because every comparison with it is false.
  if (!(value == value)) return 0;
  // The range is checked before the cast, since converting a double that does not fit into an int
  // is undefined. The cast drops the fraction: -3.7 becomes -3.
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

IPopupInput*& InstalledInput() {
  static IPopupInput* installed = nullptr;
  return installed;
}

}  // namespace

// Only the pointer is kept, so the object must stay alive until another one or nullptr is
// installed.
void SetPopupInput(IPopupInput* input) { InstalledInput() = input; }

IPopupInput& GetBuiltInPopupInput() {
  static CBuiltInPopupInput builtIn;
  return builtIn;
}

IPopupInput& GetPopupInput() {
  IPopupInput* installed = InstalledInput();
  return installed != nullptr ? *installed : GetBuiltInPopupInput();
}

// An empty function switches the hook off, as the dialogs test it before using it.
void SetPopupInputInitHook(std::function<void(CDialog&)> hook) { InitHook() = std::move(hook); }

int PopupInputForDlgItem(CDialog* dialog, HWND clicked, int controlId, int textMode, int integerFormat) {
  if (dialog == nullptr || clicked == nullptr) return 0;
  HWND control = dialog->GetDlgItemHwnd(controlId);
  // Returning 0 leaves the press to the caller. The comparison also refuses a control when the id
  // leads to a different one in the dialog.
  if (control == nullptr || control != clicked || !::IsWindowEnabled(control)) return 0;
  const CString text = ::GetWindowText(control);
  CString result;
  bool accepted = false;
  // Any mode other than 1 opens the keypad.
  if (textMode == 1) {
    const bool masked = ::SendMessage(control, EM_GETPASSWORDCHAR, 0, 0) != 0;
    accepted = GetPopupInput().EditText(dialog->GetSafeHwnd(), text, masked, result);
  } else {
    double value = 0.0;
    accepted = GetPopupInput().EditNumber(dialog->GetSafeHwnd(), text, value);
    if (accepted) {
      // A dialog field's keypad takes values from -10000 to 10000.
      if (value > kDlgItemMaximum) value = kDlgItemMaximum;
      if (value < kDlgItemMinimum) value = kDlgItemMinimum;
      // An input of 12.9 becomes "12" here and "12.900000" in the other branch; 20000 has already
      // been cut to 10000.
      if (integerFormat == 1) {
        result.Format("%d", WholeNumberOf(value));
      } else {
        result.Format("%f", value);
      }
    }
  }
  // Messages were handled while the modal dialog ran, so the control may have been destroyed in
  // the meantime.
  if (accepted && ::IsWindow(control)) {
    ::SetWindowText(control, result);
    // Sent once the new text is in place, so that a handler reading the field sees the new value.
    ctrl::NotifyParent(control, EN_CHANGE);
  }
  // Cancelling also counts as taking the click; otherwise the edit would go on to place its caret.
  return 1;
}

CPopupInputEdit::~CPopupInputEdit() = default;

LRESULT CPopupInputEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The edit passes its own id, so the press is normally taken. When it is refused, for example
  // because the field is disabled, the plain edit handles it like the other messages.
  if (message == WM_LBUTTONDOWN &&
      PopupInputForDlgItem(&m_dialog, GetSafeHwnd(), ::GetDlgCtrlID(GetSafeHwnd()), m_textMode, m_integerFormat) != 0) {
    return 0;
  }
  return CEdit::WindowProc(message, wParam, lParam);
}
