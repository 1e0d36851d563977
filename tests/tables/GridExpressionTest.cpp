// Cell formulas: the descent with its blank rules, the evaluation rules,
// cell references through the owner table, data objects by name, and the
// nesting bound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "os/Archive.h"
#include "tables/GridExpression.h"
#include "tables/TableTestSupport.h"

namespace {

// A 3 x 4 table whose cell (r, c) shows 10 r + c.
class FakeTable : public IGridCellNumbers {
public:
  double GetCellNumber(std::int32_t row, std::int32_t column) const override {
    ++reads;
    if (row < 1 || row > 3 || column < 1 || column > 4) return 0.0;
    return 10.0 * row + column;
  }
  mutable int reads = 0;
};

class GridExpressionTest : public ::testing::Test {
protected:
  void SetUp() override {
    expr.SetOwner(&table);
    expr.SetData(&data);
  }
  // The value of a text that must parse.
  double Value(const char* text) {
    EXPECT_EQ(-1, expr.SetText(text)) << text;
    double v = 12345.0;
    EXPECT_EQ(0, expr.Evaluate(v)) << text;
    return v;
  }

  FakeTable table;
  FakeTableData data;
  CGridExpression expr;
};

TEST_F(GridExpressionTest, ValuesFollowTheDescent) {
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"-2+3", -5}, {"2*-3+4", -14}, {"-(2)+3", -5}, {"1+2<3", 2}, {"2^3^2", 64}, {"2*3^2", 18},
      {"2^1<3", 2}, {"!0", 1},       {"!!5", 1},     {"!5", 0},    {"(1+2)*3", 9}, {"7/0", -7000},
      {"SQRT(-4)", 0}, {"LOG(0)", 0}, {"1.2.3", 1.2}, {"|-3|", 3}, {"|2-5|*2", 6}, {"8/2/2", 2},
      {"5-2-1", 2},  {"3>2", 1},     {"2>3", 0},     {"sqrt(16)", 4}, {"EXP(0)", 1}, {"ctg(1)", 1.0 / std::tan(1.0)},
      {" 4", 4},     {"ABS_NOT", 0},
  };
  data.objects["abs_not"] = 0.0;
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(Value(row.text), row.value) << row.text;
}

TEST_F(GridExpressionTest, FailuresStopWhereTheParseStopped) {
  const struct {
    const char* text;
    std::int32_t position;
  } rows[] = {
      {"(1+2) * 3", 5},  // a blank after ')' is trailing text
      {"1)", 1},
      {"SIN", 3},
      {"SIN+1", 3},
      {"SIN()", 4},
      {"1 + 2", 2},      // "1 " is a name and no data object has it
      {"2@3", 1},        // '@' ends a name but no rule takes it
      {"(1+2", 4},
      {"|1", 2},
      {"-", 1},
      {"abc", 3},
  };
  for (const auto& row : rows) {
    CGridExpression e;
    e.SetData(&data);
    EXPECT_EQ(row.position, e.SetText(row.text)) << row.text;
    double v = 99.0;
    EXPECT_EQ(-1, e.Evaluate(v)) << row.text;
    EXPECT_EQ(99.0, v) << row.text;
  }
}

TEST_F(GridExpressionTest, EmptyTextKeepsThePreviousTree) {
  EXPECT_DOUBLE_EQ(Value("1+1"), 2.0);
  EXPECT_EQ(0, expr.SetText(""));
  double v = 0.0;
  ASSERT_EQ(0, expr.Evaluate(v));
  EXPECT_DOUBLE_EQ(v, 2.0);
  // A failing parse drops the tree.
  EXPECT_NE(-1, expr.SetText("1+"));
  EXPECT_EQ(-1, expr.Evaluate(v));
}

TEST_F(GridExpressionTest, CellReferencesReadTheOwnerAtEveryEvaluation) {
  EXPECT_DOUBLE_EQ(Value("r1c1+2"), 13.0);
  EXPECT_DOUBLE_EQ(Value("C1R1 + 2"), 13.0);
  EXPECT_DOUBLE_EQ(Value("R2 C3"), 23.0);
  EXPECT_DOUBLE_EQ(Value("R3C4*2"), 68.0);
  // Outside the table: 0, and the text still parses.
  EXPECT_DOUBLE_EQ(Value("R0C1+1"), 1.0);
  EXPECT_DOUBLE_EQ(Value("R9C1"), 0.0);
  EXPECT_DOUBLE_EQ(Value("R1C99999999999999"), 0.0);
  // Read again at each evaluation.
  ASSERT_EQ(-1, expr.SetText("R1C2"));
  const int before = table.reads;
  double v = 0.0;
  expr.Evaluate(v);
  expr.Evaluate(v);
  EXPECT_EQ(before + 2, table.reads);
}

TEST_F(GridExpressionTest, NamesThatAreNoReferenceAreDataObjects) {
  // Not a reference (a letter in the column part, too short): looked up.
  EXPECT_NE(-1, expr.SetText("R2C3X"));
  EXPECT_NE(-1, expr.SetText("R1C"));
  data.objects["r2c3x"] = 7.5;
  data.objects["temp"] = 2.0;
  EXPECT_DOUBLE_EQ(Value("R2C3X"), 7.5);
  EXPECT_DOUBLE_EQ(Value("Temp * 3"), 6.0);
  // "1abc" and "12 " are names.
  data.objects["1abc"] = 4.0;
  EXPECT_DOUBLE_EQ(Value("1abc+1"), 5.0);
  // A name that no longer resolves gives 0.
  ASSERT_EQ(-1, expr.SetText("temp+1"));
  data.objects.erase("temp");
  double v = 0.0;
  ASSERT_EQ(0, expr.Evaluate(v));
  EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST_F(GridExpressionTest, NestingIsBoundedInsteadOfExhaustingTheStack) {
  const int within = CGridExpression::kMaxDepth / 8;
  std::string ok = std::string(static_cast<size_t>(within), '(') + "1" + std::string(static_cast<size_t>(within), ')');
  EXPECT_DOUBLE_EQ(Value(ok.c_str()), 1.0);
  const size_t deep = 100000;
  for (const std::string& text : {std::string(deep, '(') + "1" + std::string(deep, ')'), std::string(deep, '!') + "1",
                                  std::string(deep, '-') + "1"}) {
    CGridExpression e;
    const std::int32_t at = e.SetText(text.c_str());
    EXPECT_GE(at, 0);
    EXPECT_LE(at, CGridExpression::kMaxDepth + 1);
  }
  // A long left-associative chain is bounded by the same depth.
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += "+1";
  CGridExpression e;
  EXPECT_GE(e.SetText(chain.c_str()), 0);
  double v = 0.0;
  EXPECT_EQ(-1, e.Evaluate(v));
}

TEST_F(GridExpressionTest, ArchiveFormIsTheTextAndLoadingParses) {
  CArchive out;
  out.WriteString("R1C1*2");
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  expr.Serialize(in);
  EXPECT_EQ(expr.GetText(), "R1C1*2");
  double v = 0.0;
  ASSERT_EQ(0, expr.Evaluate(v));
  EXPECT_DOUBLE_EQ(v, 22.0);
}

}  // namespace
