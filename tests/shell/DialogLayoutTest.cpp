// Every dialog of the system, laid out by the toolkit as the operator sees
// it: no two controls overlap (a group box and what it frames aside), and a
// closed drop-down combo box is one line of its font high, whatever height
// its template gives it with its list.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "curves/CurvePropDlg.h"
#include "curves/CurveTimeDlg.h"
#include "curves/CurveZoomDlg.h"
#include "curves/PlanPointNameDlg.h"
#include "curves/PlanProfileSet.h"
#include "curves/PlanRecipeChooseDlg.h"
#include "curves/PlanRecipeDlg.h"
#include "curves/RecipeEditDlg.h"
#include "curves/RecipeSelectDlg.h"
#include "os/Encoding.h"
#include "shell/InputDlgs.h"
#include "shell/UserWndManageDlg.h"
#include "tables/SaveDataTimeRangeDlg.h"
#include "userdlg/GroupPropDlg.h"
#include "userdlg/LoginDlg.h"
#include "userdlg/LoginTimeDlg.h"
#include "userdlg/UserManagerDlg.h"
#include "userdlg/UserPropDlg.h"
#include "widgets/ColorDlg.h"
#include "widgets/CtrlButton.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgBase.h"
#include "widgets/DlgTestSupport.h"
#include "widgets/MessageBoxDlg.h"
#include "widgets/PopupInput.h"

namespace {

// Gathers the visible child windows of a dialog as client rectangles with printable names, then
// tests them for combo boxes left too tall and for pairs that overlap. Each fault becomes one line
// of text, and a dialog passes when its list is empty. Dialogs reach this check by two routes: the
// fixture creates them modeless and destroys them, or an initialisation hook catches them as they
// open and ends them. Both routes count in `checked`, which each test compares at its end, so a
// dialog that never came up is noticed.
struct Shown {
  HWND hwnd;
  RECT rc;  // in the dialog's client
  std::string name;
};

std::string NameOf(HWND control) {
  std::ostringstream out;
  out << "control " << ::GetDlgCtrlID(control) << " \"" << Utf8FromGbk(::GetWindowText(control)) << "\"";
  return out.str();
}

// The button type is a number in the low style bits, not a flag, so it is masked and compared
// whole: BS_AUTORADIOBUTTON (9) shares a bit with BS_GROUPBOX (7). The class is tested too,
// because other controls give those bits other meanings.
bool IsGroupBox(HWND control) {
  const DWORD style = static_cast<DWORD>(GetWindowLong(control, GWL_STYLE));
  return dynamic_cast<CButton*>(CWnd::FromHandle(control)) != nullptr && (style & BS_TYPEMASK) == BS_GROUPBOX;
}

// Right and bottom edges are exclusive, so controls that only touch, one ending at x = 50 and the
// next starting there, do not overlap.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The faults of a shown dialog's layout, one line each.
std::vector<std::string> LayoutFaults(HWND dialog) {
  std::vector<Shown> shown;
  for (HWND child : GetChildWindows(dialog)) {
    // Hidden controls may share a place with visible ones without the operator seeing it.
    if (!IsWindowVisible(child)) continue;
    RECT rc;
    ::GetWindowRect(child, &rc);
    // Only the top left corner is converted; the size is carried over. With the client origin at
    // screen x = 100, a control from 110 to 160 becomes 10 to 60.
    POINT corner{rc.left, rc.top};
    ::ScreenToClient(dialog, &corner);
    shown.push_back({child, ctrl::MakeRect(corner.x, corner.y, corner.x + rc.right - rc.left,
                                           corner.y + rc.bottom - rc.top),
                     NameOf(child)});
  }
  std::vector<std::string> faults;
  for (const Shown& s : shown) {
    if (dynamic_cast<CComboBox*>(CWnd::FromHandle(s.hwnd)) == nullptr) continue;
    auto* font = reinterpret_cast<CFont*>(::SendMessage(s.hwnd, WM_GETFONT, 0, 0));
    const int line = ctrl::TextHeight(font);
    // Below two lines there is room for the border and margins: with a 12 pixel line, 23 passes
    // and 24 is a fault.
    if (s.rc.bottom - s.rc.top >= 2 * line) {
      faults.push_back(s.name + ": a closed combo box " + std::to_string(s.rc.bottom - s.rc.top) +
                       " pixels high, its line is " + std::to_string(line));
    }
  }
  // Starting at i + 1 takes each pair once and never a control with itself.
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      if (IsGroupBox(shown[i].hwnd) || IsGroupBox(shown[j].hwnd)) continue;
      if (Overlap(shown[i].rc, shown[j].rc)) faults.push_back(shown[i].name + " overlaps " + shown[j].name);
    }
  }
  return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

