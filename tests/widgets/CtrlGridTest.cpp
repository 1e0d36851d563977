#include "widgets/CtrlGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/CtrlCommon.h"
#include "widgets/CtrlGridEdit.h"
#include "widgets/CtrlScroll.h"
#include "widgets/DlgBase.h"
#include "widgets/DlgTestSupport.h"
#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"

using dlgtest::At;
using testsupport::Rect;
using testsupport::TestWnd;

namespace {

struct Note {
  UINT code;
  int row;
  int col;
  bool operator==(const Note& o) const { return code == o.code && row == o.row && col == o.col; }
};

// A grid of 1 fixed row and 1 fixed column, columns 50 and rows 20 pixels,
// in a window of 240 x 100 pixels: the fixed row and four data rows show,
// with a vertical scroll bar and room for the four columns beside it.
class CtrlGridTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(Rect(0, 0, 400, 300));
    parent.hook = [this](TestWnd&, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
      if (message != WM_NOTIFY) return false;
      const NM_GRIDVIEW& nm = *reinterpret_cast<const NM_GRIDVIEW*>(lParam);
      EXPECT_EQ(nm.hdr.hwndFrom, grid.GetSafeHwnd());
      EXPECT_EQ(nm.hdr.idFrom, 1008u);
      notes.push_back({nm.hdr.code, nm.iRow, nm.iColumn});
      *result = onNotify ? onNotify(nm) : 0;
      return true;
    };
  }
  void Make(int rows = 10, int cols = 4, int width = 240, int height = 100) {
    grid.SetDefCellHeight(20);
    grid.SetDefCellWidth(50);
    grid.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect(10, 10, 10 + width, 10 + height),
                parent.GetSafeHwnd(), 1008);
    grid.SetColumnCount(cols);
    grid.SetRowCount(rows);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        CString text;
        text.Format("%d,%d", r, c);
        grid.SetItemText(r, c, text);
      }
    }
    grid.SetFocus();
  }
  void Key(UINT vk) { grid.SendMessage(WM_KEYDOWN, vk); }
  void EditKey(UINT vk) { grid.GetInPlaceEdit()->SendMessage(WM_KEYDOWN, vk); }
  void Type(CWnd& w, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) w.SendMessage(WM_CHAR, static_cast<unsigned char>(*p));
  }
  void Click(int x, int y) {
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    grid.SendMessage(WM_LBUTTONUP, 0, At(x, y));
  }
  std::vector<Note> Codes(UINT only = 0) {
    std::vector<Note> out;
    for (const Note& n : notes) {
      if (only == 0 || n.code == only) out.push_back(n);
    }
    notes.clear();
    return out;
  }
  void HoldShift(bool down) {
    InjectKey(VK_SHIFT, down);
    dlgtest::PumpAll();
  }

  TestWnd parent;
  CNewGridCtrl grid;
  std::vector<Note> notes;
  std::function<LRESULT(const NM_GRIDVIEW&)> onNotify;
};

