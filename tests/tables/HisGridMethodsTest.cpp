// The history table's script methods (cells, clipboard and text files with
// the transfer text) and its in-place editor in a real child window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "gdi/Surface.h"
#include "graphics/ObjRecords.h"
#include "os/Messages.h"
#include "os/Path.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "tables/DrawHisGrid.h"
#include "tables/HisGridEdit.h"
#include "tables/HisGridTestSupport.h"
#include "tables/TableTestSupport.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"
#include "widgets/CtrlCommon.h"
#include "support/ScopedTempDir.h"

namespace {

using hisrec::Cell;
using histest::LoadHisTable;
using histest::RegularTable;

// A 3 x 3 table showing a b c / d e f / g h i, with a program directory of
// its own for the file methods.
class HisGridMethodTest : public ::testing::Test {
protected:
  // The paste test calls this again for each of its cases, so it sets every cell text anew and
  // takes a new directory.
  void SetUp() override {
    ASSERT_TRUE(LoadHisTable(object.m_model, RegularTable(3, 3, 20, 40, 0, 0, nullptr)));
    object.m_model.SetData(&data);
    object.m_model.SetHistoryServices(HisQueryServices{});
    const char* texts = "abcdefghi";
    // Row r, column c takes letter 3 * r + c: index (1, 2) shows letter 5, the f.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) object.m_model.SetCellText(r, c, CString(texts[3 * r + c]));
    m_temp = std::make_unique<ScopedTempDir>("vexo-histable-");
    dir = m_temp->String();
    SetProgramDirectoryForTests(ToSystemPath(dir));
  }
  // The program directory is cleared while the folder still exists, and the folder goes last. It
  // can run twice in one test, which works because resetting an empty pointer does nothing.
  void TearDown() override {
    SetProgramDirectoryForTests(CString());
    std::error_code ec;
    // The read-only file gets its rights back before the folder is removed. Tests without an
    // ro.txt end up with an error in ec, where the overload without it would throw.
    std::filesystem::permissions(dir + "/ro.txt", std::filesystem::perms::owner_all, ec);
    m_temp.reset();
  }

  // Runs a method with the arguments pushed in order; the result cell.
  CScriptValue Call(std::int32_t method, std::initializer_list<float> numbers, const CString* text = nullptr,
                    bool textFirst = false) {
    // The cell methods take their text after the numbers, the file methods take the path before
    // them; textFirst picks the order.
    CScriptStack& stack = storage.Stack();
    if (text && textFirst) stack.PushString(const_cast<CString*>(text));
    for (float n : numbers) stack.PushFloat(n);
    if (text && !textFirst) stack.PushString(const_cast<CString*>(text));
    CObjMethodRecord record;
    record.nMethod = method;
    record.pStack = &stack;
    record.pTemps = &temps;
    EXPECT_TRUE(object.CallMethod(&record));
    EXPECT_EQ(record.bHandled, 1);
    CScriptValue result;
    // One value is popped and the stack must then be empty, so the method has to take off its
    // arguments and leave exactly one result. Leftovers would be read by the next call.
    stack.Pop(result);
    EXPECT_TRUE(stack.IsEmpty());
    return result;
  }
  float Number(const CScriptValue& v) { return v.AsFloat(); }
  // Flattens the table for comparison: a row ends in a slash and an empty cell shows as a dot, so
  // a cleared row reads ".../".
  std::string Cells() {
    std::string all;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        CString text;
        object.m_model.GetCellText(r, c, text);
        all += text.IsEmpty() ? "." : text.str();
      }
      all += '/';
    }
    return all;
  }
  std::string ReadNative(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  CString SystemPath(const std::string& name) { return ToSystemPath(dir + "/" + name); }

  CDrawHisGrid object;
  FakeTableData data;
  CScriptStackStorage<64, 2> storage;
  CScriptTemps temps;
  std::string dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

// Script rows and columns count from 1, so {2, 3} is the f at index (1, 2). Reading outside the
// table gives an empty text; writing outside gives -1 and leaves the cells alone.
TEST_F(HisGridMethodTest, ReadAndWriteOneCell) {
  CScriptValue v = Call(HISGRID_METHOD_GET_TEXT, {2, 3});
  ASSERT_TRUE(v.IsType(3));
  EXPECT_EQ(*v.AsString(), "f");
  // A returned text is kept in the temps, a member of the fixture, so it can still be read after
  // Call has returned.
  EXPECT_EQ(temps.GetCount(), 1);
  EXPECT_EQ(*Call(HISGRID_METHOD_GET_TEXT, {4, 1}).AsString(), "");
  const CString text("z");
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SET_TEXT, {1, 1}, &text)), 0.0f);
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SET_TEXT, {0, 1}, &text)), -1.0f);
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SET_TEXT, {4, 1}, &text)), -1.0f);
  EXPECT_EQ(Cells(), "zbc/def/ghi/");
}

