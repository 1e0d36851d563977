// The combo box of a dialog template: the template's height is the box with
// its list dropped; closed, the box is one line high and the controls below
// it show and take the mouse.
#include "widgets/CtrlCombo.h"

#include <gtest/gtest.h>

#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgBase.h"
#include "widgets/DlgTestSupport.h"

namespace {

constexpr int kList = 1147;
constexpr int kEditable = 1048;
constexpr int kBelowList = 1000;
constexpr int kBelowEditable = 1001;

// Each combo box carries its dropped height, so on paper both overlap the control beneath: the
// drop-down list runs from 10 to 71 dialog units while the edit below it starts at 28. The tests
// depend on that overlap, since a box that kept its template height would cover its neighbour.
DlgTemplate ComboTemplate() {
  DlgTemplate t;
  t.caption = "Combo";
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 170;
  t.cy = 90;
  t.Add(DlgItemKind::kComboBox, kList, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 10, 10, 60, 61)
      .Add(DlgItemKind::kEdit, kBelowList, "", WS_TABSTOP, 10, 28, 60, 12)
      .Add(DlgItemKind::kComboBox, kEditable, "", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 90, 10, 65, 86)
      .Add(DlgItemKind::kButton, kBelowEditable, "Below", WS_TABSTOP, 90, 28, 65, 14);
  return t;
}

class CtrlComboTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    ASSERT_TRUE(dlg.CreateModeless());
    // Twenty rows are more than the dropped height holds: a vertical dialog unit is an eighth of
    // the font's height, so 61 units come to under eight lines. The template then limits the list,
    // not the number of items.
    for (int i = 0; i < 20; ++i) {
      CString item;
      item.Format("item %d", i);
      ::SendMessage(dlg.GetDlgItemHwnd(kList), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    dlgtest::PumpAll();
  }
  void TearDown() override {
    dlg.DestroyWindow();
    UiFixture::TearDown();
  }
  RECT ScreenRect(int id) const {
    RECT rc;
    ::GetWindowRect(dlg.GetDlgItemHwnd(id), &rc);
    return rc;
  }
  // The WM_GETFONT reply is read as a CFont pointer, not as a font handle.
  int Line(int id) const {
    return ctrl::TextHeight(reinterpret_cast<CFont*>(::SendMessage(dlg.GetDlgItemHwnd(id), WM_GETFONT, 0, 0)));
  }
  static POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

  CDialog dlg{ComboTemplate()};
};

TEST_F(CtrlComboTest, AClosedBoxIsOneLineHighAndTheControlsBelowItShowAndTakeTheMouse) {
  for (int id : {kList, kEditable}) {
    SCOPED_TRACE(id);
    const RECT rc = ScreenRect(id);
    EXPECT_GE(rc.bottom - rc.top, Line(id));
    // Less than two lines leaves room for a border but none for a row of the list.
    EXPECT_LT(rc.bottom - rc.top, 2 * Line(id));
  }
  // The editable box's edit fills the closed box less the button.
  HWND edit = ::GetWindow(dlg.GetDlgItemHwnd(kEditable), GW_CHILD);
  ASSERT_NE(edit, nullptr);
  RECT er;
  ::GetWindowRect(edit, &er);
  EXPECT_EQ(er.bottom - er.top, ScreenRect(kEditable).bottom - ScreenRect(kEditable).top);
  // WindowFromPoint takes screen points, which ScreenRect supplies. The edit's centre lies 34
  // units down, inside the 10 to 71 that the template gives the box.
  EXPECT_EQ(WindowFromPoint(Centre(ScreenRect(kBelowList))), dlg.GetDlgItemHwnd(kBelowList));
  EXPECT_EQ(WindowFromPoint(Centre(ScreenRect(kBelowEditable))), dlg.GetDlgItemHwnd(kBelowEditable));
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(dlg.GetSafeHwnd(), &picture));
  // The push button below the editable box shows its face, not the box.
  RECT button = ScreenRect(kBelowEditable);
  RECT frame;
  ::GetWindowRect(dlg.GetSafeHwnd(), &frame);
  // The picture starts at the corner of the dialog's window, so the frame's origin is subtracted;
  // four pixels in gets past the button's border.
  EXPECT_EQ(picture.GetPixel(button.left + 4 - frame.left, button.top + 4 - frame.top), GetSysColor(COLOR_BTNFACE));
}

TEST_F(CtrlComboTest, TheListDropsBelowTheBoxInTheRestOfTheTemplateHeight) {
  HWND box = dlg.GetDlgItemHwnd(kList);
  ::SendMessage(box, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_EQ(::SendMessage(box, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  // The dropped list is found through the focus, so this needs the list to take the focus when it
  // drops.
  HWND drop = GetFocus();
  ASSERT_NE(drop, box);
  RECT list;
  ::GetWindowRect(drop, &list);
  const RECT closed = ScreenRect(kList);
  EXPECT_EQ(list.top, closed.bottom);
  EXPECT_EQ(list.left, closed.left);
  // 61 dialog units from the box's top, whole rows of the list.
  const RECT full = dlg.MapDialogRect(10, 10, 60, 61);
  const int bottom = closed.top + (full.bottom - full.top);
  const int row = static_cast<int>(::SendMessage(drop, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_LE(list.bottom, bottom);
  // The two bounds allow a gap of less than one row: with 16-pixel rows and a limit of 120, the
  // bottom may lie from 105 to 120.
  EXPECT_GT(list.bottom, bottom - row);
  ::SendMessage(box, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(::SendMessage(box, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

}  // namespace
