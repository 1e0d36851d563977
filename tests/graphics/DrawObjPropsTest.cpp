// Update, the rights test and the property and method interface of the
// graphic objects.
#include <limits>
#include <vector>

#include "AniTestSupport.h"
#include "GraphTestSupport.h"
#include "graphics/ObjRecords.h"

namespace {

// A connection that records the reasons it was applied with and answers
// what it was told.
class RecordingConnection : public CAniObj {
public:
  explicit RecordingConnection(std::int32_t answer) : m_answer(answer) {}
  // Logs the reason exactly as the owner passed it, then gives the fixed answer, so a test can
  // check both what Update hands down and what it makes of the answers.
  std::int32_t Apply(std::int32_t reason) override {
    reasons.push_back(reason);
    return m_answer;
  }
  // Calls the base first, because that sets the m_pOwner the binding test reads.
  void Bind(CDrawObj* pOwner) override {
    CAniObj::Bind(pOwner);
    ++binds;
  }
  std::vector<std::int32_t> reasons;
  int binds = 0;

private:
  std::int32_t m_answer;
};

// The owner takes the connection; the returned pointer is for looking only and is good as long as
// the owner keeps it.
RecordingConnection* AddRecorder(CDrawObj& owner, std::int32_t answer) {
  auto c = std::make_unique<RecordingConnection>(answer);
  RecordingConnection* p = c.get();
  owner.m_arrConnections.push_back(std::move(c));
  return p;
}

// The one answer of 1 sits in the middle: Update must not stop at it, and the 0 after it must not
// overwrite it. An object without connections answers 0.
TEST(DrawObjUpdateTest, EveryConnectionRunsAndTheAnswersAreOred) {
  CDrawRect rect;
  EXPECT_EQ(0, rect.Update(nullptr, 0));
  EXPECT_EQ(0, rect.Update(nullptr, 11111));
  RecordingConnection* first = AddRecorder(rect, 0);
  RecordingConnection* second = AddRecorder(rect, 1);
  RecordingConnection* third = AddRecorder(rect, 0);
  EXPECT_EQ(1, rect.Update(nullptr, 0));
  EXPECT_EQ(1, rect.Update(nullptr, 22222));
  for (RecordingConnection* c : {first, second, third}) EXPECT_EQ((std::vector<std::int32_t>{0, 22222}), c->reasons);
}

TEST(DrawObjUpdateTest, ALabelsConnectionsSeeMinusOneForEveryReasonBelowOne) {
  CDrawLabel label;
  RecordingConnection* c = AddRecorder(label, 0);
  // 0, -1 and -7 all arrive as -1, while 1 and above pass unchanged. 0x253 is 595, the hot-key
  // reason used in MouseReasonTest.
  for (std::int32_t reason : {0, -1, -7, 1, 22222, 33333, 55555, 11111, 0x253})
    EXPECT_EQ(0, label.Update(nullptr, reason));
  EXPECT_EQ((std::vector<std::int32_t>{-1, -1, -1, 1, 22222, 33333, 55555, 11111, 0x253}), c->reasons);
  // Shapes pass the reason unchanged.
  CDrawRect rect;
  RecordingConnection* r = AddRecorder(rect, 0);
  rect.Update(nullptr, 0);
  rect.Update(nullptr, -1);
  EXPECT_EQ((std::vector<std::int32_t>{0, -1}), r->reasons);
}

// BindConnections has to reach each entry of the array, and just once, since binding may do work
// beyond setting the owner.
TEST(DrawObjUpdateTest, BindConnectionsBindsEachConnectionToItsOwnerOnce) {
  CDrawRect rect;
  RecordingConnection* a = AddRecorder(rect, 0);
  RecordingConnection* b = AddRecorder(rect, 0);
  rect.BindConnections();
  EXPECT_EQ(&rect, a->m_pOwner);
  EXPECT_EQ(&rect, b->m_pOwner);
  EXPECT_EQ(1, a->binds);
  EXPECT_EQ(1, b->binds);
}

class MouseReasonTest : public AniRunTest {};

// The label gets connections for pen, blinking, movement, size, output and visibility, set up to
// show a change if they ran. After each mouse reason the fields they act on must be as before, and
// only the text colour may differ.
TEST_F(MouseReasonTest, MouseReasonsReachOnlyTheTextColour) {
  auto label = Shape<CDrawLabel>(CRect(0, 0, 40, 20));
  label->m_strText = "old";
  auto* pen = Attach<CAniPen>(*label);
  pen->m_arrLimits = {100.0f};
  pen->m_arrColors = {0x0000FF};
  auto* text = Attach<CAniTextColor>(*label);
  // X is set to 1 below, which lies under the limit of 100, so the colour chosen is 0x00FF00.
  text->m_arrLimits = {100.0f};
  text->m_arrColors = {0x00FF00};
  auto* blink = Attach<CAniBlink>(*label);
  Attach<CAniHMove>(*label)->m_nPixelMax = 100;
  auto* size = Attach<CAniSize>(*label);
  size->m_fValueMax = 1.0f;
  size->m_nPercentMax = 200;
  auto* out = Attach<CAniOutput>(*label);
  out->m_nMode = 1;
  Attach<CAniVisible>(*label)->m_bInvert = 1;
  // Binding comes after the last Attach, so that every connection has its owner before Update
  // runs.
  label->BindConnections();
  SetX(1.0f);
  // Hot keys (Ctrl+S) reach only the text colour and the operator's connections.
  for (std::int32_t reason : {22222, 33333, 55555, 595}) {
    // Only the first reason in the list answers 1, because it changes the colour. The later ones
    // find it already set and answer 0, so the order of the list matters.
    EXPECT_EQ(reason == 22222 ? 1 : 0, label->Update(nullptr, reason)) << reason;
    EXPECT_EQ(0x00FF00u, label->m_crText);
    EXPECT_EQ(0u, label->m_logPen.lopnColor);
    EXPECT_EQ(0, blink->m_bActive);
    EXPECT_TRUE(RectIs(label->m_rcPos, CRect(0, 0, 40, 20)));
    EXPECT_EQ(1, label->m_bVisible);
    EXPECT_EQ(CString("old"), label->m_strText);
  }
}

// Ids 1 and 2 move the rectangle and keep its size, 3 and 4 set width and height and keep its
// corner. From (10, 20, 110, 70), left 50 gives right 150, and width 30 gives right 40.
TEST(DrawObjPropertyTest, SettingTheGeometryMovesAndSizes) {
  struct Case {
    std::uint32_t id;
    std::int32_t type;
    std::int32_t i;
    float f;
    CRect after;
  };
  // Floats are cut towards zero: -2.9 becomes -2 and 30.99 becomes 30. A text type, type 0 and the
  // ids 0 and 5 leave the rectangle alone but still count as handled.
  const Case cases[] = {
      {1, OBJPROP_INT, 50, 0.0f, CRect(50, 20, 150, 70)},   {2, OBJPROP_INT, 5, 0.0f, CRect(10, 5, 110, 55)},
      {3, OBJPROP_INT, 30, 0.0f, CRect(10, 20, 40, 70)},    {4, OBJPROP_INT, 7, 0.0f, CRect(10, 20, 110, 27)},
      {1, OBJPROP_FLOAT, 0, -2.9f, CRect(-2, 20, 98, 70)},  {3, OBJPROP_FLOAT, 0, 30.99f, CRect(10, 20, 40, 70)},
      {2, OBJPROP_TEXT, 99, 99.0f, CRect(10, 20, 110, 70)}, {1, 0, 99, 99.0f, CRect(10, 20, 110, 70)},
      {0, OBJPROP_INT, 99, 0.0f, CRect(10, 20, 110, 70)},   {5, OBJPROP_INT, 99, 0.0f, CRect(10, 20, 110, 70)},
  };
  for (const Case& c : cases) {
    CDrawRect rect;
    rect.m_rcPos = CRect(10, 20, 110, 70);
    rect.m_strName = "r";
    CObjPropRecord rec;
    rec.nPropId = c.id;
    rec.nType = c.type;
    rec.nValue = c.i;
    rec.fValue = c.f;
    // Filled in for each case to show that a text in the record does not reach the name.
    rec.strValue = "ignored";
    EXPECT_TRUE(rect.SetProperty(&rec)) << c.id;
    EXPECT_EQ(1, rec.bHandled) << c.id;
    EXPECT_TRUE(RectIs(rect.m_rcPos, c.after)) << c.id << " " << c.type;
    EXPECT_EQ(CString("r"), rect.m_strName);
  }
}

// The second call has to start from the moved rectangle: left 50 plus width 30 gives right 80,
// where the first rectangle would have given 40.
TEST(DrawObjPropertyTest, SetThenSetAgainWorksFromTheCurrentRectangle) {
  CDrawRect rect;
  rect.m_rcPos = CRect(10, 20, 110, 70);
  CObjPropRecord rec;
  rec.nType = OBJPROP_INT;
  rec.nPropId = 1;
  rec.nValue = 50;
  rect.SetProperty(&rec);
  rec.nPropId = 3;
  rec.nValue = 30;
  rect.SetProperty(&rec);
  EXPECT_TRUE(RectIs(rect.m_rcPos, CRect(50, 20, 80, 70)));
  // Wild values are clamped, never wrapped.
  rec.nPropId = 3;
  // Left 50 plus this width would pass the largest 32-bit value, so right stops at that value.
  rec.nValue = std::numeric_limits<std::int32_t>::max();
  rect.SetProperty(&rec);
  EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), rect.m_rcPos.right);
  rec.nPropId = 1;
  rec.nValue = std::numeric_limits<std::int32_t>::min();
  rect.SetProperty(&rec);
  EXPECT_EQ(std::numeric_limits<std::int32_t>::min(), rect.m_rcPos.left);
  // Even after a move to the lowest coordinate the rectangle must not be turned inside out.
  EXPECT_LE(rect.m_rcPos.left, rect.m_rcPos.right);
}

