// The combo box: its stream tail, methods 0 to 10 on a real argument stack,
// the synchronisation and refresh with both data objects, the hit geometry
// with the fixed test font, the selection modes and an open list in pixels.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "ControlRecords.h"
#include "ControlFuzz.h"
#include "common/MainWindowMessages.h"
#include "controls/DrawComboBox.h"
#include "graphics/RunContext.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "graphics/ObjRecords.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "ui/Window.h"

using namespace ctltest;

namespace {

class ComboTest : public ControlRunTest {
protected:
  std::unique_ptr<CDrawComboBox> Load(const ComboRecord& r, CRect rc = CRect(0, 0, 100, 90)) {
    return LoadAs<CDrawComboBox>(r.Record(rc), &doc);
  }
  std::vector<std::string> Items(const CDrawComboBox& c) {
    std::vector<std::string> out;
    for (const auto& t : c.m_arrItems) out.push_back(t.str());
    return out;
  }
  OneViewDocument doc{&engine, &centre};
  FakeHost host{&run->context, &doc.run};
  FakePopupInput popup{&run->context, &doc.run};
  FakeMainWindow main;
};

TEST_F(ComboTest, LoadsTheTailAndCountsDataObjectZeroAsBound) {
  ComboRecord r;
  r.dataId = 0;
  r.dataType = 1;
  r.indexId = g;
  r.selMode = 4;
  r.back = 0x010203;
  r.text = 0x040506;
  auto c = Load(r);
  ASSERT_TRUE(c);
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Items(*c));
  EXPECT_EQ("n3", c->m_strName3.str());
  EXPECT_EQ(1, c->m_bBound);
  EXPECT_EQ(g, c->m_nIndexId);
  EXPECT_EQ(4, c->m_nSelMode);
  EXPECT_EQ(0x010203u, c->m_crBack);
  EXPECT_EQ(0x040506u, c->m_crText);
  EXPECT_EQ(LIST_REFRESH | LIST_MOUSE, c->m_nListFlags);
  EXPECT_EQ(4, c->GetSpecialKind());
  EXPECT_EQ(1, c->m_bDynamic);
  ComboRecord none;
  auto d = Load(none);
  ASSERT_TRUE(d);
  EXPECT_EQ(0, d->m_bBound);
}

TEST_F(ComboTest, TheDefaultsBeforeLoading) {
  CDrawComboBox c;
  EXPECT_EQ(16, c.m_lfFont.lfHeight);
  EXPECT_STREQ("Arial", c.m_lfFont.lfFaceName);
  EXPECT_EQ(25, c.m_nItemHeight);
  EXPECT_EQ(-1, c.m_nDataId);
  EXPECT_EQ(-1, c.m_nIndexId);
}

TEST_F(ComboTest, AnItemCountBeyondTheBytesIsRefused) {
  CTestBytes b;
  b.I32(0x7FFFFFF).Str("A");
  graphrec::Base base;
  Loaded l = LoadControl(graphrec::Object(DRAW_CODE_COMBOBOX, base, b));
  EXPECT_EQ(nullptr, l.obj);
  EXPECT_NE("", l.fault);
}

// One argument cell as pushed by a script: an integer or a text.
struct Arg {
  std::optional<std::int32_t> number;
  std::string text;
};
Arg N(std::int32_t v) { return Arg{v, ""}; }
Arg T(const std::string& t) { return Arg{std::nullopt, t}; }