TEST_F(CtrlGridTest, RowsAndColumnsAreInsertedWithTheirHeadingsAndTheShapeFollows) {
  CNewGridCtrl g;
  EXPECT_EQ(g.InsertRow("名称"), 0);  // a grid without columns first gets one
  EXPECT_EQ(g.GetColumnCount(), 1);
  EXPECT_EQ(g.InsertRow("b"), 1);
  EXPECT_EQ(g.InsertColumn("v", DT_CENTER | DT_VCENTER | DT_SINGLELINE), 1);
  EXPECT_STREQ(g.GetItemText(0, 1).c_str(), "v");
  EXPECT_EQ(g.GetItemFormat(0, 1), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(g.InsertRow("a", 1), 1);  // before row 1
  EXPECT_STREQ(g.GetItemText(2, 0).c_str(), "b");
  EXPECT_TRUE(g.GetItemText(7, 7).IsEmpty());
  EXPECT_FALSE(g.SetItemText(3, 0, "x"));
  EXPECT_TRUE(g.SetFixedRowCount(5));  // more fixed rows than rows adds rows
  EXPECT_EQ(g.GetRowCount(), 5);
  g.SetFixedRowCount(1);
  g.SetFixedColumnCount(1);
  EXPECT_TRUE(g.DeleteRow(0));
  EXPECT_EQ(g.GetFixedRowCount(), 0);  // the fixed row went with it
  EXPECT_TRUE(g.SetColumnCount(3));
  EXPECT_TRUE(g.SetRowCount(2));
  EXPECT_STREQ(g.GetItemText(0, 0).c_str(), "a");
  EXPECT_EQ(g.GetColumnWidth(2), g.GetDefCellWidth());
  g.DeleteAllItems();
  EXPECT_EQ(g.GetRowCount(), 0);
  EXPECT_EQ(g.GetColumnCount(), 0);
  EXPECT_EQ(g.GetFixedColumnCount(), 0);
}

TEST_F(CtrlGridTest, ACellTypeChangeKeepsTheCellAndStatesCarryReadOnlyAndFixed) {
  CNewGridCtrl g(3, 3, 1, 1);
  g.SetItemText(1, 1, "12");
  g.SetItemState(1, 1, GVIS_READONLY);
  ASSERT_TRUE(g.SetCellType<CGridCellNumeric>(1, 1));
  EXPECT_NE(dynamic_cast<CGridCellNumeric*>(g.GetCell(1, 1)), nullptr);
  EXPECT_STREQ(g.GetItemText(1, 1).c_str(), "12");
  EXPECT_EQ(g.GetItemState(1, 1) & GVIS_READONLY, 8u);
  EXPECT_NE(g.GetItemState(0, 2) & GVIS_FIXED, 0u);
  EXPECT_EQ(g.GetItemState(2, 2) & (GVIS_FIXED | GVIS_READONLY), 0u);
  EXPECT_FALSE(g.SetFocusCell(0, 1));  // a fixed cell never has the focus
}

TEST_F(CtrlGridTest, NumericCellsTakeOnlyNumbersInTheirRange) {
  struct Case {
    const char* text;
    bool number;
  };
  for (const Case& c : {Case{"-1.5", true}, Case{"20000", true}, Case{".5", true}, Case{"1-5", false},
                        Case{"--1", false}, Case{"1.2.3", false}, Case{"-", false}, Case{"1e5", false}}) {
    EXPECT_EQ(CGridCellNumeric::IsNumberText(c.text), c.number) << c.text;
  }
  CGridCellNumeric cell;
  EXPECT_TRUE(cell.IsValidText(""));
  cell.SetRange(100, -100);
  EXPECT_TRUE(cell.IsValidText("-100"));
  EXPECT_FALSE(cell.IsValidText("100.5"));
}

TEST_F(CtrlGridTest, CellRectanglesKeepTheFixedRowWhileTheRestScrolls) {
  Make();
  ASSERT_NE(grid.GetScrollBarCtrl(SB_VERT), nullptr);
  EXPECT_TRUE(grid.GetScrollBarCtrl(SB_VERT)->IsWindowVisible());
  EXPECT_FALSE(grid.GetScrollBarCtrl(SB_HORZ)->IsWindowVisible());
  RECT rc;
  ASSERT_TRUE(grid.GetCellRect(2, 1, &rc));
  EXPECT_EQ(rc.top, 40);
  EXPECT_EQ(rc.left, 50);
  grid.SendMessage(WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(grid.GetScrollBarCtrl(SB_VERT)->GetSafeHwnd()));
  EXPECT_EQ(grid.GetTopRow(), 2);
  EXPECT_FALSE(grid.GetCellRect(1, 1, &rc));
  ASSERT_TRUE(grid.GetCellRect(0, 1, &rc));
  EXPECT_EQ(rc.top, 0);
  ASSERT_TRUE(grid.GetCellRect(2, 1, &rc));
  EXPECT_EQ(rc.top, 20);
  EXPECT_TRUE((grid.GetCellFromPt(testsupport::Pt(60, 25)) == CCellID(2, 1)));
  EXPECT_EQ(grid.GetScrollBarCtrl(SB_VERT)->GetScrollPos(), 1);
  grid.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(grid.GetTopRow(), 6);  // rows 6..9 fill the four places
  grid.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(grid.GetTopRow(), 6);
}

TEST_F(CtrlGridTest, ArrowKeysMoveTheFocusCellAroundTheFixedCellsAndScrollItIntoView) {
  Make();
  Key(VK_DOWN);  // no focus yet: the first data cell
  EXPECT_TRUE((grid.GetFocusCell() == CCellID(1, 1)));
  Key(VK_UP);
  Key(VK_LEFT);
  EXPECT_TRUE((grid.GetFocusCell() == CCellID(1, 1)));
  for (int i = 0; i < 5; ++i) Key(VK_DOWN);
  EXPECT_TRUE((grid.GetFocusCell() == CCellID(6, 1)));
  EXPECT_EQ(grid.GetTopRow(), 3);  // rows 3..6 in view
  Key(VK_END);
  EXPECT_EQ(grid.GetFocusCell().col, 3);
  EXPECT_TRUE((grid.GetSelectedCellRange() == CCellRange(6, 3, 6, 3)));
  const std::vector<Note> changes = Codes(GVN_SELCHANGED);
  ASSERT_EQ(changes.size(), 7u);
  EXPECT_TRUE((changes.back() == Note{GVN_SELCHANGED, 6, 3}));
}

TEST_F(CtrlGridTest, ShiftExtendsTheSelectionWithinTheSelectionRules) {
  Make();
  grid.SetFocusCell(1, 1);
  HoldShift(true);
  Key(VK_DOWN);
  Key(VK_RIGHT);
  EXPECT_TRUE((grid.GetSelectedCellRange() == CCellRange(1, 1, 2, 2)));
  EXPECT_EQ(grid.GetSelectedCount(), 4);
  EXPECT_NE(grid.GetItemState(2, 1) & GVIS_SELECTED, 0u);
  grid.SetSingleRowSelection(true);
  grid.SetSingleColSelection(true);
  Key(VK_DOWN);
  EXPECT_TRUE((grid.GetSelectedCellRange() == CCellRange(3, 2, 3, 2)));
  HoldShift(false);
  EXPECT_TRUE(grid.SetSelectedRange(2, 1, 5, 3));
  EXPECT_TRUE((grid.GetSelectedCellRange() == CCellRange(2, 1, 2, 1)));
  EXPECT_TRUE((grid.GetFocusCell() == CCellID(2, 1)));
  grid.SetSelectedRange(0, 0, 0, 0, false, false);
  EXPECT_FALSE(grid.GetSelectedCellRange().IsValid());
}

TEST_F(CtrlGridTest, AClickSelectsACellADragExtendsAndFixedCellsAreNotSelected) {
  Make();
  Click(5, 5);  // the fixed corner
  EXPECT_FALSE(grid.GetFocusCell().IsValid());
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(60, 25));  // (1, 1)
  grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(110, 45));   // (2, 2)
  grid.SendMessage(WM_LBUTTONUP, 0, At(110, 45));
  EXPECT_TRUE((grid.GetSelectedCellRange() == CCellRange(1, 1, 2, 2)));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(grid.IsEditing());
  grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(160, 85));  // shift-click from the anchor
  grid.SendMessage(WM_LBUTTONUP, MK_SHIFT, At(160, 85));
  EXPECT_TRUE((grid.GetSelectedCellRange() == CCellRange(1, 1, 4, 3)));
}