// For an unknown id SetProperty still answers true and GetProperty false, so the return value does
// not tell whether the id was known; callers have to read bHandled. It is preset to 1 so that the
// 0 must come from the call.
TEST(DrawObjPropertyTest, UnknownIdsAreNotHandled) {
  CDrawRect rect;
  rect.m_rcPos = CRect(10, 20, 110, 70);
  for (std::uint32_t id : {7u, 9u, 0x100u, 0xFFFFFFFFu}) {
    CObjPropRecord rec;
    rec.nPropId = id;
    rec.nType = OBJPROP_INT;
    rec.bHandled = 1;
    EXPECT_TRUE(rect.SetProperty(&rec)) << id;
    EXPECT_EQ(0, rec.bHandled) << id;
    rec.bHandled = 1;
    EXPECT_FALSE(rect.GetProperty(&rec)) << id;
    EXPECT_EQ(0, rec.bHandled) << id;
  }
  EXPECT_TRUE(RectIs(rect.m_rcPos, CRect(10, 20, 110, 70)));
}

TEST(DrawObjPropertyTest, VisibilityByIntegerOnlyOnAChangeByFloatAlways) {
  // A rectangle over a smaller one: showing it marks the smaller one covered
  // only when SetVisible really runs on a hidden object.
  ListDocument doc;
  // The small rectangle lies wholly inside the top one, and its m_bCovered serves as the trace of
  // a real SetVisible call.
  CDrawRect* below = doc.Add<CDrawRect>(CRect(20, 20, 30, 30));
  CDrawRect* top = doc.Add<CDrawRect>(CRect(0, 0, 100, 100), 1);
  CObjPropRecord rec;
  rec.nPropId = OBJPROP_VISIBLE;
  rec.nType = OBJPROP_INT;
  rec.nValue = 1;
  EXPECT_TRUE(top->SetProperty(&rec));  // already visible: nothing called
  EXPECT_EQ(0, below->m_bCovered);
  // An integer that differs from the current state does take effect, and it leaves the object
  // hidden for the float step.
  rec.nValue = 0;
  top->SetProperty(&rec);
  EXPECT_EQ(0, top->m_bVisible);
  rec.nType = OBJPROP_FLOAT;
  rec.fValue = 1.0f;
  top->SetProperty(&rec);
  EXPECT_EQ(1, top->m_bVisible);
  EXPECT_EQ(1, below->m_bCovered);
  rec.fValue = 1.0f;
  // Clears the trace, so that a second marking by the next call would be seen.
  below->m_bCovered = 0;
  top->SetProperty(&rec);  // SetVisible(1) on a visible object does nothing
  EXPECT_EQ(0, below->m_bCovered);
  rec.fValue = 0.4f;  // truncates to 0: hides
  top->SetProperty(&rec);
  EXPECT_EQ(0, top->m_bVisible);
}