TEST_F(ComboTest, MethodsAsATable) {
  const std::int32_t ids[] = {i, f, s};  // placeholders 1000, 1001, 1002 in the rows
  const struct {
    const char* name;
    std::int32_t method;
    std::vector<Arg> pushed;  // in push order: the last is taken first
    std::vector<std::string> itemsAfter;
    std::optional<std::int32_t> result;  // none: nothing pushed
    bool handled;
    std::int32_t intAfter;
    float floatAfter;
    std::string textAfter;
  } rows[] = {
      {"0 clears", 0, {}, {}, std::nullopt, true, 0, 0, ""},
      {"2 integer", 2, {N(1000)}, {"A", "12.7", "-3"}, 0, true, 12, 0, ""},
      {"2 float", 2, {N(1001)}, {"A", "12.7", "-3"}, 0, true, 0, 12.7f, ""},
      {"2 string: nothing", 2, {N(1002)}, {"A", "12.7", "-3"}, 0, true, 0, 0, ""},
      {"2 unknown id", 2, {N(999)}, {"A", "12.7", "-3"}, -1, true, 0, 0, ""},
      {"3 appends", 3, {T("D")}, {"A", "12.7", "-3", "D"}, 0, true, 0, 0, ""},
      {"4 string", 4, {N(0), N(1002)}, {"A", "12.7", "-3"}, 0, true, 0, 0, "A"},
      {"4 integer object writes nothing", 4, {N(0), N(1000)}, {"A", "12.7", "-3"}, 0, true, 0, 0, ""},
      {"4 bad index", 4, {N(3), N(1002)}, {"A", "12.7", "-3"}, std::nullopt, false, 0, 0, ""},
      {"4 unknown id", 4, {N(0), N(-5)}, {"A", "12.7", "-3"}, -1, true, 0, 0, ""},
      {"5 float", 5, {N(1), N(1001)}, {"A", "12.7", "-3"}, 0, true, 0, 12.7f, ""},
      {"5 integer", 5, {N(1), N(1000)}, {"A", "12.7", "-3"}, 0, true, 12, 0, ""},
      {"5 negative item", 5, {N(2), N(1000)}, {"A", "12.7", "-3"}, std::nullopt, false, 0, 0, ""},
      {"5 no such item", 5, {N(7), N(1000)}, {"A", "12.7", "-3"}, std::nullopt, false, 0, 0, ""},
      {"5 unknown id", 5, {N(1), N(12345)}, {"A", "12.7", "-3"}, -1, true, 0, 0, ""},
      {"6 counts", 6, {}, {"A", "12.7", "-3"}, 3, true, 0, 0, ""},
      {"7 selects", 7, {N(1)}, {"A", "12.7", "-3"}, 0, true, 0, 0, ""},
      {"7 refuses", 7, {N(3)}, {"A", "12.7", "-3"}, -1, false, 0, 0, ""},
      {"8 removes", 8, {N(0)}, {"12.7", "-3"}, 1, true, 0, 0, ""},
      {"8 refuses", 8, {N(-1)}, {"A", "12.7", "-3"}, 0, true, 0, 0, ""},
      {"9 replaces", 9, {N(2), T("Z")}, {"A", "12.7", "Z"}, 1, true, 0, 0, ""},
      {"9 refuses", 9, {N(3), T("Z")}, {"A", "12.7", "-3"}, 0, true, 0, 0, ""},
      {"10 inserts", 10, {N(1), T("Z")}, {"A", "Z", "12.7", "-3"}, 1, true, 0, 0, ""},
      {"10 fills past the end", 10, {N(5), T("Z")}, {"A", "12.7", "-3", "", "", "Z"}, 1, true, 0, 0, ""},
      {"10 refuses a negative index", 10, {N(-1), T("Z")}, {"A", "12.7", "-3"}, 0, true, 0, 0, ""},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(0u, centre.SetIntValue(i, 0));
    ASSERT_EQ(0u, centre.SetFloatValue(f, 0.0f));
    ASSERT_EQ(0u, centre.SetStringValue(s, ""));
    ComboRecord r;
    r.items = {"A", "12.7", "-3"};
    auto c = Load(r);
    ASSERT_TRUE(c);
    c->m_strCur = "12.7";
    CScriptStackStorage<64, 4> storage;
    CScriptStack& stack = storage.Stack();
    CScriptTemps temps;
    std::vector<CString> texts;
    texts.reserve(row.pushed.size());
    for (const Arg& a : row.pushed) {
      if (a.number) {
        const std::int32_t v = *a.number;
        stack.PushInt(v >= 1000 && v <= 1002 ? ids[v - 1000] : v);
      } else {
        texts.emplace_back(a.text);
        stack.PushString(&texts.back());
      }
    }
    CObjMethodRecord rec;
    rec.nMethod = row.method;
    rec.pStack = &stack;
    rec.pTemps = &temps;
    EXPECT_TRUE(c->CallMethod(&rec)) << row.name;
    EXPECT_EQ(row.handled ? 1 : 0, rec.bHandled) << row.name;
    EXPECT_EQ(row.itemsAfter, Items(*c)) << row.name;
    if (row.result) {
      ASSERT_NE(nullptr, stack.TopCell()) << row.name;
      EXPECT_EQ(*row.result, stack.PopInt()) << row.name;
    }
    EXPECT_EQ(nullptr, stack.TopCell()) << row.name << ": the arguments are taken, one result at most";
    EXPECT_EQ(row.intAfter, Int(i)) << row.name;
    EXPECT_EQ(row.floatAfter, Float(f)) << row.name;
    EXPECT_EQ(row.textAfter, Text(s)) << row.name;
    if (row.method == 7 && row.handled) {
      EXPECT_EQ(1, c->m_nCurIndex);
      EXPECT_EQ("12.7", c->m_strCur.str());
    }
  }
}