TEST_F(CtrlGridTest, TheGridsOwnScrollBarAndTheWheelScrollTheRows) {
  Make();
  CScrollBar& bar = *grid.GetScrollBarCtrl(SB_VERT);
  RECT bar_rc;
  bar.GetWindowRect(&bar_rc);
  POINT origin{};
  ::ClientToScreen(grid.GetSafeHwnd(), &origin);
  EXPECT_EQ(bar_rc.left - origin.x, 240 - GetSystemMetrics(SM_CXVSCROLL));
  const RECT thumb = bar.GetPartRect(CScrollBar::Part::kThumb);
  const int x = (thumb.left + thumb.right) / 2;
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, thumb.top + 1));
  bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, 500));  // to the end
  EXPECT_EQ(grid.GetTopRow(), 6);                         // follows the track
  bar.SendMessage(WM_LBUTTONUP, 0, At(x, 500));
  EXPECT_EQ(bar.GetScrollPos(), 5);
  grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(grid.GetTopRow(), 3);
}

TEST_F(CtrlGridTest, EditingAsksTheParentOpensTheEditorAndEnterStoresTheText) {
  Make();
  grid.SetFocusCell(2, 1);
  Key(VK_F2);
  ASSERT_TRUE(grid.IsEditing());
  const std::vector<Note> begun = {{GVN_BEGINLABELEDIT, 2, 1}, {GVN_EDITSTARTED, 2, 1}};
  EXPECT_EQ(Codes(), begun);
  CGridInPlaceEdit* edit = grid.GetInPlaceEdit();
  EXPECT_EQ(GetFocus(), edit->GetSafeHwnd());
  EXPECT_STREQ(edit->GetWindowText().c_str(), "2,1");
  EXPECT_EQ(edit->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
  Type(*edit, "new");  // the whole text was selected
  EditKey(VK_RETURN);
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_FALSE(IsWindow(edit->GetSafeHwnd()));
  EXPECT_EQ(GetFocus(), grid.GetSafeHwnd());
  EXPECT_STREQ(grid.GetItemText(2, 1).c_str(), "new");
  EXPECT_NE(grid.GetItemState(2, 1) & GVIS_MODIFIED, 0u);
  EXPECT_EQ(Codes(GVN_ENDLABELEDIT), (std::vector<Note>{{GVN_ENDLABELEDIT, 2, 1}}));
  // A second edit of another cell works with a fresh editor window.
  grid.SetFocusCell(3, 2);
  Key(VK_F2);
  Type(*grid.GetInPlaceEdit(), "x");
  EditKey(VK_ESCAPE);
  EXPECT_STREQ(grid.GetItemText(3, 2).c_str(), "3,2");
  EXPECT_TRUE(Codes(GVN_ENDLABELEDIT).empty());
}

TEST_F(CtrlGridTest, TypingStartsAnEditThatArrowsEndAndAClickOnTheFocusCellEdits) {
  Make();
  grid.SetFocusCell(1, 1);
  Type(grid, "ab");
  ASSERT_TRUE(grid.IsEditing());
  EXPECT_STREQ(grid.GetInPlaceEdit()->GetWindowText().c_str(), "ab");
  EditKey(VK_DOWN);  // opened by typing: the arrow ends the edit and moves on
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_STREQ(grid.GetItemText(1, 1).c_str(), "ab");
  EXPECT_TRUE((grid.GetFocusCell() == CCellID(2, 1)));
  Click(60, 45);  // the focus cell (2, 1) again
  ASSERT_TRUE(grid.IsEditing());
  EXPECT_TRUE((grid.GetEditCell() == CCellID(2, 1)));
  EditKey(VK_LEFT);  // opened by a click: the arrow moves the caret
  EXPECT_TRUE(grid.IsEditing());
  Click(110, 65);  // another cell: the edit is stored and ends
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_TRUE((grid.GetFocusCell() == CCellID(3, 2)));
  grid.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(160, 65));
  EXPECT_TRUE((grid.GetEditCell() == CCellID(3, 3)));
}

