// Whole document archives spelt out byte by byte as a configuration editor
// stores them: every collection (the menu arrays, the window name and id
// arrays, the property list of variants) begins with its collection count,
// a word, or the word FF FF and a 32-bit count from 0xFFFF on; menus are held
// by value, each item's fields in place with no tag; a window's objects are
// only filed, so a control with a visibility condition stays hidden until
// its first refresh.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/DrawEdit.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "shell/CtrlDoc.h"
#include "shell/ShellClasses.h"
#include "shell/UserDoc.h"
#include "support/CodeWords.h"
#include "support/DrawArchiveBytes.h"
#include "UserWindowTestSupport.h"

namespace {

using namespace archive_bytes;

class DocArchiveLayoutTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(RegisterRuntimeClasses()); }
};

// A collection count below 0xFFFF: one word.
Bytes N(std::uint16_t n) { return Word(n); }

// A menu item's archive fields in place: the value, sub-item, text and flag
// arrays, then the command id, text, A, hot key, B, two dropped texts and
// the script.
Bytes MenuItem(const Bytes& values, const Bytes& items, const Bytes& texts, const Bytes& flags, std::uint32_t commandId,
               const std::string& text, std::uint32_t a, std::uint32_t hotKey, std::uint32_t b, const Bytes& script) {
  return Cat({values, items, texts, flags, Long(commandId), ShortText(text), Long(a), Long(hotKey), Long(b),
              ShortText("d1"), ShortText("d2"), script});
}

// A leaf of kind `kind` with no actions and no script.
Bytes Leaf(const std::string& text, std::uint16_t kind) {
  return MenuItem(N(0), N(0), N(0), N(0), 1234, text, kind, 0, 0, N(0));
}

void Load(C0DocCtrl& doc, const Bytes& bytes) {
  CArchive ar(bytes.data(), bytes.size());
  doc.Serialize(ar);
  EXPECT_EQ(0u, ar.GetBytesLeft());
}