TEST_F(ComboTest, MethodOneGivesATemporaryCopyOfTheText) {
  ComboRecord r;
  auto c = Load(r);
  ASSERT_TRUE(c);
  c->m_strCur = "current";
  CScriptStackStorage<16, 2> storage;
  CScriptTemps temps;
  CObjMethodRecord rec;
  rec.nMethod = 1;
  rec.pStack = &storage.Stack();
  rec.pTemps = &temps;
  c->CallMethod(&rec);
  CString* text = storage.Stack().PopString();
  ASSERT_NE(nullptr, text);
  EXPECT_EQ("current", text->str());
  EXPECT_TRUE(temps.Contains(text));
}

TEST_F(ComboTest, SynchronisationAndRefreshAsATable) {
  const struct {
    const char* name;
    std::int32_t selMode;
    bool indexObject;
    float indexBefore;    // index object before the first update
    const char* setText;  // then the string object is set to this (null: not)
    float setIndex;       // then the index object (NaN: not)
    const char* shown;
    float indexAfter;
    const char* textAfter;
    std::int32_t answer;
  } rows[] = {
      {"the index object picks the first item", 0, true, 1, nullptr, NAN, "B", 1, "B", 0},
      {"an index naming no item empties the box", 0, true, 7, nullptr, NAN, "", -1, "", 0},
      {"a script sets the index", 0, true, -1, nullptr, 2, "C", 2, "C", 1},
      {"an index past the items is written back", 0, true, 0, nullptr, 7, "A", 0, "A", 0},
      {"a listed text selects its item", 0, true, -1, "B", NAN, "B", 1, "B", 1},
      {"free entry shows an unlisted text", 1, true, 0, "Q", NAN, "Q", -1, "Q", 1},
      {"plain selection keeps the old text", 0, true, 0, "Q", NAN, "A", 0, "A", 1},
      {"without an index object the text is written", 0, false, 0, nullptr, NAN, "", 0, "", 0},
  };
  for (const auto& row : rows) {
    ComboRecord r;
    r.dataId = s;
    r.indexId = row.indexObject ? g : -1;
    r.selMode = row.selMode;
    ASSERT_EQ(0u, centre.SetStringValue(s, "untouched"));
    ASSERT_EQ(0u, centre.SetFloatValue(g, row.indexBefore));
    auto c = Load(r);
    ASSERT_TRUE(c);
    EXPECT_EQ(0, c->Update(FakeView(), 0)) << row.name;  // lays out and pushes
    std::int32_t answer = 0;
    if (row.setText) {
      ASSERT_EQ(0u, centre.SetStringValue(s, row.setText));
    }
    if (!std::isnan(row.setIndex)) {
      ASSERT_EQ(0u, centre.SetFloatValue(g, row.setIndex));
    }
    if (row.setText || !std::isnan(row.setIndex)) answer = c->Update(FakeView(), 0);
    EXPECT_EQ(row.shown, c->m_strCur.str()) << row.name;
    if (row.indexObject) {
      EXPECT_EQ(row.indexAfter, Float(g)) << row.name;
    }
    EXPECT_EQ(row.textAfter, Text(s)) << row.name;
    EXPECT_EQ(row.answer, answer) << row.name;
    EXPECT_EQ(0, c->Update(FakeView(), 0)) << row.name << ": settled";
  }
}