// Leaving the editor for another window (here a pop-up that opens over the
// grid's window) stores the text and leaves the focus and the activation
// where they went; the editor window goes at the next turn of the loop.
TEST_F(CtrlGridTest, WhenTheFocusLeavesTheEditorTheTextIsStoredAndTheFocusStaysAway) {
  Make();
  ASSERT_TRUE(grid.EditCell(1, 2));
  HWND editor = grid.GetInPlaceEdit()->GetSafeHwnd();
  Type(*grid.GetInPlaceEdit(), "left");
  TestWnd popup;
  popup.MakeTop(Rect(50, 50, 150, 100), WS_POPUP | WS_VISIBLE, parent.GetSafeHwnd());
  TestWnd field;
  field.MakeChild(popup.GetSafeHwnd(), Rect(5, 5, 60, 25), 5);
  ::SetFocus(field.GetSafeHwnd());
  EXPECT_EQ(GetFocus(), field.GetSafeHwnd());
  EXPECT_EQ(GetActiveWindow(), popup.GetSafeHwnd());
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_STREQ(grid.GetItemText(1, 2).c_str(), "left");
  EXPECT_EQ(Codes(GVN_ENDLABELEDIT).size(), 1u);
  dlgtest::PumpAll();
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_EQ(GetFocus(), field.GetSafeHwnd());
}

