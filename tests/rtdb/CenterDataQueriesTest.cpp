// Lookups by name and id, the small queries, delayed assignments, retained
// values and the neighbours the data centre asks (window table, object model).
#include <gtest/gtest.h>

#include "os/Collections.h"
#include "os/Encoding.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/ObjModelInstance.h"
#include "rtdb/WindowTable.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;

namespace {

// Every test starts from a data centre built anew by SetUp, with one object of each type plus two
// whose names hold double-byte characters. The id members hold what the builder's Add calls
// returned. Ids run from 0 in the order of those calls, so they double as indexes and the object
// count is the first invalid id.
class QueriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataCentreBuilder b;
    integer = b.AddInteger("Count", 5, -100, 100);
    floating = b.AddFloat("Level", 2.5f, 0.0f, 100.0f);
    text = b.AddString("Text", "abc");
    event = b.AddEvent("Evt", "20240102030405123hello");
    // Member 99 names no object. It stays in the member list all the same, which the membership,
    // member type and retain tests rely on.
    group = b.AddGroup("Grp", {integer, floating, 99});
    chinese = b.AddInteger(GbkFromUtf8("温度"), 1);
    trail = b.AddInteger(CString("\x81\x41", 2), 2);  // a GBK character whose trail byte is 'A'
    b.WithDatabaseId(floating, 4711);
    b.Build(centre);
  }
  CCenterData centre;
  std::int32_t integer = 0, floating = 0, text = 0, event = 0, group = 0, chinese = 0, trail = 0;
};

// Blanks and tabs around a name are dropped and case is ignored, for objects and for the system
// names that start with '$'. A name that is empty after trimming gives the same answer as an
// unknown one.
TEST_F(QueriesTest, FindDataIdTrimsAndIgnoresCase) {
  EXPECT_EQ(centre.FindDataId("Level"), floating);
  EXPECT_EQ(centre.FindDataId("  lEVEL \t"), floating);
  EXPECT_EQ(centre.FindDataId(GbkFromUtf8(" 温度 ")), chinese);
  EXPECT_EQ(centre.FindDataId("$year"), kSysYear);
  EXPECT_EQ(centre.FindDataId(" $USERNAME "), kSysUserName);
  EXPECT_EQ(centre.FindDataId("$PageNum"), kSysPageNum);
  EXPECT_EQ(centre.FindDataId(""), kNameNotFound);
  EXPECT_EQ(centre.FindDataId("   "), kNameNotFound);
  EXPECT_EQ(centre.FindDataId("Nobody"), kNameNotFound);
}

// Folding byte by byte would turn the trail byte 0x41 into 0x61 and make two different characters
// equal. The second lookup must therefore miss.
TEST_F(QueriesTest, CaseIsNeverFoldedInsideADoubleByteCharacter) {
  EXPECT_EQ(centre.FindDataId(CString("\x81\x41", 2)), trail);
  EXPECT_EQ(centre.FindDataId(CString("\x81\x61", 2)), kNameNotFound);
}

TEST_F(QueriesTest, CachedNamesStayValidUntilTheNextLoad) {
  EXPECT_EQ(centre.FindDataId(" text"), text);
  EXPECT_EQ(centre.FindDataId(" text"), text);  // from the cache
  // A new array empties the cache: the same spelling now names another object.
  DataCentreBuilder b;
  b.AddInteger("Other", 1);
  // This object gets id 1, while the fixture's text had id 2, so an answer left over in the cache
  // would fail the last check.
  const std::int32_t moved = b.AddString("TEXT", "x");
  b.Build(centre);
  EXPECT_EQ(centre.FindDataId(" text"), moved);
}

TEST_F(QueriesTest, FindDataIdAndTypeAnswersObjectsOnly) {
  // The value 99 is a marker: a failed lookup must leave the type as it was. "$Year" fails here
  // although FindDataId knows it, because a system name has no object behind it.
  std::int32_t type = 99;
  EXPECT_EQ(centre.FindDataIdAndType("evt", type), event);
  EXPECT_EQ(type, kTypeEvent);
  type = 99;
  EXPECT_EQ(centre.FindDataIdAndType("$Year", type), -1);
  EXPECT_EQ(centre.FindDataIdAndType("", type), -1);
  EXPECT_EQ(centre.FindDataIdAndType("missing", type), -1);
  EXPECT_EQ(type, 99);
}