TEST_F(ComboTest, IntegerAndFloatObjectsAndAnUnboundBox) {
  ComboRecord r;
  r.items = {"0", "5", "2.5"};
  r.dataType = 1;
  r.dataId = i;
  auto c = Load(r);
  ASSERT_TRUE(c);
  c->Update(FakeView(), 0);
  ASSERT_EQ(0u, centre.SetIntValue(i, 5));
  EXPECT_EQ(1, c->Update(FakeView(), 0));
  EXPECT_EQ("5", c->m_strCur.str());
  EXPECT_EQ(1, c->m_nCurIndex);

  ComboRecord fr = r;
  fr.dataType = 2;
  fr.dataId = f;
  auto d = Load(fr);
  ASSERT_TRUE(d);
  d->Update(FakeView(), 0);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 2.5f));
  EXPECT_EQ(1, d->Update(FakeView(), 0));
  EXPECT_EQ(2, d->m_nCurIndex);

  // An unbound box (no data object, id -2) takes its value as 0.
  ComboRecord ur = r;
  ur.dataId = -2;
  auto u = Load(ur);
  ASSERT_TRUE(u);
  EXPECT_EQ(0, u->m_bBound);
  u->Update(FakeView(), 0);
  EXPECT_EQ(1, u->Update(FakeView(), 0));
  EXPECT_EQ("0", u->m_strCur.str());
  EXPECT_EQ(0, u->m_nCurIndex);
}

TEST_F(ComboTest, RefreshesWithoutAHostButNotWithoutAView) {
  ComboRecord r;
  r.dataId = s;
  auto c = Load(r);
  ASSERT_TRUE(c);
  c->Update(FakeView(), 0);
  ASSERT_EQ(0u, centre.SetStringValue(s, "B"));
  EXPECT_EQ(0, c->Update(nullptr, 0));
  EXPECT_EQ("", c->m_strCur.str());
  run->context.faces.Remove<IControlHost>();
  EXPECT_EQ(1, c->Update(FakeView(), 0));
  EXPECT_TRUE(run->context.faces.Set<IControlHost>(&host));
  EXPECT_EQ("B", c->m_strCur.str());
}

class ComboGeometryTest : public ComboTest {
protected:
  FixedTestFont font;
  CSurface surface{200, 260, 0x00FF00FF};
  CDC dc{&surface};
  // Moves the mouse and sends a reason.
  std::int32_t At(CDrawComboBox& c, std::int32_t x, std::int32_t y, std::int32_t reason) {
    host.mouse = POINT{x, y};
    return c.Update(FakeView(), reason);
  }
};

TEST_F(ComboGeometryTest, LayoutFromTheFixedFont) {
  ComboRecord r;
  auto c = Load(r, CRect(10, 20, 110, 110));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  EXPECT_EQ(15, c->m_nItemHeight);  // 1.5 x 10
  EXPECT_TRUE(RectIs(c->m_rcHeader, CRect(10, 20, 110, 35)));
  EXPECT_TRUE(RectIs(c->m_rcButton, CRect(94, 21, 109, 34)));  // narrowed to 1.5 x 10 on drawing
  EXPECT_TRUE(RectIs(c->m_rcText, CRect(11, 21, 96, 34)));
  EXPECT_EQ(3, c->m_nRows);  // (90 - 15) / 15 = 5, three items
  EXPECT_TRUE(RectIs(c->RowRect(2), CRect(10, 65, 110, 80)));
  CRect rc;
  c->GetRect(&rc);
  EXPECT_TRUE(RectIs(rc, c->m_rcHeader));
}

TEST_F(ComboGeometryTest, CursorsAndTheRectangleWhileHidden) {
  ComboRecord r;
  auto c = Load(r, CRect(10, 20, 110, 110));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  EXPECT_EQ(LoadCursor(IDC_DRAWOBJ_HAND), c->GetCursor(20, 25));
  EXPECT_EQ(LoadCursor(IDC_ARROW), c->GetCursor(20, 60));
  EXPECT_NE(LoadCursor(IDC_ARROW), LoadCursor(IDC_DRAWOBJ_HAND));
  c->SetVisible(0);
  CRect rc;
  c->GetRect(&rc);
  EXPECT_TRUE(rc.IsRectEmpty());
}