TEST_F(CtrlGridTest, ReadOnlyAndFixedCellsAreNeverEditedAndTheParentMayRefuse) {
  Make();
  grid.SetItemState(1, 1, GVIS_READONLY);
  grid.SetFocusCell(1, 1);
  Key(VK_F2);
  Type(grid, "z");
  grid.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(60, 5));  // the fixed row
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_TRUE(Codes(GVN_BEGINLABELEDIT).empty());
  EXPECT_STREQ(grid.GetItemText(1, 1).c_str(), "1,1");
  onNotify = [](const NM_GRIDVIEW& nm) { return nm.hdr.code == GVN_BEGINLABELEDIT ? -1 : 0; };
  EXPECT_FALSE(grid.EditCell(2, 2));
  EXPECT_FALSE(grid.IsEditing());
  onNotify = [](const NM_GRIDVIEW& nm) { return nm.hdr.code == GVN_ENDLABELEDIT ? -1 : 0; };
  ASSERT_TRUE(grid.EditCell(2, 2));
  Type(*grid.GetInPlaceEdit(), "q");
  EditKey(VK_RETURN);
  EXPECT_STREQ(grid.GetItemText(2, 2).c_str(), "2,2");  // the parent put the old text back
}

// The set-point editor sets the cell from its own input when the edit has
// begun and then ends the edit: the value it set must stay.
TEST_F(CtrlGridTest, ATextSetDuringAnEditIsKeptWhenTheCellEndsTheEdit) {
  Make();
  onNotify = [this](const NM_GRIDVIEW& nm) -> LRESULT {
    if (nm.hdr.code == GVN_EDITSTARTED) {
      grid.SetItemText(nm.iRow, nm.iColumn, "1.50");
      const CCellID focus = grid.GetFocusCell();
      grid.GetCell(focus.row, focus.col)->EndEdit();
    }
    if (nm.hdr.code == GVN_BEGINLABELEDIT && nm.iRow == 4) grid.SetItemText(nm.iRow, nm.iColumn, "from input");
    return 0;
  };
  ASSERT_TRUE(grid.EditCell(2, 1));
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_STREQ(grid.GetItemText(2, 1).c_str(), "1.50");
  EXPECT_FALSE(grid.GetCell(2, 1)->IsEditing());
  onNotify = [this](const NM_GRIDVIEW& nm) -> LRESULT {
    if (nm.hdr.code == GVN_BEGINLABELEDIT) grid.SetItemText(nm.iRow, nm.iColumn, "from input");
    return 0;
  };
  ASSERT_TRUE(grid.EditCell(4, 1));
  EXPECT_STREQ(grid.GetInPlaceEdit()->GetWindowText().c_str(), "from input");
}