// The four numbers are top row, left column, bottom row and right column. A tab follows each
// field, the last one too, and CR LF ends each row.
TEST_F(HisGridMethodTest, CopyGivesTheTransferText) {
  EXPECT_EQ(Number(Call(HISGRID_METHOD_COPY, {1, 1, 2, 2})), 0.0f);
  CString clip;
  ASSERT_TRUE(GetClipboardText(&clip));
  EXPECT_EQ(clip, "a\tb\t\r\nd\te\t\r\n");
  // Zeros leave the rectangle open, so the copy covers the whole table. In the set method a row of
  // 0 is refused instead.
  Call(HISGRID_METHOD_COPY, {0, 0, 0, 0});
  GetClipboardText(&clip);
  EXPECT_EQ(clip, "a\tb\tc\t\r\nd\te\tf\t\r\ng\th\ti\t\r\n");
  Call(HISGRID_METHOD_COPY, {2, 2, 2, 2});
  GetClipboardText(&clip);
  EXPECT_EQ(clip, "e\t\r\n");
  // Numbers beyond 32 bits stand for the first and last row and column.
  Call(HISGRID_METHOD_COPY, {-3e9f, -3e9f, -3e9f, 3e9f});
  GetClipboardText(&clip);
  EXPECT_EQ(clip, "a\tb\tc\t\r\nd\te\tf\t\r\ng\th\ti\t\r\n");
}

// The rectangle is rows 1 to 3, columns 1 to 2. Its cells without a field in the text become
// empty, while column 3 lies outside and keeps c, f and i. A text that is too short still gives 0.
TEST_F(HisGridMethodTest, PasteFillsAndEmptiesTheRestOfTheRectangle) {
  struct Case {
    const char* clip;
    const char* cells;
  };
  const Case cases[] = {
      {"x\ty\t\r\n", "xyc/..f/..i/"},            // one line into three rows
      {"p\tq\nr\ts\n", "pqc/..f/..i/"},          // LF only: the first line
      {"1\t2\t\r\n3\t4\t\r\n", "12c/34f/..i/"},  // back in the same shape
      {"\r\n\tv\r\n", "..c/.vf/..i/"},           // empty line, empty field
  };
  for (const Case& c : cases) {
    // Each case starts from fresh cells; this pair of calls nests inside the fixture's own SetUp
    // and TearDown.
    SetUp();
    ASSERT_TRUE(SetClipboardText(c.clip));
    EXPECT_EQ(Number(Call(HISGRID_METHOD_PASTE, {1, 1, 3, 2})), 0.0f);
    EXPECT_EQ(Cells(), c.cells) << c.clip;
    TearDown();
  }
}

TEST_F(HisGridMethodTest, PastedNumbersShowInTheCellFormat) {
  // The format has to be in place before the paste, which makes the shown text from it: 3 becomes
  // "3.00" with the format's trailing blank.
  object.m_model.GetCell(0, 0)->m_strFormat = "%.2f ";
  ASSERT_TRUE(SetClipboardText("3\t\r\n"));
  Call(HISGRID_METHOD_PASTE, {1, 1, 1, 1});
  EXPECT_EQ(object.m_model.GetCell(0, 0)->GetText(), "3.00 ");
}