// The cause of the archive's refusal of the bytes; none when they load.
int RefusalOf(C0DocCtrl& doc, const Bytes& bytes) {
  CArchive ar(bytes.data(), bytes.size());
  try {
    doc.Serialize(ar);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return CArchiveException::none;
}

// The control document: a menu bar "Bar" holding the command "Open" and the
// sub-menu "Tools" (a command "Trend" and a separator), a second top-level
// item "Exit", the window arrays and a property list of 25 elements.
TEST_F(DocArchiveLayoutTest, WholeControlDocumentWithMenusSubMenusAndTwentyFiveProperties) {
  const Bytes open = MenuItem(Cat({N(2), Long(4), Long(7)}),         // values: strategy 4, window 7
                              N(0),                                  // no sub-items
                              N(0),                                  // no texts
                              Cat({N(2), Long(1), Long(1)}),         // flags
                              900, "Open",
                              0x00080002u,                           // kind 2, rights 0x0008
                              0x00020041u,                           // Ctrl+A
                              0x00100000u,                           // rights 0x0010 << 16
                              Cat({N(4), Bytes{0x36, 0x00, 0x00, 0xFF}}));
  const Bytes tools = MenuItem(N(0), Cat({N(2), Leaf("Trend", 3), Leaf("", 0)}), N(0), N(0), 901, "Tools", 2, 0, 0,
                               N(0));
  const Bytes bar = MenuItem(N(0), Cat({N(2), open, tools}), N(0), N(0), 902, "Bar", 1, 0, 0, N(0));
  const Bytes exit =
      MenuItem(N(0), N(0), Cat({N(7), ShortText(""), ShortText(""), ShortText(""), ShortText(""), ShortText(""),
                                ShortText(""), ShortText("quit")}),
               Cat({N(7), Long(0), Long(0), Long(0), Long(0), Long(0), Long(0), Long(1)}), 903, "Exit", 2, 0, 0, N(0));

  std::vector<Bytes> props;
  props.push_back(VariantLong(9));  // 0 flags
  for (const char* t : {"Main", "t2", "Plant", "12x", "t5"}) props.push_back(VariantText(t));  // 1 to 5
  props.push_back(VariantLong(0));  // 6 menu mode
  props.push_back(VariantLong(0));  // 7: 0 gives an option word of 1
  const std::uint32_t rest[] = {5, 2, 51, 250, 700, 1200, 900, 61, 62, 63, 3, 71, 72, 73, 74, 75, 76};
  for (std::uint32_t v : rest) props.push_back(VariantLong(v));  // 8 to 24
  ASSERT_EQ(25u, props.size());
  Bytes list = Bytes{0x19, 0x00};  // 25 elements
  for (const Bytes& p : props) list = Cat({list, p});

  const Bytes bytes = Cat({DocumentHead(), N(2), bar, exit,
                           N(1), ShortText("Start"),              // start-up names
                           N(1), Long(3),                         // start-up ids
                           N(2), ShortText("A"), ShortText("B"),  // preloaded names
                           N(2), Long(4), Long(5),                // preloaded ids
                           list});
  C0DocCtrl doc;
  Load(doc, bytes);

  EXPECT_EQ(9, doc.m_info.nFlags);
  EXPECT_EQ(CString("Main"), doc.m_info.strWindowName);
  EXPECT_EQ(CString("Plant"), doc.m_info.strProjectName);
  EXPECT_EQ(12, doc.m_nExitRights);
  EXPECT_EQ(0, doc.m_nMenuMode);
  EXPECT_EQ(1, doc.m_nOptionWord);
  EXPECT_EQ(5, doc.m_nCoverTime);
  EXPECT_EQ(2, doc.m_nCoverWindow);
  EXPECT_EQ(51, doc.m_nValue6);
  EXPECT_EQ(250, doc.m_nRefreshPeriod);
  EXPECT_EQ(700, doc.m_nBlinkPeriod1);
  EXPECT_EQ(1200, doc.m_nBlinkPeriod3);
  EXPECT_EQ(900, doc.m_nBlinkPeriod2);
  EXPECT_EQ(63, doc.m_nValue13);
  EXPECT_EQ(3, doc.m_nSecurityMode);
  const std::int32_t values15To20[] = {71, 72, 73, 74, 75, 76};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values15To20[i], doc.m_nValues15To20[i]) << "value " << 15 + i;
  ASSERT_EQ(1, doc.m_arrStartupNames.GetSize());
  EXPECT_EQ(CString("Start"), doc.m_arrStartupNames[0]);
  EXPECT_EQ(std::vector<std::int32_t>{3}, doc.m_arrStartupIds);
  ASSERT_EQ(2, doc.m_arrPreloadNames.GetSize());
  EXPECT_EQ(CString("B"), doc.m_arrPreloadNames[1]);
  EXPECT_EQ((std::vector<std::int32_t>{4, 5}), doc.m_arrPreloadIds);

  // Numbered in reading order, a parent before its sub-items.
  ASSERT_EQ(2u, doc.m_arrMenus.size());
  const CMenuObj& b = doc.m_arrMenus[0];
  EXPECT_EQ(CString("Bar"), b.m_strText);
  EXPECT_EQ(1, b.m_nKind);
  EXPECT_EQ(0, b.m_nCommandId);
  ASSERT_EQ(2u, b.m_arrItems.size());
  const CMenuObj& o = b.m_arrItems[0];
  EXPECT_EQ(CString("Open"), o.m_strText);
  EXPECT_EQ(1, o.m_nCommandId);
  EXPECT_EQ(2, o.m_nKind);
  EXPECT_EQ(0x00100008u, o.m_dwRights);
  EXPECT_EQ(0x00020041, o.m_nHotKey);
  EXPECT_EQ((std::vector<std::int32_t>{4, 7}), o.m_arrActionValue);
  EXPECT_EQ((std::vector<std::int32_t>{1, 1}), o.m_arrActionFlag);
  EXPECT_EQ((std::vector<BYTE>{0x36, 0x00, 0x00, 0xFF}), o.m_script.vec());
  const CMenuObj& t = b.m_arrItems[1];
  EXPECT_EQ(CString("Tools"), t.m_strText);
  EXPECT_EQ(2, t.m_nCommandId);
  ASSERT_EQ(2u, t.m_arrItems.size());
  EXPECT_EQ(CString("Trend"), t.m_arrItems[0].m_strText);
  EXPECT_EQ(3, t.m_arrItems[0].m_nKind);
  EXPECT_EQ(3, t.m_arrItems[0].m_nCommandId);
  EXPECT_EQ(0, t.m_arrItems[1].m_nKind);
  EXPECT_EQ(4, t.m_arrItems[1].m_nCommandId);
  const CMenuObj& e = doc.m_arrMenus[1];
  EXPECT_EQ(CString("Exit"), e.m_strText);
  EXPECT_EQ(5, e.m_nCommandId);
  ASSERT_EQ(7, e.m_arrActionText.GetSize());
  EXPECT_EQ(CString("quit"), e.m_arrActionText[6]);
  EXPECT_EQ(1, e.m_arrActionFlag[6]);

  // The counter starts again for the next reading.
  C0DocCtrl again;
  Load(again, bytes);
  EXPECT_EQ(5, again.m_arrMenus[1].m_nCommandId);
}

