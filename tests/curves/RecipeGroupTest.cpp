/*
 * Exercises a recipe group in memory: moving its cursor, writing a row to data objects, reading
 * objects back into a row, and adding, deleting and sorting rows. The fixture registers an
 * integer, a float and a text object in the fake data, and Make binds one column to each by object
 * name. Applying takes the row under the cursor, scales its numbers by the factor and queues
 * delayed columns instead of writing them. The fake records values, write counts and the queue,
 * which the tests then check.
 */
#include <gtest/gtest.h>

#include "curves/CurvesTestSupport.h"
#include "curves/RecipeGroup.h"

namespace {

class RecipeGroupTest : public CurvesDirTest {
protected:
  void SetUp() override {
    CurvesDirTest::SetUp();
    ia = data.Add("ia", 1);
    fb = data.Add("fb", 2);
    tc = data.Add("tc", 3);
  }
  // A group named g with columns ia, fb, tc and the rows given as
  // {name, a, b, c}.
  CRecipeGroup Make(const std::vector<std::vector<std::string>>& rows) {
    CRecipeGroup g(data);
    g.Name = "g";
    for (const char* n : {"ia", "fb", "tc"}) {
      CRecipeColumn c;
      c.ObjectName = n;
      c.Caption = n;
      g.Columns.push_back(c);
    }
    for (const auto& r : rows) {
      CStringArray row;
      // Element 0 stays empty and element 1 is the row name, so the value of column i sits at i +
      // 2: Cell(g, 0, 4) is the tc text of the first row.
      row.Add(CString());
      for (const auto& t : r) row.Add(CString(t.c_str()));
      g.Rows.push_back(row);
    }
    return g;
  }
  std::string Cell(const CRecipeGroup& g, int row, int element) {
    return std::string(static_cast<const char*>(g.Rows[static_cast<size_t>(row)][element]));
  }