// GetProperty answers false even when it succeeds; bHandled tells whether the record was filled.
TEST(DrawObjPropertyTest, GettingAnswersFalseWithTheValueInTheRecord) {
  CDrawRect rect;
  rect.m_rcPos = CRect(10, 20, 110, 70);
  rect.m_strName = "Tank1";
  rect.m_bVisible = 0;
  struct Case {
    std::uint32_t id;
    std::int32_t value;
  };
  // Width and height are worked out from the rectangle: 110 - 10 = 100 and 70 - 20 = 50.
  const Case cases[] = {{1, 10}, {2, 20}, {3, 100}, {4, 50}, {5, 0}, {6, 0}};
  for (const Case& c : cases) {
    CObjPropRecord rec;
    rec.nPropId = c.id;
    // Both number fields start at -9, so they must be written by the call. The value comes back in
    // each of them, although the type says integer.
    rec.nValue = -9;
    rec.fValue = -9.0f;
    EXPECT_FALSE(rect.GetProperty(&rec)) << c.id;
    EXPECT_EQ(1, rec.bHandled);
    EXPECT_EQ(OBJPROP_INT, rec.nType);
    EXPECT_EQ(c.value, rec.nValue) << c.id;
    EXPECT_EQ(static_cast<float>(c.value), rec.fValue) << c.id;
  }
  CObjPropRecord name;
  name.nPropId = OBJPROP_NAME;
  EXPECT_FALSE(rect.GetProperty(&name));
  EXPECT_EQ(1, name.bHandled);
  EXPECT_EQ(OBJPROP_TEXT, name.nType);
  EXPECT_EQ(CString("Tank1"), name.strValue);
}