class DialogLayoutTest : public dlgtest::UiFixture {
protected:
  // Shows a dialog modeless (its OnInitDialog runs) and checks it.
  void Check(const char* what, CDialog& dialog) {
    // Names the dialog in the message if the creation below fails, which leaves only this method,
    // with `checked` not raised.
    SCOPED_TRACE(what);
    ASSERT_TRUE(dialog.CreateModeless());
    ++checked;
    // Faults are reported without leaving the method, so the window is still destroyed.
    const std::vector<std::string> faults = LayoutFaults(dialog.GetSafeHwnd());
    EXPECT_TRUE(faults.empty()) << what << ":" << Joined(faults);
    dialog.DestroyWindow();
  }
  // A plain CDialog runs no initialisation of the dialog's own class, so the template is judged as
  // written.
  void CheckTemplate(const char* what, DlgTemplate tpl) {
    CDialog dialog(std::move(tpl));
    Check(what, dialog);
  }
  int checked = 0;
};

TEST_F(DialogLayoutTest, TheTemplatesOfTheCurveTableUserAndShellDialogs) {
  CheckTemplate("curve properties", CCurvePropDlg::MakeTemplate());
  CheckTemplate("curve start time", CCurveTimeDlg::MakeTemplate());
  CheckTemplate("set-point name", CPlanPointNameDlg::MakeTemplate());
  CheckTemplate("set-point recipes", CPlanRecipeDlg::MakeTemplate());
  CheckTemplate("recipe edit", CRecipeEditDlg::MakeTemplate());
  CheckTemplate("recipe selection", CRecipeSelectDlg::MakeTemplate());
  CheckTemplate("stored-data time range", SaveDataTimeRangeDlg::MakeTemplate());
  CheckTemplate("login", CLoginDlg::MakeTemplate());
  CheckTemplate("change password", CChangePasswordDlg::MakeTemplate());
  CheckTemplate("user properties", CUserPropDlg::MakeTemplate());
  CheckTemplate("group properties", CGroupPropDlg::MakeTemplate());
  CheckTemplate("login times", CLoginTimeDlg::MakeTemplate());
  CheckTemplate("user manager", CUserManagerDlg::MakeTemplate());
  CheckTemplate("choice", ChoiceDlgTemplate());
  CheckTemplate("keypad", NumKeypadDlgTemplate());
  CheckTemplate("keyboard", KeyboardDlgTemplate(false));
  CheckTemplate("masked keyboard", KeyboardDlgTemplate(true));
  CheckTemplate("user windows", UserWndManageDlgTemplate());
  EXPECT_EQ(18, checked);
}

// The dialogs whose initialisation hides or places controls of their
// template, shown as they are.
TEST_F(DialogLayoutTest, TheDialogsThatLayThemselvesOut) {
  CurveZoomDlg zoom;
  Check("curve zoom", zoom);
  // Declared before the dialog built from it, so it is destroyed after it.
  CPlanProfileSet profiles;
  CPlanRecipeChooseDlg choose(profiles, nullptr);
  Check("set-point recipe choice", choose);
  CColorDialog colour;
  Check("colour", colour);
  EXPECT_EQ(3, checked);
}

// The message box and the toolkit's own keyboard and keypad, caught as they
// come up.
TEST_F(DialogLayoutTest, TheMessageBoxAndTheBuiltInKeyboardAndKeypad) {
  // Makes a hook that keeps `what` as a pointer, so callers pass string literals.
  auto look = [this](const char* what) {
    return [this, what](CDialog& dialog) {
      ++checked;
      const std::vector<std::string> faults = LayoutFaults(dialog.GetSafeHwnd());
      EXPECT_TRUE(faults.empty()) << what << ":" << Joined(faults);
      // Ends the dialog from inside its initialisation, so the call that opened it returns without
      // an operator.
      dialog.EndDialog(IDCANCEL);
    };
  };
  CDialogMessageBoxes boxes(true, nullptr);
  boxes.SetInitHook(look("message box"));
  MessageBoxRequest request;
  request.text = GbkFromUtf8("密码输入错误，是否重新输入?");
  request.style = MB_YESNOCANCEL | MB_ICONSTOP;
  boxes.Show(request);
  SetPopupInputInitHook(look("built-in keyboard or keypad"));
  CString text;
  double value = 0;
  GetBuiltInPopupInput().EditText(nullptr, CString("abc"), false, text);
  GetBuiltInPopupInput().EditNumber(nullptr, CString("12"), value);
  // The hook holds this fixture's `this` and must not stay set after the test.
  SetPopupInputInitHook(nullptr);
  // One message box, one keyboard and one keypad.
  EXPECT_EQ(3, checked);
}

}  // namespace
