/*
 * Checks the set-point profile itself, without a dialog: interpolation, sorting, editing of
 * points, size limits and the two stored forms. Most tests build a profile from time and value
 * pairs with one helper and read the rows back with another. A profile keeps its raw rows and a
 * derived list of valid points; the derived list has to be rebuilt when the rows are written
 * directly, because lookups by time go by it. Tests that can raise a message box use a fixture
 * that records the boxes and supplies the answers.
 */
#include <gtest/gtest.h>

#include "common/ByteStream.h"
#include "curves/CurvesTestSupport.h"
#include "curves/PlanRecipe.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/MessageBox.h"

namespace {

// Fills the two parallel vectors directly, always in pairs so that they stay equally long, and
// therefore has to rebuild the valid points itself.
CPlanRecipe WithPoints(const std::vector<std::pair<float, float>>& points, int mode = 1) {
  CPlanRecipe r;
  r.EntryMode = mode;
  for (const auto& p : points) {
    r.Times.push_back(p.first);
    r.Values.push_back(p.second);
  }
  r.RebuildValidPoints();
  return r;
}

std::vector<std::pair<float, float>> Points(const CPlanRecipe& r) {
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i < r.GetPointCount(); ++i) {
    float t = 0, v = 0;
    r.GetPoint(i, t, v);
    out.emplace_back(t, v);
  }
  return out;
}

class PlanRecipeBoxTest : public ::testing::Test {
protected:
  void SetUp() override { SetMessageBoxBackend(&boxes); }
  // The backend is global, so it is reset before the `boxes` member it points to is destroyed.
  void TearDown() override { SetMessageBoxBackend(nullptr); }
  CHeadlessMessageBoxes boxes;
};

TEST(PlanRecipeTest, NewRecipe) {
  CPlanRecipe r;
  EXPECT_EQ(Utf8FromGbk(r.Name), "未命名");
  EXPECT_EQ(r.EntryMode, 1);
  EXPECT_EQ(r.TimeUnit, 0);
  EXPECT_EQ(r.GetPointCount(), 0);
  float v = 0;
  // Without points the lookup gives -1, the same answer as for a time after the last point.
  EXPECT_EQ(r.ValueAt(0, v), -1);
}

TEST(PlanRecipeTest, FivePointExample) {
  // The row at -1 is unset and the second row at 60 repeats a time, so both are left out, and the
  // valid points are (0,10), (60,20) and (120,0). Between them the value runs linearly: 30 gives
  // 15 and 90 gives 10. A time before the first point returns 0 and one after the last returns -1.
  const CPlanRecipe r = WithPoints({{0, 10}, {60, 20}, {60, 30}, {-1, 5}, {120, 0}});
  ASSERT_EQ(r.GetValidCount(), 3);
  float t = 0, v = 0;
  r.GetValidPoint(1, t, v);
  EXPECT_EQ(t, 60);
  EXPECT_EQ(v, 20);
  r.GetValidPoint(2, t, v);
  EXPECT_EQ(t, 120);
  EXPECT_EQ(v, 0);
  struct Case {
    float at;
    int result;
    float value;
  };
  for (const Case& c : {Case{30, 1, 15}, Case{60, 1, 20}, Case{90, 1, 10}, Case{0, 1, 10}, Case{120, 1, 0},
                        Case{-0.5f, 0, 0}, Case{121, -1, 0}}) {
    float got = -99;
    EXPECT_EQ(r.ValueAt(c.at, got), c.result) << c.at;
    if (c.result == 1) {
      EXPECT_FLOAT_EQ(got, c.value) << c.at;
    }
  }
  // This lookup goes by raw rows: row 3 is unset, so it steps back to row 2 and finds (60,30), a
  // point the valid list does not contain.
  EXPECT_EQ(r.GetPointOrPrevious(3, t, v), 1);
  EXPECT_EQ(t, 60);
  EXPECT_EQ(v, 30);
}