TEST_F(QueriesTest, IdQueries) {
  std::int32_t type = 0;
  EXPECT_EQ(centre.GetTypeById(group, type), kResultOk);
  EXPECT_EQ(type, kTypeGroup);
  EXPECT_EQ(centre.GetTypeById(-1, type), kResultBadId);
  // The count itself is the nearest id past the end, so this catches a bounds check that is off by
  // one.
  EXPECT_EQ(centre.GetTypeById(centre.GetObjectCount(), type), kResultBadId);
  CString name("keep");
  EXPECT_EQ(centre.GetNameById(text, name), 1);
  EXPECT_EQ(name, "Text");
  EXPECT_EQ(centre.GetNameById(-2, name), 0);
  std::int32_t dbId = 0;
  EXPECT_EQ(centre.GetDbId(floating, dbId), kResultOk);
  EXPECT_EQ(dbId, 4711);
  EXPECT_EQ(centre.GetDbId(77, dbId), kResultBadId);
  EXPECT_EQ(centre.FindIndexById(text), text);
  EXPECT_EQ(centre.FindIndexById(500), -1);
}

TEST_F(QueriesTest, GroupMembership) {
  std::int32_t flag = 7;
  EXPECT_EQ(centre.IsGroupMember(group, floating, flag), kResultOk);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(centre.IsGroupMember(group, 99, flag), kResultOk);  // the member list holds it, valid or not
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(centre.IsGroupMember(group, text, flag), kResultOk);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(centre.IsGroupMember(text, integer, flag), kResultWrongType);
  EXPECT_EQ(centre.IsGroupMember(-5, integer, flag), kResultBadId);

  // The 42 shows that the call replaces the content of the list and does not append to it.
  std::vector<std::int32_t> members{42};
  EXPECT_EQ(centre.GetGroupMembers(group, members), 0);
  EXPECT_EQ(members, (std::vector<std::int32_t>{integer, floating, 99}));
  EXPECT_EQ(centre.GetGroupMembers(text, members), -1);
  EXPECT_EQ(centre.GetGroupMembers(100, members), -1);
  // Member types line up with the member list by position, and the unknown member 99 yields type
  // 0.
  EXPECT_EQ(centre.GetDataObj(group)->GetMemberTypes(), (std::vector<std::int32_t>{kTypeInteger, kTypeFloat, 0}));
}

TEST_F(QueriesTest, NumbersAndTextsByName) {
  double value = -1.0;
  EXPECT_EQ(centre.GetNumberByName("level", value), 1);
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(centre.GetNumberByName("Count", value), 1);
  EXPECT_EQ(value, 5.0);
  EXPECT_EQ(centre.GetNumberByName("Text", value), 0);
  EXPECT_EQ(centre.GetNumberByName("$Year", value), 0);
  EXPECT_EQ(centre.GetNumberByName("missing", value), 0);

  // A result of -1 goes with a null text, which means the output must still read "keep".
  const struct {
    const char* name;
    int result;
    const char* text;
  } cases[] = {
      {"Count", 0, "5"}, {"Level", 0, "2.5"}, {"Text", 0, "abc"}, {"Evt", -1, nullptr},
      {"Grp", -1, nullptr}, {"$Date", -1, nullptr}, {"nobody", -1, nullptr},
  };
  for (const auto& c : cases) {
    CString out("keep");
    EXPECT_EQ(centre.GetValueTextByName(c.name, out), c.result) << c.name;
    EXPECT_EQ(out, c.text != nullptr ? c.text : "keep") << c.name;
  }
  // The value lies inside the range 0 to 100, so it is accepted. Its text switches to exponent
  // form, as %g does for exponents below -4.
  centre.SetFloatValue(floating, 0.00001f);
  CString out;
  centre.GetValueTextByName("Level", out);
  EXPECT_EQ(out, "1e-05");
}