TEST_F(HisGridMethodTest, SaveAndLoadRoundTripThroughAFile) {
  const CString file = SystemPath("t.txt");
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SAVE, {1, 1, 2, 3}, &file, true)), 0.0f);
  EXPECT_EQ(ReadNative("t.txt"), "a\tb\tc\t\r\nd\te\tf\t\r\n");
  // Saving again replaces the file.
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SAVE, {3, 1, 3, 1}, &file, true)), 0.0f);
  // The second save writes 4 bytes over 16, so anything left of the first one would show here.
  EXPECT_EQ(ReadNative("t.txt"), "g\t\r\n");
  // One row with one field goes into rows 1 to 2, columns 2 to 3: g replaces b and the other three
  // cells are emptied.
  EXPECT_EQ(Number(Call(HISGRID_METHOD_LOAD, {1, 2, 2, 3}, &file, true)), 0.0f);
  EXPECT_EQ(Cells(), "ag./d../ghi/");
}

// Resolving, loading and saving must agree on one file: the load reads the copy in the program
// directory, and the save overwrites that same copy.
TEST_F(HisGridMethodTest, ABareNameIsFoundInTheProjectFolderForEveryStep) {
  {
    std::ofstream out(dir + "/bare.txt", std::ios::binary);
    out << "old\t\r\n";
  }
  const CString bare("bare.txt");
  EXPECT_EQ(ToNativePath(ResolveTableFile(bare)), dir + "/bare.txt");
  EXPECT_EQ(Number(Call(HISGRID_METHOD_LOAD, {1, 1, 1, 1}, &bare, true)), 0.0f);
  EXPECT_EQ(Cells(), "oldbc/def/ghi/");
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SAVE, {2, 1, 2, 1}, &bare, true)), 0.0f);
  EXPECT_EQ(ReadNative("bare.txt"), "d\t\r\n");
}

// The process moves to another directory first, so a save relative to the working directory would
// leave new.txt there.
TEST_F(HisGridMethodTest, ANewFileOfARelativeNameIsWrittenToTheProgramDirectoryNotTheWorkingOne) {
  ScopedTempDir started("vexo_cwd_");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(started.String());
  // The folder is Reports on disk, but the script name says reports with a backslash; the save has
  // to find it despite both.
  std::filesystem::create_directories(dir + "/Reports");
  const CString bare("new.txt");
  const CString inFolder("reports\\day.txt");
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SAVE, {1, 1, 1, 2}, &bare, true)), 0.0f);
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SAVE, {2, 1, 2, 1}, &inFolder, true)), 0.0f);
  const bool inWorking = std::filesystem::exists(started.String() + "/new.txt");
  // Restored before started goes out of scope, so the folder being removed is not the working
  // directory.
  std::filesystem::current_path(before);
  EXPECT_FALSE(inWorking);
  EXPECT_EQ(ReadNative("new.txt"), "a\tb\t\r\n");
  EXPECT_EQ(ReadNative("Reports/day.txt"), "d\t\r\n");
}

TEST_F(HisGridMethodTest, ReadOnlyTargetGivesOneAndStays) {
  {
    std::ofstream out(dir + "/ro.txt", std::ios::binary);
    out << "keep";
  }
  ASSERT_EQ(chmod((dir + "/ro.txt").c_str(), 0444), 0);
  const CString file = SystemPath("ro.txt");
  // The old content has to survive the refusal, so the file must not be emptied before it is known
  // to be writable.
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SAVE, {1, 1, 1, 1}, &file, true)), 1.0f);
  EXPECT_EQ(ReadNative("ro.txt"), "keep");
}