// The issue's own bytes: after the empty menus and window arrays, 25
// elements with element 0 VT_I4 0.
TEST_F(DocArchiveLayoutTest, EmptyArraysThenTheCountOfTwentyFiveElements) {
  Bytes bytes = Cat({DocumentHead(), Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Bytes{0x19, 0x00, 0x03, 0x00, 0, 0, 0, 0}});
  for (std::uint32_t i = 1; i < 25; ++i) bytes = Cat({bytes, VariantLong(i == 11 ? 40 : i == 18 ? 2 : 0)});
  C0DocCtrl doc;
  Load(doc, bytes);
  EXPECT_EQ(40, doc.m_nRefreshPeriod);
  EXPECT_EQ(2, doc.m_nSecurityMode);
  EXPECT_EQ(0, doc.m_nValues15To20[0]);  // the list reaches values 15 to 20
  EXPECT_TRUE(doc.m_arrMenus.empty());
}

// The class record of CMenuObj (schema 1) is still taken where an item is
// read as an object by its tag.
TEST_F(DocArchiveLayoutTest, MenuItemReadByTagKeepsItsClassRecordOfSchemaOne) {
  const Bytes bytes = Cat({NewClass("CMenuObj", 1), Leaf("Item", 2)});
  CArchive ar(bytes.data(), bytes.size());
  std::unique_ptr<CMenuObj> item = ReadObjectAs<CMenuObj>(ar, &CMenuObj::kClass);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(CString("Item"), item->m_strText);
  EXPECT_EQ(2, item->m_nKind);
  EXPECT_EQ(0u, ar.GetBytesLeft());
}

// A count of 0xFFFF or more is the word FF FF and a 32-bit count: read as
// such, and refused when the bytes left cannot hold that many elements.
TEST_F(DocArchiveLayoutTest, BigCollectionCountsInTheMenusAndThePropertyList) {
  const Bytes bigCount = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};  // 0xFFFF
  const Bytes hugeCount = {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00};  // 0x10000
  const Bytes windowArrays = Bytes(8, 0);

  // 0xFFFF menus, each a separator.
  Bytes menus = bigCount;
  const Bytes separator = Leaf("", 0);
  menus.reserve(menus.size() + 0xFFFF * separator.size());
  for (int i = 0; i < 0xFFFF; ++i) menus.insert(menus.end(), separator.begin(), separator.end());
  {
    C0DocCtrl doc;
    Load(doc, Cat({DocumentHead(), menus, windowArrays, N(0)}));
    ASSERT_EQ(0xFFFFu, doc.m_arrMenus.size());
    EXPECT_EQ(0xFFFE, doc.m_arrMenus.back().m_nCommandId);
  }
  // 0xFFFF property elements, element 11 the refresh period.
  Bytes props = bigCount;
  for (int i = 0; i < 0xFFFF; ++i) {
    const Bytes element = VariantLong(i == 11 ? 77 : 0);
    props.insert(props.end(), element.begin(), element.end());
  }
  {
    C0DocCtrl doc;
    Load(doc, Cat({DocumentHead(), N(0), windowArrays, props}));
    EXPECT_EQ(77, doc.m_nRefreshPeriod);
  }
  // 0x10000 elements announced, a few bytes there: refused before anything
  // is made of the count.
  const Bytes tooFew[] = {
      Cat({DocumentHead(), hugeCount, separator, separator, windowArrays, N(0)}),
      Cat({DocumentHead(), N(0), windowArrays, hugeCount, VariantLong(1), VariantLong(2)}),
  };
  for (const Bytes& bytes : tooFew) {
    C0DocCtrl doc;
    EXPECT_EQ(CArchiveException::endOfFile, RefusalOf(doc, bytes));
    EXPECT_TRUE(doc.m_arrMenus.empty());
    EXPECT_EQ(333, doc.m_nRefreshPeriod);
  }
}

// A sub-item array nested deeper than the archive's nesting bound is
// refused, not followed until the stack runs out.
TEST_F(DocArchiveLayoutTest, MenusNestedPastTheBoundAreRefused) {
  Bytes item = Leaf("", 0);
  for (int depth = 0; depth < CArchive::kMaxObjectDepth + 2; ++depth)
    item = MenuItem(N(0), Cat({N(1), item}), N(0), N(0), 0, "", 2, 0, 0, N(0));
  C0DocCtrl doc;
  EXPECT_EQ(CArchiveException::badIndex, RefusalOf(doc, Cat({DocumentHead(), N(1), item, Bytes(8, 0), N(0)})));
}