TEST_F(ComboGeometryTest, OpensUpwardWithoutRoomBelow) {
  host.client = CRect(0, 0, 640, 200);
  ComboRecord r;
  auto c = Load(r, CRect(10, 190, 110, 300));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  EXPECT_EQ(0, c->m_bDown);
  EXPECT_EQ(3, c->m_nRows);
  EXPECT_TRUE(RectIs(c->RowRect(0), CRect(10, 175, 110, 190)));
  c->Update(FakeView(), 0);
  At(*c, 100, 195, kReasonClick);
  EXPECT_EQ(1, c->m_bOpen);
  CRect rc;
  c->GetRect(&rc);
  EXPECT_TRUE(RectIs(rc, CRect(10, 145, 110, 205)));
}

TEST_F(ComboGeometryTest, ClicksHoverAndChoosing) {
  ComboRecord r;
  r.dataId = s;
  r.indexId = g;
  auto c = Load(r, CRect(0, 0, 100, 90));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  EXPECT_EQ(1, At(*c, 50, 5, kReasonClick));  // the text area: plain selection does nothing but close
  EXPECT_EQ(0, c->m_bOpen);
  At(*c, 90, 5, kReasonClick);
  EXPECT_EQ(1, c->m_bOpen);
  EXPECT_EQ(2, c->m_nListMode);
  CRect rc;
  c->GetRect(&rc);
  EXPECT_TRUE(RectIs(rc, CRect(0, 0, 100, 90)));
  EXPECT_EQ(1, At(*c, 20, 35, 0));  // row 1
  EXPECT_EQ(1, c->m_nHover);
  EXPECT_EQ(3, c->m_nListMode);
  c->Draw(&dc, nullptr);
  EXPECT_EQ(0, At(*c, 20, 36, 0));  // the same row, already drawn
  At(*c, 20, 50, kReasonClick);      // row 2
  EXPECT_EQ(0, c->m_bOpen);
  EXPECT_EQ("C", c->m_strCur.str());
  EXPECT_EQ("C", Text(s));
  EXPECT_EQ(2.0f, Float(g));
  At(*c, 90, 5, kReasonClick);
  At(*c, 300, 300, kReasonClick);  // elsewhere closes
  EXPECT_EQ(0, c->m_bOpen);
}

TEST_F(ComboGeometryTest, ModeFourOpensTheWindowOfTheItemsName) {
  host.windows["B"] = 12;
  ComboRecord r;
  r.selMode = 4;
  auto c = Load(r, CRect(0, 0, 100, 90));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  At(*c, 90, 5, kReasonClick);
  At(*c, 20, 35, kReasonClick);  // B
  At(*c, 90, 5, kReasonClick);
  At(*c, 20, 20, kReasonClick);  // A: no such window
  const std::vector<FakeMainWindow::Seen> expected = {{WMU_OPEN_WINDOW, 12, false}};
  EXPECT_EQ(expected, main.Pump());
  EXPECT_EQ("A", c->m_strCur.str());
}

// The strategies of a run as a mode-3 box runs them: the names asked for.
class RecordingStrategies final : public IAutomationStrategies {
public:
  std::int32_t GetStrategyCount() override { return 0; }
  bool GetStrategyName(std::int32_t, CString&) override { return false; }
  std::int32_t RunStrategyByName(const CString& name) override {
    names.push_back(name.str());
    return 0;
  }
  std::vector<std::string> names;
};

TEST_F(ComboGeometryTest, ModeThreeRunsTheStrategyOfTheItemsNameThroughTheRun) {
  ComboRecord r;
  r.selMode = 3;
  auto c = Load(r, CRect(0, 0, 100, 90));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  // A run without strategies runs none.
  At(*c, 90, 5, kReasonClick);
  At(*c, 20, 20, kReasonClick);  // A
  EXPECT_EQ("A", c->m_strCur.str());
  RecordingStrategies strategies;
  run->context.pStrategies = &strategies;
  doc.run.pStrategies = &strategies;
  At(*c, 90, 5, kReasonClick);
  At(*c, 20, 35, kReasonClick);  // B
  run->context.pStrategies = nullptr;
  doc.run.pStrategies = nullptr;
  EXPECT_EQ(std::vector<std::string>{"B"}, strategies.names);
  EXPECT_EQ("B", c->m_strCur.str());
  EXPECT_TRUE(main.Pump().empty());  // no window opens
}

