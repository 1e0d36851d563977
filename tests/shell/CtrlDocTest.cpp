/*
 * Builds control entries byte by byte and checks what C0DocCtrl and CWindowTable make of them. The
 * bytes go in by two ways: straight through a stream into LoadFromStream, or as the entry
 * VEXO_CTRLDOC of a disk set into ReadCtrlDocEntry, which also tells the frame about the menus and
 * lets it read the window table at the entry's end. The fields carry no tags, so their order in
 * the helpers is the format itself, and one value too many or too few shifts all that follows.
 * Damaged entries are expected to load as far as they can be read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/Encoding.h"
#include "shell/CtrlDoc.h"
#include "shell/CtrlDocWindowTable.h"
#include "storage/StorageDiskSet.h"
#include "DocBaseTestDisk.h"

namespace {
using doctest_support::Container;

// Little-endian entry bytes written field by field.
struct Bytes {
  std::vector<std::uint8_t> v;
  Bytes& i32(std::int32_t x) {
    const auto u = static_cast<std::uint32_t>(x);
    for (int s = 0; s < 32; s += 8) v.push_back(static_cast<std::uint8_t>(u >> s));
    return *this;
  }
  // A text is its byte count and then the bytes, with no terminator: "t2" is 02 00 00 00 74 32.
  Bytes& str(const std::string& s) {
    i32(static_cast<std::int32_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(std::initializer_list<std::uint8_t> b) {
    v.insert(v.end(), b);
    return *this;
  }
  CByteArray array() const {
    CByteArray a;
    for (auto b : v) a.Add(b);
    return a;
  }
};

// Items 1 to 4 of the control entry with the given numbers (19 values).
Bytes Settings(const std::vector<std::int32_t>& values19) {
  // The leading 0x30 is read back as the exit rights and the 7 as the flags. The number of values
  // is not checked here, so a caller must pass all 19 or the lists behind them are read from the
  // wrong place.
  Bytes b;
  b.i32(0x30).i32(7).str("Main").str("t2").str("Proj").str("48").str("t5");
  for (auto x : values19) b.i32(x);
  return b;
}

// The blink periods are passed in stored order, the third before the second: Values(0, 20, 600,
// 1000, 0) means period 1 is 600, period 3 is 1000 and period 2 is 0.
std::vector<std::int32_t> Values(std::int32_t menuMode, std::int32_t refresh, std::int32_t b1, std::int32_t b3,
                                 std::int32_t b2) {
  return {menuMode, 9, 5, 3, 51, refresh, b1, b3, b2, 11, 12, 13, 3, 15, 16, 17, 18, 19, 20};
}

// A leaf menu item: kind, rights, command id, text, hot key, two dropped
// strings, script bytes, action values, no sub-items, texts, flags.
void Leaf(Bytes& b, std::int32_t kind, const std::string& text, std::int32_t hotKey) {
  // The stored command id 999 never shows up after loading, because the reader numbers the items
  // itself.
  b.i32(kind).i32(0x4).i32(999).str(text).i32(hotKey).str("x").str("y");
  b.i32(4).raw({1, 2, 3, 4});
  b.i32(2).i32(5).i32(6);
  b.i32(0);
  b.i32(1).str("exit");
  b.i32(2).i32(1).i32(0);
}

// Fills the caller's stream and turns it to reading; left in writing mode it would give
// LoadFromStream nothing. It returns the same stream, so the call can stand as an argument.
CByteStream& ReadingStream(CByteStream& s, const Bytes& b) {
  s.WriteBytes(b.array());
  s.Finish();
  s.SetMode(0);
  return s;
}

// Hands the window table to a real CWindowTable and records the menu switch. menusSet tells a
// frame that was told "off" from one that was never called.
struct FakeFrame : ICtrlDocFrame {
  void SetRunTimeMenus(bool enabled) override {
    menusSet = true;
    menus = enabled;
  }
  bool ReadWindowTable(CByteStream& stream) override { return table.ReadWindowTable(stream); }
  bool menusSet = false;
  bool menus = false;
  CWindowTable table;
};

Bytes FullEntry() {
  // The refresh period 20 and the blink period 2 of 0 lie below what CorrectPeriods lets stand.
  Bytes b = Settings(Values(0, 20, 600, 1000, 0));
  b.i32(1);
  // One top-level item with two leaves below it.
  b.i32(2).i32(0).i32(0).str("File").i32(0).str("").str("");
  // No script and no action values for the parent. Its sub-items come next, and its own texts and
  // flags only after the last of them.
  b.i32(0).i32(0);
  b.i32(2);
  Leaf(b, 3, "Open", 0x10041);
  Leaf(b, 0, "", 0);
  b.i32(0).i32(0);
  // Names and ids are two lists, each with its own count; the windows kept in memory follow in the
  // same form.
  b.i32(2).str("W1").str("W2").i32(2).i32(10).i32(20);
  b.i32(1).str("P").i32(1).i32(30);
  // Window table: entry names, window names, ids (id 10 twice).
  b.i32(3).str("VEXO_WND_A").str("VEXO_WND_B").str("VEXO_WND_C");
  b.i32(3).str("A").str("B").str("C");
  b.i32(3).i32(10).i32(20).i32(10);
  return b;
}

}  // namespace

TEST(CtrlDocTest, DefaultsAreTheDocumentedOnes) {
  C0DocCtrl doc;
  EXPECT_EQ(doc.m_nCoverWindow, -1);
  EXPECT_EQ(doc.m_nValue6, 50);
  EXPECT_EQ(doc.m_nRefreshPeriod, 333);
  EXPECT_EQ(doc.m_nBlinkPeriod1, 600);
  EXPECT_EQ(doc.m_nBlinkPeriod2, 888);
  EXPECT_EQ(doc.m_nBlinkPeriod3, 1000);
  EXPECT_EQ(doc.m_nValue11, -1);
  EXPECT_EQ(doc.m_nValue12, 10);
  EXPECT_EQ(doc.m_nValues15To20[1], 80);
  EXPECT_EQ(doc.m_nValues15To20[2], 300);
  EXPECT_TRUE(doc.m_info.strWindowName == GbkFromUtf8("主控窗口"));
  EXPECT_TRUE(doc.m_info.strProjectName == GbkFromUtf8("组态工程"));
}

TEST(CtrlDocTest, StreamFormReadsBlinkPeriodsInStoredOrder) {
  CByteStream s;
  C0DocCtrl doc;
  doc.LoadFromStream(ReadingStream(s, FullEntry()));
  EXPECT_EQ(doc.m_nExitRights, 0x30);
  EXPECT_EQ(doc.m_info.nFlags, 7);
  EXPECT_TRUE(doc.m_info.strExitRightsText == "48");
  EXPECT_EQ(doc.m_nOptionWord, 9);
  EXPECT_EQ(doc.m_nCoverTime, 5);
  EXPECT_EQ(doc.m_nCoverWindow, 3);
  EXPECT_EQ(doc.m_nRefreshPeriod, 20);
  EXPECT_EQ(doc.m_nBlinkPeriod1, 600);
  EXPECT_EQ(doc.m_nBlinkPeriod3, 1000);  // stored before blink period 2
  EXPECT_EQ(doc.m_nBlinkPeriod2, 0);
  EXPECT_EQ(doc.m_nSecurityMode, 3);
  EXPECT_EQ(doc.m_nValues15To20[5], 20);
  ASSERT_EQ(doc.m_arrStartupIds.size(), 2u);
  EXPECT_EQ(doc.m_arrStartupIds[1], 20);
  EXPECT_TRUE(doc.m_arrStartupNames[1] == "W2");
  ASSERT_EQ(doc.m_arrPreloadIds.size(), 1u);
  EXPECT_EQ(doc.m_arrPreloadIds[0], 30);
  EXPECT_TRUE(doc.WasStreamIntact());

  // LoadFromStream keeps the numbers as stored and the correction is a step of its own: 20 is
  // raised to 50 and 0 to 100, while 600 stays.
  doc.CorrectPeriods();
  EXPECT_EQ(doc.m_nRefreshPeriod, 50);
  EXPECT_EQ(doc.m_nBlinkPeriod2, 100);
  EXPECT_EQ(doc.m_nBlinkPeriod1, 600);
}

TEST(CtrlDocTest, MenuTreeIsNumberedParentFirstFromZero) {
  CByteStream s;
  C0DocCtrl doc;
  doc.LoadFromStream(ReadingStream(s, FullEntry()));
  ASSERT_EQ(doc.m_arrMenus.size(), 1u);
  const CMenuObj& top = doc.m_arrMenus[0];
  EXPECT_EQ(top.m_nCommandId, 0);
  ASSERT_EQ(top.m_arrItems.size(), 2u);
  const CMenuObj& open = top.m_arrItems[0];
  EXPECT_EQ(open.m_nCommandId, 1);
  EXPECT_EQ(top.m_arrItems[1].m_nCommandId, 2);
  EXPECT_EQ(open.m_nKind, 3);
  EXPECT_EQ(open.m_dwRights, 4u);
  EXPECT_EQ(open.m_nHotKey, 0x10041);
  EXPECT_TRUE(open.m_strText == "Open");
  EXPECT_EQ(open.m_script.GetSize(), 4);
  EXPECT_EQ(open.m_arrActionValue, (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(open.m_arrActionFlag, (std::vector<std::int32_t>{1, 0}));
  EXPECT_TRUE(open.m_arrActionText[0] == "exit");
  // Comparing addresses shows that the search goes down into the sub-items and returns the item in
  // the tree, not a copy.
  EXPECT_EQ(doc.m_arrMenus[0].FindById(2), &doc.m_arrMenus[0].m_arrItems[1]);
  EXPECT_EQ(doc.m_arrMenus[0].FindById(7), nullptr);

  // A second reading numbers from 0 again.
  CByteStream again;
  // The same document is loaded again; a counter carried over from the first reading would give
  // this leaf 5.
  doc.LoadFromStream(ReadingStream(again, FullEntry()));
  EXPECT_EQ(doc.m_arrMenus[0].m_arrItems[1].m_nCommandId, 2);
}

TEST(CtrlDocTest, WritingStreamReadsNothing) {
  CByteStream s;
  // Neither Finish nor SetMode(0) is called, so the stream is still in writing mode and the
  // document keeps its defaults.
  s.WriteBytes(FullEntry().array());
  C0DocCtrl doc;
  doc.LoadFromStream(s);
  EXPECT_EQ(doc.m_nRefreshPeriod, 333);
  EXPECT_EQ(doc.m_nExitRights, 0);
}

TEST(CtrlDocTest, WindowTableLooksUpTheFirstRow) {
  Container c;
  ASSERT_EQ(c.disks.WriteEntry("VEXO_CTRLDOC", FullEntry().array(), 0), 0);
  C0DocCtrl doc;
  FakeFrame frame;
  ASSERT_TRUE(doc.ReadCtrlDocEntry(c.disks, frame));
  EXPECT_TRUE(frame.menusSet);
  EXPECT_TRUE(frame.menus);
  ASSERT_EQ(frame.table.Rows().size(), 3u);
  // Rows 0 and 2 both have id 10, and the first one answers.
  EXPECT_TRUE(frame.table.GetWindowEntryName(10) == "VEXO_WND_A");
  EXPECT_TRUE(frame.table.GetWindowEntryName(20) == "VEXO_WND_B");
  EXPECT_TRUE(frame.table.GetWindowEntryName(99).IsEmpty());
  EXPECT_TRUE(frame.table.HasUserWindow(20));
  EXPECT_FALSE(frame.table.HasUserWindow(-1));

  // 77 is a marker: a lookup that finds no row must leave the caller's variable as it was.
  std::int32_t state = 77;
  EXPECT_FALSE(frame.table.GetWindowTableFlag(5, state));
  EXPECT_EQ(state, 77);
  ASSERT_TRUE(frame.table.GetWindowTableFlag(10, state));
  // Loading gives a row the state 1; the entry itself stores no state.
  EXPECT_EQ(state, 1);
  frame.table.SetWindowTableFlag(10, 0);
  frame.table.SetWindowTableFlag(5, 2);  // no such row: no effect
  ASSERT_TRUE(frame.table.GetWindowTableFlag(10, state));
  EXPECT_EQ(state, 0);
  EXPECT_EQ(frame.table.Rows()[2].nState, 1);  // the second row with id 10 is untouched
}

TEST(CtrlDocTest, MenuModeDecidesRunTimeMenus) {
  // FullEntry stores mode 0, which turns the run-time menus on; a value on either side of it
  // leaves them off.
  for (std::int32_t mode : {-1, 1}) {
    Container c;
    Bytes b = Settings(Values(mode, 333, 600, 1000, 888));
    // The five zeros are the counts of the menus, the start-up names and ids, and the preload
    // names and ids. The entry ends there, and reading it still succeeds.
    b.i32(0).i32(0).i32(0).i32(0).i32(0);
    ASSERT_EQ(c.disks.WriteEntry("VEXO_CTRLDOC", b.array(), 0), 0);
    C0DocCtrl doc;
    FakeFrame frame;
    ASSERT_TRUE(doc.ReadCtrlDocEntry(c.disks, frame));
    EXPECT_FALSE(frame.menus) << mode;
    EXPECT_TRUE(frame.table.Rows().empty()) << "no window table in the entry";
  }
}

TEST(CtrlDocTest, MissingOrEmptyEntryFailsAndKeepsDefaults) {
  Container c;
  C0DocCtrl doc;
  FakeFrame frame;
  EXPECT_FALSE(doc.ReadCtrlDocEntry(c.disks, frame));
  // An entry that exists but holds no bytes is treated like a missing one: the frame is not called
  // and the defaults stay.
  ASSERT_EQ(c.disks.WriteEntry("VEXO_CTRLDOC", CByteArray(), 0), 0);
  EXPECT_FALSE(doc.ReadCtrlDocEntry(c.disks, frame));
  EXPECT_FALSE(frame.menusSet);
  EXPECT_EQ(doc.m_nRefreshPeriod, 333);
}

TEST(CtrlDocTest, CorruptCountsAreCutToTheEntry) {
  // A start-up list claiming two billion names, and a menu count of -5.
  Bytes b = Settings(Values(0, 333, 600, 1000, 888));
  b.i32(-5).i32(0x7FFFFFFF).str("only");
  CByteStream s;
  C0DocCtrl doc;
  doc.LoadFromStream(ReadingStream(s, b));
  EXPECT_FALSE(doc.WasStreamIntact());
  EXPECT_TRUE(doc.m_arrMenus.empty());
  // The limit is loose; what matters is that the list grows with the bytes present and not with
  // the claimed count.
  EXPECT_LE(doc.m_arrStartupNames.GetSize(), 2);
}

// An entry damaged in one part still loads (the run goes on with what was
// read): the first damaged part is named, for standard error and the box;
// a whole entry, also one without its window table, names none.
TEST(CtrlDocTest, TheFirstDamagedPartIsNamedWithWhatTheRunGoesOnWith) {
  using Part = C0DocCtrl::EntryPart;
  const Bytes whole = FullEntry();
  Bytes cutSettings;
  // 30 bytes reach exactly to the end of "Proj" (4 + 4 + 8 + 6 + 8), so the exit rights text and
  // all the numbers are lacking.
  cutSettings.v.assign(whole.v.begin(), whole.v.begin() + 30);
  Bytes badText;
  // The first text claims 1000 bytes where only 6 follow.
  badText.i32(0x30).i32(7).i32(1000).str("t2");
  Bytes badMenus = Settings(Values(0, 333, 600, 1000, 888));
  badMenus.i32(-5);
  Bytes badStartup = Settings(Values(0, 333, 600, 1000, 888));
  // No menus, then one start-up name of 99 bytes with nothing behind its length.
  badStartup.i32(0).i32(1).i32(99);
  Bytes badPreload = Settings(Values(0, 333, 600, 1000, 888));
  // The fifth count, that of the preload ids, is the impossible one; the four before it are valid
  // empty lists.
  badPreload.i32(0).i32(0).i32(0).i32(0).i32(0x7FFFFFFF);
  Bytes badTable = Settings(Values(0, 333, 600, 1000, 888));
  // Here every list can be read, but two window names stand against one entry name and one id;
  // counts that differ are damage too.
  badTable.i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).str("VEXO_WND_A").i32(2).str("A").str("B").i32(1).i32(10);
  // The entry stops right after the settings, before even the menu count, and that is not taken
  // for damage.
  const Bytes noTable = Settings(Values(0, 333, 600, 1000, 888));
  const struct {
    const char* what;
    Bytes entry;
    Part part;
    const char* english;
    const char* chinese;
  } cases[] = {
      {"whole", whole, Part::none, "", ""},
      {"no window table", noTable, Part::none, "", ""},
      {"cut settings", cutSettings, Part::settings, "its settings", "设置"},
      {"text length", badText, Part::settings, "its settings", "设置"},
      {"menu count", badMenus, Part::menus, "its menus", "菜单"},
      {"start-up name", badStartup, Part::startupWindows, "its list of start-up windows", "启动窗口表"},
      {"preload count", badPreload, Part::preloadWindows, "its list of windows kept in memory", "常驻内存窗口表"},
      {"window table", badTable, Part::windowTable, "its window table", "窗口表"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Container disk;
    ASSERT_EQ(disk.disks.WriteEntry("VEXO_CTRLDOC", c.entry.array(), 0), 0);
    C0DocCtrl doc;
    FakeFrame frame;
    ASSERT_TRUE(doc.ReadCtrlDocEntry(disk.disks, frame));
    EXPECT_EQ(doc.GetDamagedPart(), c.part);
    // The row count is passed in because the table belongs to the frame and not to the document.
    const std::string report = doc.DamageReport(static_cast<std::int32_t>(frame.table.Rows().size()));
    // The notice is GBK text, so it is converted before it is compared with the UTF-8 literals
    // here.
    const std::string notice = Utf8FromGbk(doc.DamageNotice());
    if (c.part == Part::none) {
      EXPECT_EQ(report, "");
      EXPECT_EQ(notice, "");
      continue;
    }
    EXPECT_EQ(report, std::string("the project entry VEXO_CTRLDOC is damaged: ") + c.english +
                          " cannot be read whole; the run goes on with what could be read and the defaults of what "
                          "could not (" + std::to_string(frame.table.Rows().size()) + " windows in its window "
                          "table, " + std::to_string(doc.m_arrStartupIds.size()) + " start-up windows, " +
                          std::to_string(doc.m_arrMenus.size()) +
                          " menus); what follows the damage may be missing or wrong: download the project again");
    EXPECT_EQ(notice, std::string("工程数据VEXO_CTRLDOC已损坏，其") + c.chinese +
                          "无法完整读出；运行以读出的部分继续，其后的内容可能缺失或有误，请重新下载工程");
  }
}

TEST(CtrlDocTest, DeeplyNestedMenusStopReading) {
  Bytes b = Settings(Values(0, 333, 600, 1000, 888));
  b.i32(1);
  // Each round writes an item only up to its sub-item count of 1, so the next round lies inside
  // it: 40 levels deep, not 40 items side by side.
  for (int i = 0; i < 40; ++i) b.i32(2).i32(0).i32(0).str("").i32(0).str("").str("").i32(0).i32(0).i32(1);
  for (int i = 0; i < 60; ++i) b.i32(0);
  CByteStream s;
  C0DocCtrl doc;
  doc.LoadFromStream(ReadingStream(s, b));
  EXPECT_FALSE(doc.WasStreamIntact());
}

TEST(CtrlDocWindowTableTest, LaterCountsDifferingFromTheFirst) {
  Bytes b;
  b.i32(2).str("E0").str("E1");
  b.i32(3).str("N0").str("N1").str("N2");
  b.i32(1).i32(42);
  b.i32(0x55);  // what follows the table is not consumed by it
  CByteStream s;
  CWindowTable table;
  // Differing counts make the result false, yet the rows are filled. The entry names decide that
  // there are two: the name "N2" is dropped, and the second row, for which no id is stored, gets
  // 0.
  EXPECT_FALSE(table.ReadWindowTable(ReadingStream(s, b)));
  ASSERT_EQ(table.Rows().size(), 2u);
  EXPECT_TRUE(table.Rows()[1].strWindowName == "N1");
  EXPECT_EQ(table.Rows()[0].nWindowId, 42);
  EXPECT_EQ(table.Rows()[1].nWindowId, 0);
  std::int32_t tail = 0;
  // Reading 0x55 next shows that the surplus name was consumed as well, which leaves the stream
  // just behind the table.
  ASSERT_TRUE(s.ReadInt32(tail));
  EXPECT_EQ(tail, 0x55);
}

TEST(CtrlDocWindowTableTest, TableIsReplacedAsAWhole) {
  CWindowTable table;
  Bytes first;
  first.i32(2).str("E0").str("E1").i32(2).str("A").str("B").i32(2).i32(1).i32(2);
  CByteStream s1;
  ASSERT_TRUE(table.ReadWindowTable(ReadingStream(s1, first)));
  // The second table has id 1 again, so a state of 0 surviving the reload would show below.
  table.SetWindowTableFlag(1, 0);
  Bytes second;
  second.i32(1).str("X").i32(1).str("Y").i32(1).i32(1);
  CByteStream s2;
  ASSERT_TRUE(table.ReadWindowTable(ReadingStream(s2, second)));
  ASSERT_EQ(table.Rows().size(), 1u);
  std::int32_t state = -9;
  ASSERT_TRUE(table.GetWindowTableFlag(1, state));
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(table.GetWindowEntryName(1) == "X");
  // Id 2 was only in the first table; a reload that merged the rows would still find it.
  EXPECT_FALSE(table.HasUserWindow(2));
}