TEST_F(QueriesTest, MarkChangeNotifySkipsBadIds) {
  // The bad ids stand between the good ones, so integer is marked only if the loop carries on
  // after a bad id.
  centre.MarkChangeNotify({text, -1, 1000, integer});
  EXPECT_TRUE(centre.GetDataObj(text)->GetChangeNotify());
  EXPECT_TRUE(centre.GetDataObj(integer)->GetChangeNotify());
  EXPECT_FALSE(centre.GetDataObj(floating)->GetChangeNotify());
}

TEST_F(QueriesTest, DelayedAssignmentsCountDownThenApplyInOrder) {
  // Number parsing skips leading blanks and stops at the first character that does not fit, so
  // this text gives -12.
  centre.AddPendingAssignment(0, integer, " -12abc");
  // A delay of 2 needs three passes: 2 to 1, 1 to 0, then the assignment. The text reads as 3.5e1,
  // which is 35, and the trailing x is ignored.
  centre.AddPendingAssignment(2, floating, "3.5e1x");
  centre.AddPendingAssignment(0, text, "hi");
  // An event takes no assignment and id 500 does not exist. Both entries are still removed by the
  // first pass, which is why the pending count is 1 afterwards.
  centre.AddPendingAssignment(0, event, "ignored");
  centre.AddPendingAssignment(0, 500, "7");
  centre.ApplyPendingAssignments();
  std::int32_t i = 0;
  float f = 0.0f;
  CString s;
  centre.GetIntValue(integer, i);
  centre.GetFloatValue(floating, f);
  centre.GetStringValue(text, s);
  EXPECT_EQ(i, -12);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(s, "hi");
  EXPECT_EQ(centre.GetPendingAssignmentCount(), 1);  // its countdown went from 2 to 1
  centre.ApplyPendingAssignments();                  // 1 -> 0
  centre.GetFloatValue(floating, f);
  EXPECT_EQ(f, 2.5f);
  centre.ApplyPendingAssignments();  // applied
  centre.GetFloatValue(floating, f);
  EXPECT_EQ(f, 35.0f);
  EXPECT_EQ(centre.GetPendingAssignmentCount(), 0);
}

TEST_F(QueriesTest, RetainedValuesFollowTheTypeRules) {
  centre.SetIntValue(integer, 42);
  centre.SetStringValue(text, "kept");
  EXPECT_EQ(centre.RetainValue(integer), 1);
  EXPECT_EQ(centre.RetainValue(-1), 0);
  EXPECT_EQ(centre.GetDataObj(integer)->GetRetainedText(), "42");
  EXPECT_EQ(centre.GetDataObj(integer)->GetChangeMask() & kChangeRetained, kChangeRetained);

  // A float outside its range (narrowed later) keeps its retained text.
  CDataObj& level = *centre.GetDataObj(floating);
  level.SetRetainedText("old");
  // The value 2.5 now lies below the minimum of 10, so retaining it must change neither the text
  // nor the change mask.
  level.SetFloatRange(10.0f, 20.0f);
  centre.RetainValue(floating);
  EXPECT_EQ(level.GetRetainedText(), "old");
  EXPECT_EQ(level.GetChangeMask() & kChangeRetained, 0u);

  centre.RetainAllValues();
  EXPECT_EQ(centre.GetDataObj(text)->GetRetainedText(), "kept");
  EXPECT_EQ(centre.GetDataObj(event)->GetRetainedText(), "20240102030405123hello");
}

TEST_F(QueriesTest, RetainingAGroupRetainsItsMembersAndClearsItsOwnBit) {
  CDataObj& grp = *centre.GetDataObj(group);
  // Raises the group's retained bit first; without it the final check that the bit is clear would
  // prove nothing.
  grp.SetProperty(kPropRetainedText, 0.0f, 0, "x", kArgText);
  ASSERT_EQ(grp.GetChangeMask() & kChangeRetained, kChangeRetained);
  centre.SetIntValue(integer, -7);
  centre.RetainValueChecked(group);
  EXPECT_EQ(centre.GetDataObj(integer)->GetRetainedText(), "-7");
  EXPECT_EQ(centre.GetDataObj(floating)->GetRetainedText(), "2.5");
  EXPECT_EQ(grp.GetChangeMask() & kChangeRetained, 0u);
}