// Load tells a missing file (2) from one it refuses (1). Save gives 1 for a missing folder.
TEST_F(HisGridMethodTest, MissingFileGivesTwoAndChangesNothing) {
  const CString file = SystemPath("none.txt");
  EXPECT_EQ(Number(Call(HISGRID_METHOD_LOAD, {1, 1, 3, 3}, &file, true)), 2.0f);
  EXPECT_EQ(Cells(), "abc/def/ghi/");
  const CString folder = SystemPath("sub\\x.txt");
  EXPECT_EQ(Number(Call(HISGRID_METHOD_SAVE, {1, 1, 1, 1}, &folder, true)), 1.0f) << "no such folder";
}

// The three names exist, so the result is 1 and not the 2 of a missing file. The device behind
// zero.txt yields bytes without end, so a size limit on regular files alone would not stop the
// load.
TEST_F(HisGridMethodTest, OnlyARegularFileOfBoundedSizeIsLoaded) {
  const std::string big = dir + "/big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    out << "x\t\r\n";
  }
  // The file keeps its valid first line, so a load that read just the start would change the cells
  // and be noticed.
  std::filesystem::resize_file(big, CDrawHisGrid::kMaxTableFileBytes + 1);  // sparse
  std::filesystem::create_symlink("/dev/zero", dir + "/zero.txt");
  ASSERT_EQ(mkfifo((dir + "/pipe.txt").c_str(), 0600), 0);
  // Nobody writes the FIFO: a blocking open would never return.
  for (const char* name : {"big.txt", "zero.txt", "pipe.txt"}) {
    const CString file = SystemPath(name);
    EXPECT_EQ(Number(Call(HISGRID_METHOD_LOAD, {1, 1, 3, 3}, &file, true)), 1.0f) << name;
    EXPECT_EQ(Cells(), "abc/def/ghi/") << name;
  }
  // At the bound the file still loads.
  std::filesystem::resize_file(big, CDrawHisGrid::kMaxTableFileBytes);
  const CString file = SystemPath("big.txt");
  // The zero bytes after the first line do not show in the cells. The line has one field, so
  // column 2 is emptied.
  EXPECT_EQ(Number(Call(HISGRID_METHOD_LOAD, {1, 1, 1, 2}, &file, true)), 0.0f);
  EXPECT_EQ(Cells(), "x.c/def/ghi/");
}

// A refused paste must not be taken for an empty text, which would clear the cell.
TEST_F(HisGridMethodTest, ClipboardRefusalsGiveOne) {
  // Takes no text: the clipboard refuses.
  testsupport::QuietBackend backend;
  SetWindowBackend(&backend);
  EXPECT_EQ(Number(Call(HISGRID_METHOD_COPY, {1, 1, 1, 1})), 1.0f);
  EXPECT_EQ(Number(Call(HISGRID_METHOD_PASTE, {1, 1, 1, 1})), 1.0f);
  // The backend is a local of this test, so the pointer to it is withdrawn before it goes out of
  // scope.
  SetWindowBackend(nullptr);
  EXPECT_EQ(Cells(), "abc/def/ghi/");
}

// A cut moves the part before the separator into piece and drops both from rest. An empty rest
// returns false and leaves piece as it was. With CR LF as separator a piece also ends at a lone
// LF, but that LF stays in rest, so the next cut returns false with an empty piece. This is why a
// paste with LF only gives one line.
TEST(HisGridCut, SeparatorRules) {
  struct Case {
    const char* rest;
    const char* separator;
    bool result;
    const char* piece;
    const char* left;
  };
  const Case cases[] = {
      {"ab\tcd", "\t", true, "ab", "cd"},     {"\tcd", "\t", true, "", "cd"},
      {"", "\t", false, "keep", ""},          {"ab\r\ncd", "\r\n", true, "ab", "cd"},
      {"ab\ncd", "\r\n", true, "ab", "\ncd"}, {"\ncd", "\r\n", false, "", "\ncd"},
  };
  for (const Case& c : cases) {
    CString rest(c.rest);
    CString piece("keep");
    EXPECT_EQ(CutTransferPiece(rest, c.separator, piece), c.result) << c.rest;
    EXPECT_EQ(piece, c.piece) << c.rest;
    EXPECT_EQ(rest, c.left) << c.rest;
  }
}