// The recipe editor enters a cell through a pop-up while it is asked whether
// the edit may begin, and then ends the cell's edit: the grid opens no
// editor of its own over the cell, and the next click on the cell asks
// again, wherever the pop-up left the keyboard focus.
TEST_F(CtrlGridTest, AParentThatEndsTheEditWhileAskedLeavesTheCellToTheNextClick) {
  Make();
  onNotify = [this](const NM_GRIDVIEW& nm) -> LRESULT {
    if (nm.hdr.code == GVN_BEGINLABELEDIT) {
      grid.SetItemText(nm.iRow, nm.iColumn, "typed");
      ::SetFocus(nullptr);  // the pop-up has gone and left the focus nowhere
      grid.GetCell(nm.iRow, nm.iColumn)->EndEdit();
    }
    return 0;
  };
  grid.SetFocusCell(2, 1);
  for (int x : {60, 64}) {
    Click(x, 45);
    const std::vector<Note> seen = Codes();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Note& n) { return n.code == GVN_BEGINLABELEDIT; }), 1)
        << "click at " << x;
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const Note& n) { return n.code == GVN_EDITSTARTED; }));
    EXPECT_FALSE(grid.IsEditing());
  }
  EXPECT_STREQ(grid.GetItemText(2, 1).c_str(), "typed");
}

TEST_F(CtrlGridTest, ANumericCellRefusesTextThatIsNotANumber) {
  Make();
  grid.SetCellType<CGridCellNumeric>(1, 1);
  static_cast<CGridCellNumeric*>(grid.GetCell(1, 1))->SetRange(0, 100);
  grid.SetItemText(1, 1, "5");
  ASSERT_TRUE(grid.EditCell(1, 1));
  CGridInPlaceEdit* edit = grid.GetInPlaceEdit();
  EXPECT_NE(edit->GetStyle() & ES_NUMBER, 0u);
  edit->SendMessage(EM_SETSEL, 0, -1);
  Type(*edit, "4a2");
  EXPECT_STREQ(edit->GetWindowText().c_str(), "42");
  edit->SetWindowText("150");  // outside the range
  EditKey(VK_RETURN);
  EXPECT_TRUE(grid.IsEditing());  // Enter keeps the editor open
  grid.SetFocus();               // leaving it drops the text
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_STREQ(grid.GetItemText(1, 1).c_str(), "5");
  Type(grid, "-");  // typing the sign starts a number
  ASSERT_TRUE(grid.IsEditing());
  EXPECT_STREQ(grid.GetInPlaceEdit()->GetWindowText().c_str(), "-");
}

TEST_F(CtrlGridTest, TheNumberEditorTakesThePointAndTheSignKeys) {
  Make();
  grid.SetCellType<CGridCellNumeric>(1, 1);
  struct Case {
    const char* text;
    int selStart;
    int selEnd;
    UINT vk;
    const char* after;
  };
  const Case cases[] = {
      {"12", 2, 2, VK_DECIMAL, "12."},   {"12.", 3, 3, VK_OEM_PERIOD, "12."}, {"3.5", 0, 1, VK_OEM_MINUS, "-.5"},
      {"-7", 2, 2, VK_ADD, "7"},         {"7", 1, 1, VK_ADD, "7"},            {"", 0, 0, VK_SUBTRACT, "-"},
      {"-4", 2, 2, VK_OEM_MINUS, "-4"},
  };
  for (const Case& c : cases) {
    grid.SetItemText(1, 1, "");
    ASSERT_TRUE(grid.EditCell(1, 1));
    CGridInPlaceEdit* edit = grid.GetInPlaceEdit();
    edit->SetWindowText(c.text);
    edit->SetSel(c.selStart, c.selEnd);
    edit->SendMessage(WM_KEYDOWN, c.vk);
    EXPECT_STREQ(edit->GetWindowText().c_str(), c.after) << c.text << " key " << c.vk;
    grid.EndEditing(false);
  }
  // A plain cell's editor leaves the keys to the characters.
  ASSERT_TRUE(grid.EditCell(2, 2));
  CGridInPlaceEdit* edit = grid.GetInPlaceEdit();
  edit->SetWindowText("12");
  edit->SendMessage(WM_KEYDOWN, VK_OEM_MINUS);
  EXPECT_STREQ(edit->GetWindowText().c_str(), "12");
}