TEST_F(ComboGeometryTest, FreeEntryThroughThePopupFollowsTheText) {
  ComboRecord r;
  r.selMode = 1;
  r.dataId = s;
  r.indexId = g;
  auto c = Load(r, CRect(0, 0, 100, 90));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  popup.Text("B");
  At(*c, 30, 5, kReasonClick);
  EXPECT_EQ("B", Text(s));
  EXPECT_EQ(1.0f, Float(g));
  popup.Cancel();  // cancelled: written back all the same
  ASSERT_EQ(0u, centre.SetFloatValue(g, 9.0f));
  At(*c, 30, 5, kReasonClick);
  EXPECT_EQ(1.0f, Float(g));
  EXPECT_EQ(1, c->m_nListMode);
}

TEST_F(ComboGeometryTest, ScrollBarPagingArrowsAndThumbDrag) {
  ComboRecord r;
  r.items.clear();
  for (int k = 0; k < 150; ++k) r.items.push_back(std::to_string(k));
  auto c = Load(r, CRect(0, 0, 100, 165));  // room for 10 rows
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  At(*c, 90, 5, kReasonClick);
  c->Draw(&dc, nullptr);
  EXPECT_EQ(10, c->m_nRows);
  EXPECT_EQ(1, c->m_bScroll);
  EXPECT_TRUE(RectIs(c->m_rcTrack, CRect(85, 30, 100, 150)));
  EXPECT_EQ(10, c->m_rcThumb.Height());  // max(10, 120 / 141)
  At(*c, 90, 100, kReasonClick);         // below the thumb: a page of 9
  EXPECT_EQ(9, c->m_nFirst);
  EXPECT_EQ(1, c->m_bOpen);
  At(*c, 90, 155, kReasonClick);  // the down arrow
  EXPECT_EQ(10, c->m_nFirst);
  At(*c, 90, 20, kReasonClick);  // the up arrow
  EXPECT_EQ(9, c->m_nFirst);
  EXPECT_EQ(0, At(*c, 90, 20, 0));  // hovering an arrow does nothing
  // Thumb at 30 + 9 * 120 / 140 = 37: drag it down 12 pixels.
  EXPECT_EQ(37, c->m_rcThumb.top);
  At(*c, 90, 40, kReasonPress);
  EXPECT_EQ(1, c->m_bDragging);
  EXPECT_EQ(1, At(*c, 90, 52, 0));
  EXPECT_EQ(9 + 141 * 12 / 120, c->m_nFirst);
  EXPECT_EQ(1, At(*c, 90, 400, 0));
  EXPECT_EQ(140, c->m_nFirst);  // kept at items - rows
  At(*c, 90, 400, kReasonRelease);
  EXPECT_EQ(0, c->m_bDragging);
}

TEST_F(ComboGeometryTest, PixelsOfAnOpenListWithScrollBarAndHoverRow) {
  ComboRecord r;
  r.items.clear();
  for (int k = 0; k < 150; ++k) r.items.push_back("x");
  r.back = 0x00FFFF;
  auto c = Load(r, CRect(0, 0, 100, 165));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  At(*c, 90, 5, kReasonClick);
  At(*c, 20, 50, 0);  // hover row 2 (y 45..60)
  c->Draw(&dc, nullptr);
  EXPECT_EQ(0x801111u, dc.GetPixel(1, 46));    // the highlight, less 1 pixel
  EXPECT_EQ(0x801111u, dc.GetPixel(83, 58));   // ends before the scroll bar
  EXPECT_EQ(0xFFFFFFu, dc.GetPixel(3, 52));    // its text in white (a 5 x 10 cell at the left)
  EXPECT_EQ(0x801111u, dc.GetPixel(2, 52));    // clear of the frame line by 2 pixels
  EXPECT_EQ(0x00FFFFu, dc.GetPixel(20, 35));   // another row: the background
  EXPECT_EQ(0xCDCDCDu, dc.GetPixel(92, 100));  // the track
  EXPECT_EQ(0xC0C0C0u, dc.GetPixel(92, 34));   // the thumb at the top of the track
  EXPECT_EQ(0xFF0000u, dc.GetPixel(0, 16));    // the blue list frame
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(150, 100));
}