// A user window: one rectangle and the property list of 21 elements.
TEST_F(DocArchiveLayoutTest, UserWindowWithItsTwentyOneProperties) {
  DrawBaseFields rect;
  rect.left = 10;
  rect.top = 20;
  rect.right = 110;
  rect.bottom = 70;
  std::vector<Bytes> props = {VariantLong(12), VariantText("Boiler"), VariantText("desc"), VariantText("Boiler room")};
  for (std::uint32_t v : {5u, 6u, 800u, 600u, 0u, 1u, 2u, 3u, 4u, 0x01u, 9u, 0x00FF8000u, 1u, 0u, 2u, 640u, 480u})
    props.push_back(VariantLong(v));
  ASSERT_EQ(21u, props.size());
  Bytes list = Bytes{0x15, 0x00};  // 21 elements
  for (const Bytes& p : props) list = Cat({list, p});
  const Bytes bytes = Cat({DocumentHead(), N(1), NewClass("CDrawRect"), rect.Build(), list});
  CArchive ar(bytes.data(), bytes.size());
  C0DocUser doc;
  doc.Serialize(ar);
  EXPECT_EQ(0u, ar.GetBytesLeft());
  const CWndSettings& s = doc.m_settings;
  EXPECT_EQ(12, s.nWindowId);
  EXPECT_EQ(CString("Boiler"), s.strName);
  EXPECT_EQ(CString("desc"), s.strDescription);
  EXPECT_EQ(CString("Boiler room"), s.strCaption);
  EXPECT_EQ(5, s.nLeft);
  EXPECT_EQ(6, s.nTop);
  EXPECT_EQ(800, s.nWidth);
  EXPECT_EQ(600, s.nHeight);
  const std::int32_t settings5to11[] = {0, 1, 2, 3, 4, 1, 9};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(settings5to11[i], s.arrSettings5to11[i]) << "setting " << 5 + i;
  EXPECT_EQ(0x00FF8000u, s.crBackground);
  const std::int32_t settings12to16[] = {1, 0, 2, 640, 480};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(settings12to16[i], s.arrSettings12to16[i]) << "setting " << 12 + i;
  ASSERT_EQ(1u, doc.m_arrDraw.size());
  EXPECT_EQ(CRect(10, 20, 110, 70), doc.m_arrDraw[0]->m_rcPos);
}

// An edit box with a visibility condition, loaded from a window archive:
// filed but hidden, until its first refresh evaluates the condition.
TEST_F(DocArchiveLayoutTest, EditBoxWithAConditionStaysHiddenUntilItsFirstRefresh) {
  uw_test::RunEnvironment env;
  const CByteArray condition = FloatExpr(Code().PushF(1.0f));
  DrawBaseFields base;
  base.left = 20;
  base.top = 80;
  base.right = 140;
  base.bottom = 100;
  // The condition block, then items 1 to 14 and the 60-byte font.
  const Bytes edit = Cat({N(static_cast<std::uint16_t>(condition.GetSize())), condition.vec(), Long(0), Long(0xFFFFFF),
                          Long(1), Long(1), Long(0), Long(0xFFFFFFFFu), Long(2), ShortText(""), Float(100.0f),
                          Float(0.0f), Long(0), Long(0), ShortText(""), Long(0), Bytes(60, 0)});
  Bytes list = Bytes{0x15, 0x00};
  for (int i = 0; i < 21; ++i) list = Cat({list, VariantLong(i == 6 ? 400 : 0)});
  const Bytes bytes = Cat({DocumentHead(), N(2), NewClass("CDrawRect"), DrawBaseFields{}.Build(), NewClass("CDrawEdit"),
                           base.Build(), edit, list});
  CArchive ar(bytes.data(), bytes.size());
  C0DocUser doc;
  doc.SetRunContext(env.Context());
  doc.Serialize(ar);
  EXPECT_EQ(0u, ar.GetBytesLeft());
  ASSERT_EQ(2u, doc.m_arrDraw.size());
  EXPECT_EQ(1, doc.m_arrDraw[0]->m_bVisible);  // a shape without a condition shows
  auto* box = dynamic_cast<CDrawEdit*>(doc.m_arrDraw[1].get());
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(1, box->m_nCtrlFlag);
  EXPECT_EQ(0, box->m_bVisible);
  CRect rc;
  box->GetRect(&rc);
  EXPECT_TRUE(rc.IsRectEmpty());
  // Filed all the same: the refresh pass reaches it.
  ASSERT_EQ(1u, doc.m_arrRefresh.size());
  EXPECT_EQ(box, doc.m_arrRefresh[0]);
  EXPECT_EQ(1, box->m_bDynamic);

  EXPECT_EQ(1, box->Update(nullptr, 0));  // the first refresh shows it
  EXPECT_EQ(1, box->m_bVisible);
  box->GetRect(&rc);
  EXPECT_EQ(CRect(20, 80, 140, 100), rc);
}

}  // namespace