// The builder gives "v" id 0 and "g" id 1, so the group lists itself. Retaining and acknowledging
// both go through members and would never return if they followed that loop without end.
TEST(QueriesCycleTest, AGroupThatHoldsItselfEnds) {
  CCenterData centre;
  DataCentreBuilder b;
  const std::int32_t value = b.AddInteger("v", 3);
  const std::int32_t g = b.AddGroup("g", {value, 1});  // member 1 is the group itself
  b.Build(centre);
  EXPECT_EQ(centre.RetainValue(g), 1);
  EXPECT_EQ(centre.GetDataObj(value)->GetRetainedText(), "3");
  EXPECT_EQ(centre.AckAlarm(g), kResultOk);
}

class FakeWindowTable : public IWindowTable {
public:
  // Windows above 3 are refused and leave the state untouched. A negative number passes the check,
  // and -1 would give a state word with all bits set.
  bool GetWindowTableFlag(std::int32_t window, std::uint32_t& state) override {
    if (window > 3) return false;
    state = static_cast<std::uint32_t>(window);  // window n has the state word n
    return true;
  }
};

// Only two state words count: 0 gives 1, and 2 gives 2. The words 1 and 3, a refused window and a
// missing table all give 0.
TEST_F(QueriesTest, WindowOpenStateMapsTheStateWord) {
  EXPECT_EQ(centre.GetWindowOpenState(0), 0);  // no window table installed
  FakeWindowTable table;
  centre.SetWindowTable(&table);
  EXPECT_EQ(centre.GetWindowOpenState(0), 1);
  EXPECT_EQ(centre.GetWindowOpenState(1), 0);
  EXPECT_EQ(centre.GetWindowOpenState(2), 2);
  EXPECT_EQ(centre.GetWindowOpenState(3), 0);
  EXPECT_EQ(centre.GetWindowOpenState(4), 0);
  EXPECT_EQ(centre.GetWindowOpenState(-1), 0);
  // The table is local to this test while the centre belongs to the fixture and outlives it, so
  // the pointer is taken back before the table is destroyed.
  centre.SetWindowTable(nullptr);
}

// Stands in for the object tree: it records the arguments of the last call and returns whatever
// the test put in answer.
class FakeObjModelRoot : public IObjModelInstance {
public:
  std::int32_t SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text,
                                std::int32_t valueType) override {
    seenSize = path.GetSize();
    path.SetSize(0);  // the walk consumes the path
    seenFloat = f;
    seenInt = i;
    seenText = text;
    seenType = valueType;
    return answer;
  }
  // Stays -1 until the first call, so a call with an empty path can be told from no call.
  int seenSize = -1;
  float seenFloat = 0.0f;
  std::int32_t seenInt = 0;
  CString seenText;
  std::int32_t seenType = 0;
  std::int32_t answer = 0;
};

TEST_F(QueriesTest, SetObjectPropertyWalksACopyOfTheReference) {
  CByteArray reference(36);
  EXPECT_EQ(centre.SetObjectProperty(reference, 1.0f, 1, "", 1), 1);  // no tree yet
  auto root = std::make_unique<FakeObjModelRoot>();
  // Ownership moves to the centre below, so this plain pointer is the test's only way to read what
  // was recorded. It is valid only while the centre keeps the root.
  FakeObjModelRoot* seen = root.get();
  // Differs from the 1 returned without a tree, which shows that the root's own result is passed
  // through.
  root->answer = 9;
  centre.SetObjModelRoot(std::move(root));
  EXPECT_EQ(centre.SetObjectProperty(reference, 2.5f, 3, "t", kArgText), 9);
  EXPECT_EQ(seen->seenSize, 36);
  EXPECT_EQ(seen->seenFloat, 2.5f);
  EXPECT_EQ(seen->seenInt, 3);
  EXPECT_EQ(seen->seenText, "t");
  EXPECT_EQ(seen->seenType, kArgText);
  // The fake emptied the path it was given, so the caller's 36 bytes survive only because the
  // centre handed over a copy.
  EXPECT_EQ(reference.GetSize(), 36);
}

}  // namespace