  FakeRecipeData data;
  std::int32_t ia = 0, fb = 0, tc = 0;
};

TEST_F(RecipeGroupTest, NewGroupIsEmptyWithCursorZero) {
  CRecipeGroup g(data);
  EXPECT_EQ(g.Source, 0);
  EXPECT_EQ(g.Reserved, 0);
  EXPECT_EQ(g.GetCurRow(), 0);
  EXPECT_EQ(g.GetRowCount(), 0);
  EXPECT_TRUE(g.Columns.empty());
}

TEST_F(RecipeGroupTest, MovesStopAtTheEnds) {
  CRecipeGroup g = Make({{"r0", "1", "1", "1"}, {"r1", "2", "2", "2"}, {"r2", "3", "3", "3"}});
  EXPECT_EQ(g.MoveLast(), 0);
  EXPECT_EQ(g.GetCurRow(), 2);
  EXPECT_EQ(g.MoveNext(), -1);
  EXPECT_EQ(g.GetCurRow(), 2);
  EXPECT_EQ(g.MoveFirst(), 0);
  EXPECT_EQ(g.MovePrev(), -1);
  EXPECT_EQ(g.GetCurRow(), 0);
  EXPECT_EQ(g.SetCurRow(1), 0);
  EXPECT_EQ(g.SetCurRow(7), -1);
  EXPECT_EQ(g.GetCurRow(), 1);
}

TEST_F(RecipeGroupTest, FindRowIgnoresCase) {
  CRecipeGroup g = Make({{"a", "1", "1", "1"}, {"mix1", "2", "2", "2"}});
  EXPECT_EQ(g.FindRow("MIX1"), 0);
  EXPECT_EQ(g.GetCurRow(), 1);
  EXPECT_EQ(g.FindRow("none"), -1);
  EXPECT_EQ(g.GetCurRow(), 1);
}

TEST_F(RecipeGroupTest, StaleCursorIsClampedBeforeAnyWrite) {
  CRecipeGroup g = Make({{"r0", "1", "1", "1"}, {"r1", "2", "2", "2"}, {"r2", "3", "3", "3"}});
  // Three rows make 2 the last valid index. The first apply only pulls the cursor back there and
  // answers -1; the second writes row 2, hence the 3.
  g.CurRow = 5;
  EXPECT_EQ(g.ApplyCurRow(), -1);
  EXPECT_EQ(g.GetCurRow(), 2);
  EXPECT_EQ(data.writes, 0);
  EXPECT_EQ(g.ApplyCurRow(), 0);
  EXPECT_EQ(data.At(ia).i, 3);
}

TEST_F(RecipeGroupTest, FactorScalesEveryWrittenValue) {
  CRecipeGroup g = Make({{"r", "3", "3", "3"}});
  // A code that is not empty makes apply ask for the factor: 3 x 2.0 arrives as 6, 6.0 and
  // "6.000000".
  g.FactorCode.SetSize(4);
  data.factor = 2.0f;
  EXPECT_EQ(g.ApplyCurRow(), 0);
  EXPECT_EQ(data.At(ia).i, 6);
  EXPECT_FLOAT_EQ(data.At(fb).f, 6.0f);
  EXPECT_STREQ(data.At(tc).s, "6.000000");
}

TEST_F(RecipeGroupTest, FailedOrEmptyFactorIsOne) {
  CRecipeGroup g = Make({{"r", "7", "2.5", "1"}});
  EXPECT_EQ(g.ApplyCurRow(), 0);
  EXPECT_EQ(data.evaluations, 0);
  EXPECT_EQ(data.At(ia).i, 7);
  g.FactorCode.SetSize(4);
  data.factorWorks = false;
  // Cleared so that the 7 below can only come from the second apply, which goes on with factor 1
  // after the evaluation fails.
  data.At(ia).i = 0;
  EXPECT_EQ(g.ApplyCurRow(), 0);
  EXPECT_EQ(data.At(ia).i, 7);
  EXPECT_FLOAT_EQ(data.At(fb).f, 2.5f);
}

TEST_F(RecipeGroupTest, IntegerValueIsTruncatedTowardZero) {
  CRecipeGroup g = Make({{"r", "-3", "0", "0"}});
  g.FactorCode.SetSize(4);
  data.factor = 1.5f;
  g.ApplyCurRow();
  // -3 x 1.5 is -4.5; dropping the fraction gives -4, where rounding down would give -5.
  EXPECT_EQ(data.At(ia).i, -4);
}

TEST_F(RecipeGroupTest, TextThatIsNotANumberGoesIntoATextObjectUnchanged) {
  CRecipeGroup g = Make({{"r", "1", "1", "ABC"}});
  g.ApplyCurRow();
  EXPECT_STREQ(data.At(tc).s, "ABC");
  // Blanks around a number do not keep it from being read as one, so the object gets the formatted
  // value.
  g.Rows[0][4] = " 2.5 ";
  g.ApplyCurRow();
  EXPECT_STREQ(data.At(tc).s, "2.500000");
}

TEST_F(RecipeGroupTest, DelayedColumnIsQueuedByApplyButWrittenBySetColumns) {
  CRecipeGroup g = Make({{"r", "3", "4", "5"}});
  g.Columns[0].Delay = 5;
  EXPECT_EQ(g.ApplyCurRow(), 0);
  EXPECT_EQ(data.At(ia).i, 0);
  ASSERT_EQ(data.delayed.size(), 1u);
  EXPECT_EQ(data.delayed[0].seconds, 5);
  EXPECT_EQ(data.delayed[0].id, ia);
  // The queue holds the value as formatted text, with six decimals even for an integer object.
  EXPECT_EQ(data.delayed[0].text, "3.000000");
  EXPECT_FLOAT_EQ(data.At(fb).f, 4.0f);

  // Writes the row at once despite the delay, and leaves the Delay setting and the queue as they
  // were.
  EXPECT_EQ(g.SetColumns({ia, fb, tc}), 0);
  EXPECT_EQ(data.At(ia).i, 3);
  EXPECT_EQ(g.Columns[0].Delay, 5);
  EXPECT_EQ(data.delayed.size(), 1u);
}

TEST_F(RecipeGroupTest, DelayedValueTakesTheFirstColumnWithTheSameCaption) {
  CRecipeGroup g = Make({{"r", "3", "4", "5"}});
  g.Columns[0].Caption = "x";
  g.Columns[2].Caption = "x";
  g.Columns[2].Delay = 2;
  g.ApplyCurRow();
  ASSERT_EQ(data.delayed.size(), 1u);
  // The delay of 2 comes from the third column, but object and value are looked up by caption and
  // so come from the first column captioned x: ia and 3, not tc and 5.
  EXPECT_EQ(data.delayed[0].id, ia);
  EXPECT_EQ(data.delayed[0].text, "3.000000");
  EXPECT_EQ(data.delayed[0].seconds, 2);
}

TEST_F(RecipeGroupTest, SetColumnsWidensAndKeepsCaptionsAndDelays) {
  CRecipeGroup g(data);
  g.Name = "g";
  g.SetColumns({ia, fb});
  g.Columns[0].Caption = "first";
  g.Columns[1].Delay = 4;
  CStringArray row;
  // Two columns need four elements; adding a third below must widen the stored row to five, the
  // new one empty.
  row.SetSize(4);
  row[1] = "r";
  row[2] = "1";
  row[3] = "2";
  g.Rows.push_back(row);
  EXPECT_EQ(g.SetColumns({ia, fb, tc}), 0);
  ASSERT_EQ(g.Columns.size(), 3u);
  EXPECT_STREQ(g.Columns[0].Caption, "first");
  EXPECT_EQ(g.Columns[1].Delay, 4);
  EXPECT_STREQ(g.Columns[2].ObjectName, "tc");
  EXPECT_STREQ(g.Columns[2].Caption, "tc");
  EXPECT_EQ(g.Columns[2].Delay, 0);
  ASSERT_EQ(g.Rows[0].GetSize(), 5);
  EXPECT_STREQ(g.Rows[0][4], "");
  EXPECT_EQ(data.At(fb).f, 2.0f);  // row 0 written without delays
  EXPECT_EQ(g.SetColumns({}), -1);
}

TEST_F(RecipeGroupTest, GroupTargetsCheckTypeAndMemberCount) {
  const std::int32_t grp = data.Add("grp", -1);
  const std::int32_t a = data.Add("a", 1), b = data.Add("b", 2), c = data.Add("c", 3), d = data.Add("d", 1);
  // Four members against three columns: the call answers -3 before writing anything, while an
  // object that is no group gives -2.
  data.At(grp).members = {a, b, c, d};
  CRecipeGroup g = Make({{"r", "1", "2", "3"}});
  EXPECT_EQ(g.RowToGivenObjects(grp), -3);
  EXPECT_EQ(data.writes, 0);
  EXPECT_EQ(g.RowToGivenObjects(ia), -2);
  data.At(grp).members = {a, b, c};
  EXPECT_EQ(g.RowToGivenObjects(grp), 0);
  EXPECT_EQ(data.At(a).i, 1);
  EXPECT_FLOAT_EQ(data.At(b).f, 2.0f);
  EXPECT_STREQ(data.At(c).s, "3.000000");

  data.At(a).i = 12;
  data.At(b).f = 0.5f;
  data.At(c).s = "txt";
  EXPECT_EQ(g.ObjectsToRow(grp), 0);
  EXPECT_EQ(Cell(g, 0, 2), "12");
  EXPECT_EQ(Cell(g, 0, 3), "0.500000");
  EXPECT_EQ(Cell(g, 0, 4), "txt");
  CRecipeGroup empty(data);
  EXPECT_EQ(empty.ObjectsToRow(grp), -1);
}

TEST_F(RecipeGroupTest, AppendAndInsertFillFromTheGroup) {
  const std::int32_t grp = data.Add("grp", -1);
  data.At(grp).members = {ia, fb, tc};
  data.At(ia).i = 9;
  CRecipeGroup g = Make({{"r0", "1", "1", "1"}, {"r1", "2", "2", "2"}});
  EXPECT_EQ(g.AppendRow("new", grp), 0);
  EXPECT_EQ(g.GetCurRow(), 2);
  EXPECT_EQ(Cell(g, 2, 1), "new");
  EXPECT_EQ(Cell(g, 2, 2), "9");
  g.SetCurRow(1);
  // The new row takes the cursor's index, 1, and pushes r1 to 2.
  EXPECT_EQ(g.InsertRow("ins", grp), 0);
  EXPECT_EQ(g.GetCurRow(), 1);
  EXPECT_EQ(Cell(g, 1, 1), "ins");
  EXPECT_EQ(Cell(g, 2, 1), "r1");
  EXPECT_EQ(g.GetRowCount(), 4);
}

TEST_F(RecipeGroupTest, DeleteOfTheOnlyRowLeavesNoCursor) {
  CRecipeGroup g = Make({{"r0", "1", "1", "1"}});
  EXPECT_EQ(g.DeleteRow(), 0);
  EXPECT_EQ(g.GetRowCount(), 0);
  EXPECT_EQ(g.GetCurRow(), -1);
  // Deleting from an empty group still answers 0, unlike the calls below, which need a current row
  // and answer -1.
  EXPECT_EQ(g.DeleteRow(), 0);
  CString name;
  EXPECT_EQ(g.GetRowName(name), -1);
  EXPECT_EQ(g.SetRowName("x"), -1);
  EXPECT_EQ(g.ApplyCurRow(), -1);
}

TEST_F(RecipeGroupTest, SortOrdersNumbersAndTexts) {
  struct Case {
    std::int32_t* column;
    bool descending;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {&fb, false, {"nine", "ten", "hundred"}},
      {&fb, true, {"hundred", "ten", "nine"}},
      {&tc, false, {"hundred", "ten", "nine"}},  // A < b < C without case
      {&tc, true, {"nine", "ten", "hundred"}},
  };
  for (const Case& c : cases) {
    CRecipeGroup g = Make({{"ten", "0", "10", "b"}, {"nine", "0", "9", "C"}, {"hundred", "0", "100", "A"}});
    EXPECT_EQ(g.SortByColumn(*c.column, c.descending), 0);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Cell(g, static_cast<int>(i), 1), c.expected[i]);
  }
}

TEST_F(RecipeGroupTest, SortByAnUnboundOrGroupColumn) {
  const std::int32_t grp = data.Add("grp", -1);
  const std::int32_t other = data.Add("other", 1);
  CRecipeGroup g = Make({{"x", "0", "2", "b"}, {"y", "0", "1", "a"}, {"z", "0", "3", "c"}});
  EXPECT_EQ(g.SortByColumn(other, false), -1);
  // Binds the second column to the group object. Sorting by it answers 0 but keeps the order,
  // although its values 2, 1, 3 would put y first if compared as ascending numbers.
  g.Columns[1].ObjectName = "grp";
  for (bool descending : {false, true}) {
    EXPECT_EQ(g.SortByColumn(grp, descending), 0);
    EXPECT_EQ(Cell(g, 0, 1), "x");
    EXPECT_EQ(Cell(g, 1, 1), "y");
    EXPECT_EQ(Cell(g, 2, 1), "z");
  }
}

}  // namespace