// The view sends a press, refresh passes while the pointer moves, the
// release and then the click at the release point: the thumb follows the
// pointer from the press to the release, and that click neither pages nor
// starts a drag of its own.
TEST_F(ComboGeometryTest, AThumbDragAsTheViewSendsItAndATapOnTheThumb) {
  ComboRecord r;
  r.items.clear();
  for (int k = 0; k < 150; ++k) r.items.push_back(std::to_string(k));
  auto c = Load(r, CRect(0, 0, 100, 90));  // five rows: a page is 4
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  At(*c, 90, 5, kReasonClick);
  c->Draw(&dc, nullptr);
  ASSERT_EQ(5, c->m_nRows);
  ASSERT_TRUE(RectIs(c->m_rcTrack, CRect(85, 30, 100, 75)));
  const std::int32_t grip = c->m_rcThumb.top + 5;
  struct Step {
    std::int32_t y, reason, first, dragging;
  };
  // 146 x 6 / 45 = 19 items for each 6 pixels.
  const Step kDrag[] = {{grip, kReasonPress, 0, 1},       {grip + 6, 0, 19, 1},         {grip + 12, 0, 38, 1},
                        {grip + 12, kReasonRelease, 38, 0}, {grip + 12, kReasonClick, 38, 0},
                        {grip + 30, 0, 38, 0}};
  for (const Step& s : kDrag) {
    SCOPED_TRACE(s.y);
    At(*c, 90, s.y, s.reason);
    EXPECT_EQ(s.first, c->m_nFirst);
    EXPECT_EQ(s.dragging, c->m_bDragging);
    EXPECT_EQ(1, c->m_bOpen);
  }
  // A tap: press, release and click on the thumb; the bare pointer then
  // moves nothing.
  const std::int32_t thumb = c->m_rcThumb.top + 2;
  for (std::int32_t reason : {kReasonPress, kReasonRelease, kReasonClick}) At(*c, 90, thumb, reason);
  EXPECT_EQ(0, c->m_bDragging);
  At(*c, 90, thumb + 20, 0);
  EXPECT_EQ(38, c->m_nFirst);
  // A press elsewhere in the track pages at its click, as before.
  At(*c, 90, 72, kReasonPress);
  At(*c, 90, 72, kReasonRelease);
  At(*c, 90, 72, kReasonClick);
  EXPECT_EQ(42, c->m_nFirst);
}

// The header's text and the rows' texts keep 2 pixels from their frames.
TEST_F(ComboGeometryTest, TextsStandClearOfTheFrames) {
  ComboRecord r;
  r.back = 0x00FFFF;
  r.text = 0x0000FF;
  auto c = Load(r, CRect(0, 0, 100, 90));
  ASSERT_TRUE(c);
  c->Draw(&dc, nullptr);
  c->Update(FakeView(), 0);
  At(*c, 50, 20, 0);
  At(*c, 90, 5, kReasonClick);
  At(*c, 20, 20, kReasonClick);  // A
  At(*c, 90, 5, kReasonClick);
  c->Draw(&dc, nullptr);
  // The header: its sunken edge (x 0, 1), the background, the text at 4.
  EXPECT_EQ(0x00FFFFu, dc.GetPixel(2, 5));
  EXPECT_EQ(0x00FFFFu, dc.GetPixel(3, 5));
  EXPECT_EQ(0x0000FFu, dc.GetPixel(4, 5));
  // A row: the blue frame line at 0, the background, the text at 3.
  EXPECT_EQ(0xFF0000u, dc.GetPixel(0, 22));
  EXPECT_EQ(0x00FFFFu, dc.GetPixel(2, 22));
  EXPECT_NE(0x00FFFFu, dc.GetPixel(3, 22));
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST_F(ComboTest, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("combo box", ComboRecord().Record(CRect(0, 0, 60, 20)), 0x5EED0203u);
}

}  // namespace