TEST(DrawObjPropertyTest, ALabelAddsItsTextAsPropertySeven) {
  CDrawLabel label;
  label.m_rcPos = CRect(0, 0, 10, 10);
  label.m_strText = "before";
  CObjPropRecord get;
  get.nPropId = OBJPROP_LABEL_TEXT;
  EXPECT_FALSE(label.GetProperty(&get));
  EXPECT_EQ(1, get.bHandled);
  EXPECT_EQ(OBJPROP_TEXT, get.nType);
  EXPECT_EQ(CString("before"), get.strValue);
  // The text is taken whatever type the record states, unlike the geometry, which looks at the
  // type.
  for (std::int32_t type : {OBJPROP_INT, OBJPROP_FLOAT, OBJPROP_TEXT, 0}) {
    CObjPropRecord set;
    set.nPropId = OBJPROP_LABEL_TEXT;
    set.nType = type;
    set.strValue = "after";
    EXPECT_TRUE(label.SetProperty(&set));
    EXPECT_EQ(1, set.bHandled);
    EXPECT_EQ(CString("after"), label.m_strText);
    // Puts the old text back, so that each type has to make the change itself.
    label.m_strText = "before";
  }
  CObjPropRecord top;
  // The label handles only its own id and passes the others on: the top edge still comes from the
  // base, and id 8 is handled by neither.
  top.nPropId = OBJPROP_TOP;
  EXPECT_FALSE(label.GetProperty(&top));
  EXPECT_EQ(0, top.nValue);
  CObjPropRecord eight;
  eight.nPropId = 8;
  EXPECT_FALSE(label.GetProperty(&eight));
  EXPECT_EQ(0, eight.bHandled);
  // A rectangle has no property 7.
  CDrawRect rect;
  CObjPropRecord seven;
  seven.nPropId = OBJPROP_LABEL_TEXT;
  EXPECT_FALSE(rect.GetProperty(&seven));
  EXPECT_EQ(0, seven.bHandled);
}

// True here does not mean that the method ran: bHandled stays 0 and the record is unchanged.
TEST(DrawObjPropertyTest, CallMethodAnswersTrueAndLeavesTheRecord) {
  CDrawRect rect;
  CObjMethodRecord rec;
  rec.nMethod = 4;
  EXPECT_TRUE(rect.CallMethod(&rec));
  EXPECT_EQ(0, rec.bHandled);
  EXPECT_EQ(4, rec.nMethod);
}

class OperableTest : public AniRunTest {};

// A mask of 0 is open to everyone, logged in or not. Otherwise one shared bit is enough: 0x4 and
// 0x6 share 0x4, while 0x4 and 0x1 share none. The last case checks that the top bit is treated
// like the others.
TEST_F(OperableTest, TheRightsMaskIsTestedAgainstTheLoggedInUsersGroups) {
  struct Case {
    std::uint32_t rights;
    std::uint32_t groups;
    bool operable;
  };
  const Case cases[] = {{0, 0, true},     {0, 0x6, true},   {0x4, 0x6, true},
                        {0x4, 0x1, false}, {0x4, 0, false}, {0x80000000u, 0x80000001u, true}};
  for (const Case& c : cases) {
    centre.SetLoginState("op", c.groups);
    CDrawRect rect;
    // The rectangle reaches the user's groups through the run, so it has to join before IsOperable
    // is asked.
    run->Join(rect);
    rect.m_dwRights = c.rights;
    EXPECT_EQ(c.operable, rect.IsOperable()) << c.rights << " " << c.groups;
  }
  // Without a run only a mask of 0 is accepted.
  run.reset();
  // A new rectangle that has joined nothing, so no group mask is there to compare with.
  CDrawRect open;
  EXPECT_TRUE(open.IsOperable());
  open.m_dwRights = 1;
  EXPECT_FALSE(open.IsOperable());
}

}  // namespace