// ---------------------------------------------------------------- editor

// The view's window: notes the editor's key notes.
class ParentWindow : public CWnd {
public:
  std::vector<WPARAM> keys;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_HISGRID_EDIT_KEY) keys.push_back(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class HisGridEditorTest : public ::testing::Test {
protected:
  // Two cells of 80 by 30 lie side by side from (10, 10): the first spans x 10 to 90, the second
  // 90 to 170. The second alone gets a back colour here.
  void SetUp() override {
    ASSERT_TRUE(LoadHisTable(grid, RegularTable(1, 2, 30, 80, 10, 10, [](int, int c, Cell& cell) {
                               cell.editable = 1;
                               cell.align = c == 0 ? 1 : 2;
                               cell.textColor = 0x123456;
                               cell.writeBack = 1, cell.outputId = 7, cell.outputType = 3, cell.note = "n";
                               if (c == 1) cell.backColor = 0x00FF00;
                             })));
    grid.SetData(&data);
    grid.SetHistoryServices(HisQueryServices{});
    grid.GetCell(0, 0)->SetText("  hello  ");
    // Setting a text on a cell with write-back is itself a write, so the list is cleared to count
    // just the editor's commits.
    data.writes.clear();
    ASSERT_TRUE(parent.CreateEx(0, nullptr, CString(), WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    // This child window serves to take the focus away from the editor.
    ASSERT_TRUE(
        other.Create(nullptr, CString(), WS_CHILD | WS_VISIBLE, CRect(250, 150, 260, 160), parent.GetSafeHwnd(), 5));
    view.parent = &parent;
    view.scroll = POINT{5, 3};
  }
  void TearDown() override { parent.DestroyWindow(); }
  // The point goes in as the last mouse position, and the update with 11111 opens the editor
  // there. The editor object belongs to the grid, so the reference stays usable after its window
  // is gone.
  CHisGridEdit& Open(POINT at) {
    grid.m_ptLastMouse = at;
    EXPECT_EQ(grid.Update(&view, 11111), 1);
    return grid.GetEditor();
  }
  // Losing the focus makes the editor commit. Its window is destroyed later than that, so messages
  // are pumped before a test looks at the handle.
  void LeaveEditor() {
    other.SetFocus();
    PumpMessages(50);
  }

  CHisGrid grid;
  FakeTableData data;
  ParentWindow parent;
  CWnd other;
  histest::FakeView view;
};

TEST_F(HisGridEditorTest, OpensOverTheCellWithTrimmedTextAndTheCellLook) {
  CHisGridEdit& edit = Open(POINT{20, 20});
  ASSERT_NE(edit.GetSafeHwnd(), nullptr);
  EXPECT_EQ(edit.GetDlgCtrlID(), 124);
  EXPECT_EQ(edit.GetStyle() & 0xFFFF00FFu, 0x50000080u | ES_CENTER);
  RECT rc{};
  ::GetWindowRect(edit.GetSafeHwnd(), &rc);
  POINT origin{0, 0};
  parent.ClientToScreen(&origin);
  // The cell (10, 10, 90, 40) less the scroll position, less 2 each side.
  EXPECT_EQ(CRect(rc).Width(), 76);
  // Left is 10 - 5 + 2 = 7 and top 10 - 3 + 2 = 9; the width above is 80 less 2 on both sides.
  EXPECT_EQ(rc.left - origin.x, 10 - 5 + 2);
  EXPECT_EQ(rc.top - origin.y, 10 - 3 + 2);
  EXPECT_EQ(edit.GetWindowText(), "hello");
  EXPECT_EQ(edit.GetBackColor(), 0xFFFFFFu) << "white for no back colour";
  EXPECT_EQ(edit.GetTextColor(), 0x123456u);
  EXPECT_EQ(::GetFocus(), edit.GetSafeHwnd());
}

TEST_F(HisGridEditorTest, CommitOnFocusLossWritesBackOnceAndOnlyWhenChanged) {
  CHisGridEdit& edit = Open(POINT{20, 20});
  edit.SetWindowText("12.5");
  LeaveEditor();
  EXPECT_EQ(edit.GetSafeHwnd(), nullptr) << "the window goes after its handler";
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "12.5");
  double number = 0;
  EXPECT_TRUE(grid.GetCell(0, 0)->GetNumber(number));
  EXPECT_EQ(number, 12.5);
  ASSERT_EQ(data.writes.size(), 1u);
  EXPECT_EQ(data.writes[0].text, "12.5");
  Open(POINT{20, 20});
  LeaveEditor();
  EXPECT_EQ(data.writes.size(), 1u) << "an unchanged commit writes nothing";
}

// Update with 0 returns 1 when the view has to redraw. A commit happens between two passes, so the
// grid must remember it until the next pass and then forget it.
TEST_F(HisGridEditorTest, TheNextUpdatePassRedrawsACommittedCell) {
  grid.SetCellText(0, 0, "42.5");
  // Nothing to evaluate: a refresh pass has nothing to redraw.
  EXPECT_EQ(grid.Update(&view, 0), 0);
  CHisGridEdit& edit = Open(POINT{20, 20});
  edit.SetWindowText("19");
  LeaveEditor();
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "19");
  EXPECT_EQ(grid.Update(&view, 0), 1) << "the view must draw the cell's new text";
  EXPECT_EQ(grid.Update(&view, 0), 0) << "once";
  // An edit left unchanged changes nothing on screen.
  Open(POINT{20, 20});
  LeaveEditor();
  EXPECT_EQ(grid.Update(&view, 0), 0);
}

// Both edits use the same editor object. The first cell must get its text before the editor moves
// on, although the test does not move the focus itself.
TEST_F(HisGridEditorTest, ANewEditCommitsTheOpenOne) {
  CHisGridEdit& edit = Open(POINT{20, 20});
  edit.SetWindowText("first");
  Open(POINT{120, 20});
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "first");
  EXPECT_EQ(edit.GetCell(), grid.GetCell(0, 1));
  EXPECT_EQ(edit.GetBackColor(), 0x00FF00u);
  EXPECT_EQ(edit.GetStyle() & 0x3u, ES_RIGHT);
}