// Selected cells are drawn in the highlight colour at the place their row
// has after scrolling, under the fixed row that stays at the top.
TEST_F(CtrlGridTest, SelectionAndFixedRowArePaintedWhereTheScrolledLayoutPutsThem) {
  Make();
  grid.SetFocusCell(3, 1);
  grid.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  dlgtest::PumpAll();
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(parent.GetSafeHwnd(), &picture));
  auto at = [&](int x, int y) { return picture.GetPixel(10 + x, 10 + y); };
  EXPECT_EQ(at(97, 3), GetSysColor(COLOR_BTNFACE));   // fixed row cell
  EXPECT_EQ(at(95, 42), GetSysColor(COLOR_HIGHLIGHT));  // row 3 is now the second data row
  EXPECT_EQ(at(95, 22), GetSysColor(COLOR_WINDOW));     // row 2 above it
  EXPECT_EQ(at(95, 39), GetSysColor(COLOR_BTNFACE));    // the grid line under row 2
}

// In a dialog the editor takes Enter and Escape; without it they are the
// dialog's.
class GridDlg : public CDialog {
public:
  GridDlg() : CDialog(Template()) {}
  CNewGridCtrl* grid = nullptr;

protected:
  static DlgTemplate Template() {
    DlgTemplate t;
    t.caption = "Grid";
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 200;
    t.cy = 120;
    t.Add(DlgItemKind::kCustom, 1008, "", WS_TABSTOP, 5, 5, 150, 100)
        .Add(DlgItemKind::kButton, IDOK, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 160, 5, 35, 14)
        .Add(DlgItemKind::kButton, IDCANCEL, "Cancel", WS_TABSTOP, 160, 25, 35, 14);
    return t;
  }
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override {
    if (item.id != 1008) return CDialog::MakeControl(item);
    auto made = std::make_unique<CNewGridCtrl>(4, 3, 1, 1);
    grid = made.get();
    return made;
  }
};

TEST_F(CtrlGridTest, InADialogTheEditorTakesEnterAndEscapeBeforeTheDialog) {
  GridDlg dlg;
  bool editedInLoop = false;
  CString stored;
  dlg.SetInitHook([&](CDialog&) {
    dlg.grid->SetFocusCell(1, 1);
    ::SetFocus(dlg.grid->GetSafeHwnd());
    PostMessage(dlg.grid->GetSafeHwnd(), WM_CHAR, '7', 0);
    PumpMessages(10);
    editedInLoop = dlg.grid->IsEditing();
    HWND edit = GetFocus();
    PostMessage(edit, WM_KEYDOWN, VK_RETURN, 0);
    PostMessage(edit, WM_CHAR, '\r', 0);
    PumpMessages(10);
    stored = dlg.grid->GetItemText(1, 1);
    ::SetFocus(dlg.grid->GetSafeHwnd());
    PostMessage(dlg.grid->GetSafeHwnd(), WM_CHAR, '8', 0);
    PumpMessages(10);
    PostMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);  // ends the edit only
    PumpMessages(10);
    PostMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);  // now the dialog's
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(editedInLoop);
  EXPECT_STREQ(stored.c_str(), "7");
}

}  // namespace