TEST(PlanRecipeTest, SinglePoint) {
  const CPlanRecipe r = WithPoints({{5, 7}});
  float v = 0;
  EXPECT_EQ(r.ValueAt(5, v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(r.ValueAt(4, v), 0);
  EXPECT_EQ(r.ValueAt(6, v), -1);
}

TEST(PlanRecipeTest, AbsoluteEntrySortKeepsUnsetRows) {
  // The unset row keeps its place in the middle while the set rows are sorted around it.
  CPlanRecipe r = WithPoints({{50, 1}, {-1, 9}, {10, 2}}, 0);
  r.SortPoints();
  EXPECT_EQ(Points(r), (std::vector<std::pair<float, float>>{{10, 2}, {-1, 9}, {50, 1}}));
  CPlanRecipe many = WithPoints({{30, 3}, {10, 1}, {20, 2}, {5, 0}, {25, 9}}, 0);
  many.SortPoints();
  EXPECT_EQ(Points(many), (std::vector<std::pair<float, float>>{{5, 0}, {10, 1}, {20, 2}, {25, 9}, {30, 3}}));
  // In relative entry the order of the rows carries the meaning, so sorting leaves them alone even
  // when the times go down.
  CPlanRecipe relative = WithPoints({{50, 1}, {10, 2}}, 1);
  relative.SortPoints();
  EXPECT_EQ(Points(relative), (std::vector<std::pair<float, float>>{{50, 1}, {10, 2}}));
}

TEST(PlanRecipeTest, InsertAndDeletePoints) {
  CPlanRecipe r = WithPoints({{0, 1}, {30, 2}});
  // In mode 1 the new row takes the time 30 of the row it pushes down, with the value 0. An index
  // past the end appends a row with the last time. In mode 2 the new row starts at time 0.
  r.InsertPoint(1);
  EXPECT_EQ(Points(r), (std::vector<std::pair<float, float>>{{0, 1}, {30, 0}, {30, 2}}));
  r.InsertPoint(99);
  EXPECT_EQ(Points(r).back(), (std::pair<float, float>{30, 0}));
  CPlanRecipe absolute = WithPoints({{0, 1}, {30, 2}}, 2);
  absolute.InsertPoint(1);
  EXPECT_EQ(Points(absolute)[1], (std::pair<float, float>{0, 0}));
  r.DeletePoint(7);
  EXPECT_EQ(r.GetPointCount(), 4);
  r.DeletePoint(0);
  EXPECT_EQ(r.GetPointCount(), 3);
  EXPECT_EQ(r.SetPoint(3, 1, 1), 0);
  EXPECT_EQ(r.SetPoint(0, 5, 6), 1);
  // The rows are now (5,6), (30,2) and (30,0). The repeated 30 counts once, which leaves two valid
  // points and shows that SetPoint rebuilt the list.
  EXPECT_EQ(r.GetValidCount(), 2);
}

TEST(PlanRecipeTest, EqualityIgnoresOnlyTheNameCase) {
  CPlanRecipe a = WithPoints({{0, 1}});
  a.Name = "Ramp";
  CPlanRecipe b = a;
  b.Name = "RAMP";
  EXPECT_TRUE(a == b);
  b.TimeUnit = 1;
  EXPECT_TRUE(a != b);
  b = a;
  b.Values[0] = 2;
  EXPECT_FALSE(a == b);
}

TEST_F(PlanRecipeBoxTest, PointCountLimits) {
  CPlanRecipe r;
  r.SetPointCount(10000);
  EXPECT_EQ(r.GetPointCount(), 10000);
  EXPECT_TRUE(boxes.GetRecords().empty());
  // A refused count leaves the size as it was and shows one box each time, for a negative number
  // as well.
  for (int n : {10001, -1}) {
    r.SetPointCount(n);
    EXPECT_EQ(r.GetPointCount(), 10000);
  }
  const auto records = boxes.GetRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Utf8FromGbk(records[0].text), "输入的数目超出范围！");
  EXPECT_EQ(records[0].style & MB_TYPEMASK, MB_OK);
}

TEST_F(PlanRecipeBoxTest, ShrinkingAsksFirst) {
  CPlanRecipe r = WithPoints({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
  // No keeps all five points; only the Yes to the second question cuts the list to three.
  boxes.QueueAnswer(IDNO);
  r.SetPointCount(3);
  EXPECT_EQ(r.GetPointCount(), 5);
  boxes.QueueAnswer(IDYES);
  r.SetPointCount(3);
  EXPECT_EQ(r.GetPointCount(), 3);
  EXPECT_EQ(r.GetValidCount(), 3);
  const auto records = boxes.GetRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].style & MB_TYPEMASK, MB_YESNO);
  EXPECT_EQ(Utf8FromGbk(records[0].text), "输入的值小于当前分段点个数，继续将丢弃多余的分段点，是否继续？");
  r.SetPointCount(4);
  // Growing fills up with (0,0) even in mode 1, unlike InsertPoint, which repeats a time.
  EXPECT_EQ(Points(r).back(), (std::pair<float, float>{0, 0}));
}

CTestBytes ArchiveForm() {
  CTestBytes b;
  ArStr(b, "p");
  // After the name come the unit (2), the mode (0), the number of points and then time and value
  // in turn. Unit and mode differ on purpose, so reading them in the wrong order would show.
  b.I32(2).I32(0).I32(2).F32(0).F32(1.5f).F32(10).F32(100);
  return b;
}

TEST(PlanRecipeTest, ArchiveFormHasUnitBeforeMode) {
  CArchive in(ArchiveForm().Array());
  CPlanRecipe r;
  r.Serialize(in);
  EXPECT_STREQ(r.Name, "p");
  EXPECT_EQ(r.TimeUnit, 2);
  EXPECT_EQ(r.EntryMode, 0);
  EXPECT_EQ(Points(r), (std::vector<std::pair<float, float>>{{0, 1.5f}, {10, 100}}));
  EXPECT_EQ(r.GetValidCount(), 2);
  CArchive out;
  r.Serialize(out);
  // Writing the profile again must give the same bytes, so reader and writer cannot drift apart
  // unnoticed.
  EXPECT_EQ(out.GetBytes(), ArchiveForm().vec());
}

TEST(PlanRecipeTest, TruncatedArchiveLeavesTheRecipe) {
  std::vector<BYTE> bytes = ArchiveForm().vec();
  // The last value lacks one byte. The read throws, and the profile still has its earlier single
  // point, so nothing half read is taken over.
  bytes.resize(bytes.size() - 1);
  CArchive in(bytes.data(), bytes.size());
  CPlanRecipe r = WithPoints({{1, 1}});
  EXPECT_THROW(r.Serialize(in), CArchiveException);
  EXPECT_EQ(r.GetPointCount(), 1);
  CTestBytes huge;
  // A count of 0x10000000 points would need 2 GiB at eight bytes each, and no data follows. It
  // must end in the archive exception.
  ArStr(huge, "p").I32(0).I32(1).I32(0x10000000);
  CArchive in2(huge.Array());
  EXPECT_THROW(r.Serialize(in2), CArchiveException);
}

TEST(PlanRecipeTest, StreamForm) {
  CTestBytes b;
  b.Str("q").I32(1).I32(1).I32(1).F32(5).F32(7);
  CByteStream stream;
  stream.Write(b.vec().data(), static_cast<std::int32_t>(b.size()));
  // The stream is finished after writing and then switched to mode 0, which makes SerializeStream
  // read.
  stream.Finish();
  stream.SetMode(0);
  CPlanRecipe r;
  ASSERT_TRUE(r.SerializeStream(stream));
  EXPECT_STREQ(r.Name, "q");
  EXPECT_EQ(Points(r), (std::vector<std::pair<float, float>>{{5, 7}}));
  CByteStream out;
  r.SerializeStream(out);
  out.Finish();
  ASSERT_NE(out.GetDataOrNull(), nullptr);
  EXPECT_EQ(out.GetDataOrNull()->vec(), b.vec());

  CTestBytes shortBytes;
  // The header promises three points but only one float follows. The stream form reports this by
  // returning false instead of throwing, and the profile read before keeps its single point.
  shortBytes.Str("q").I32(1).I32(1).I32(3).F32(5);
  CByteStream in;
  in.Write(shortBytes.vec().data(), static_cast<std::int32_t>(shortBytes.size()));
  in.Finish();
  in.SetMode(0);
  EXPECT_FALSE(r.SerializeStream(in));
  EXPECT_STREQ(r.Name, "q");
  EXPECT_EQ(r.GetPointCount(), 1);
}

}  // namespace
