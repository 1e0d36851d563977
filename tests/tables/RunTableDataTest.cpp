// The tables against the run's own data centre and engine, reached through
// the run context of the table's document: expression cells, formula names
// and write-back, and what every call answers while there is no run.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/ScopedGraphicsRun.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/StandardBuiltins.h"
#include "support/CodeWords.h"
#include "support/DataCentreBuilder.h"
#include "tables/DrawGrid.h"
#include "tables/GridExpression.h"
#include "tables/HisGridCell.h"
#include "tables/TableData.h"

namespace {

// Outputs start with marker values (9.0, "kept") so that a failing evaluation can be seen to leave
// the caller's variable alone.
TEST(RunTableData, WithoutARunEveryCallFails) {
  CDrawGrid table;  // in no document: no run
  CRunTableData data(&table);
  float f = 9.0f;
  EXPECT_NE(0u, data.EvalExpression(FloatExpr(Code().PushF(1.0f)), f));
  EXPECT_EQ(f, 9.0f);
  CString text = "kept";
  EXPECT_NE(0u, data.EvalStringExpression(StringExpr(Code()), text));
  EXPECT_EQ(text, "kept");
  double d = 0.0;
  // Zero is the failing answer here, whereas the evaluation and set calls report failure with a
  // non-zero code.
  EXPECT_EQ(0, data.GetNumberByName("Temp", d));
  EXPECT_EQ(2u, data.SetIntValue(0, 1));
  EXPECT_EQ(2u, data.SetFloatValue(0, 1.0f));
  EXPECT_EQ(2u, data.SetStringValue(0, "x"));
}

class RunTableDataTest : public ::testing::Test {
protected:
  RunTableDataTest() : access(centre), engine(access, builtins) {
    RegisterStandardBuiltins(builtins);
    // This flag is global to the test program, so it is cleared here and a value left by an
    // earlier test cannot carry over.
    g_bStopScripts = 0;
    DataCentreBuilder b;
    temp = b.AddFloat("Temp", 21.5f);
    count = b.AddInteger("Count", 0);
    label = b.AddString("Label", "");
    b.Build(centre);
    run = std::make_unique<ScopedGraphicsRun>(centre, engine);
    // Until the table has joined the run, data would answer as in the test above.
    run->Join(table);
  }
  ~RunTableDataTest() override {
    // Ends the run while the table, engine and data centre still exist; left to member
    // destruction, the table, declared after run, would go first.
    run.reset();
  }

  // Declaration order matters: access is built on centre, and engine on access and builtins.
  CCenterData centre;
  CCenterDataAccess access;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::unique_ptr<ScopedGraphicsRun> run;
  // A table of the run and its run face.
  CDrawGrid table;
  CRunTableData data{&table};
  std::int32_t temp = 0, count = 0, label = 0;
};

TEST_F(RunTableDataTest, FreeTableCellShowsTheEvaluatedObject) {
  CDrawGrid grid;
  run->Join(grid);
  grid.m_grid.m_rowBottoms = {20};
  grid.m_grid.m_rowPens.resize(1);
  auto column = std::make_unique<CGridCol>();
  column->m_nRight = 40;
  auto cell = std::make_unique<CGridCell>();
  cell->m_strText = "1|0";
  cell->DeriveDisplayRule();
  cell->m_code = FloatExpr(Code().ReadFloat(temp));
  column->m_cells.push_back(std::move(cell));
  grid.m_grid.m_columns.push_back(std::move(column));
  EXPECT_EQ(1, grid.Update(nullptr, 0));
  EXPECT_EQ(grid.m_grid.GetCell(0, 0)->m_strText, "21.5 ");
  // Only the data centre changes; the next Update has to evaluate the cell again to notice it.
  // 3.25 is a tie at one decimal and is expected as 3.2.
  ASSERT_EQ(0u, centre.SetFloatValue(temp, 3.25f));
  EXPECT_EQ(1, grid.Update(nullptr, 0));
  EXPECT_EQ(grid.m_grid.GetCell(0, 0)->m_strText, "3.2 ");
  // With the value unchanged since the last pass, Update reports nothing to redraw.
  EXPECT_EQ(0, grid.Update(nullptr, 0));
}

TEST_F(RunTableDataTest, FormulaNamesAndWriteBackReachTheDataCentre) {
  CGridExpression formula;
  // The data must be set before the text, because names are resolved during parsing.
  formula.SetData(&data);
  // -1 means the text parsed. "count" finds the object added as "Count", and 21.5 * 2 + 0 gives
  // 43.
  ASSERT_EQ(-1, formula.SetText("Temp*2+ count"));
  double v = 0.0;
  ASSERT_EQ(0, formula.Evaluate(v));
  EXPECT_DOUBLE_EQ(v, 43.0);
  // A text object is no number: the name does not parse.
  EXPECT_NE(-1, formula.SetText("Label+1"));

  CHisGridCell cell;
  cell.SetData(&data);
  cell.m_bWriteBack = 1;
  cell.m_nOutputId = count;
  cell.m_nOutputType = CHisGridCell::kOutputInt;
  // The integer output drops the fraction toward zero: -3.7 is stored as -3, not -4.
  EXPECT_TRUE(cell.SetText("-3.7"));
  std::int32_t n = 0;
  ASSERT_EQ(0u, centre.GetIntValue(count, n));
  EXPECT_EQ(n, -3);
  cell.m_nOutputId = label;
  cell.m_nOutputType = CHisGridCell::kOutputText;
  // Not a valid number, so this shows that text output passes the string through unconverted.
  EXPECT_TRUE(cell.SetText("1.2.3"));
  CString text;
  ASSERT_EQ(0u, centre.GetStringValue(label, text));
  EXPECT_EQ(text, "1.2.3");
}

}  // namespace