// The second cell (90, 10, 170, 40), less the scroll (5, 3) and 2 on each side, gives the field's
// rectangle.
TEST_F(HisGridEditorTest, TheFieldPaintsInTheCellsBackColour) {
  CHisGridEdit& edit = Open(POINT{120, 20});
  ASSERT_NE(edit.GetSafeHwnd(), nullptr);
  parent.UpdateWindow();
  PumpMessages(20);
  CSurface picture;
  ASSERT_TRUE(GetWindowPicture(parent.GetSafeHwnd(), &picture));
  // The field lies at (87, 9) to (163, 35) of the parent: its middle, off
  // the text, shows the cell's green.
  EXPECT_EQ(picture.GetPixel(150, 22), static_cast<COLORREF>(0x00FF00));
}

// Enter arrives as a key-down and as a character, yet the parent gets one note for it. Neither key
// commits or closes: the window stays and the cell keeps its old text.
TEST_F(HisGridEditorTest, EnterAndEscapeOnlyNotifyTheParent) {
  CHisGridEdit& edit = Open(POINT{20, 20});
  edit.SetWindowText("typed");
  edit.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  edit.SendMessage(WM_CHAR, '\r', 0);
  edit.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  PumpMessages(20);
  EXPECT_EQ(parent.keys, (std::vector<WPARAM>{13, 27}));
  ASSERT_NE(edit.GetSafeHwnd(), nullptr);
  EXPECT_EQ(edit.GetWindowText(), "typed");
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "  hello  ");
}

}  // namespace
