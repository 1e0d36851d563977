/*
 * Feeds single values through the deal methods and groups and compares the results with worked
 * numbers. The helpers Poly, Range, Table, UserTable and Func set a method's fields directly,
 * while the stream tests build methods from codes and hand-written bytes through CreateDealMethod
 * and LoadStream. Apply takes the work values, the current values and a channel index; the value
 * converted is the channel's current one, and other channels can supply bounds, references or
 * inputs. Groups chain their methods over a range of channels, and on output the kind of a channel
 * decides the direction.
 */
#include "devices/DevDealMethod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "common/ByteStream.h"
#include "devices/DevDealGroup.h"
#include "devices/DevObj.h"
#include "devices/DevTestStreams.h"
#include "support/ByteBuilder.h"

namespace {

// Term k is x to the power k combined with its coefficient, and the mode chooses how the
// coefficient enters. Terms not given get coefficient 0 and mode 1, so they add 0; entries past
// the sixth are ignored.
std::unique_ptr<CDevDealMethodDXS> Poly(std::vector<std::pair<float, std::int32_t>> terms) {
  auto m = std::make_unique<CDevDealMethodDXS>();
  for (int k = 0; k < 6; ++k) {
    m->m_coef[k] = k < static_cast<int>(terms.size()) ? terms[static_cast<size_t>(k)].first : 0.0f;
    m->m_mode[k] = k < static_cast<int>(terms.size()) ? terms[static_cast<size_t>(k)].second : 1;
  }
  return m;
}

// Bounds 0 and 1 span the input, 2 and 3 the output: with 4, 20, 0, 100 the value 12 gives (12 -
// 4) / 16 * 100 = 50. Mode 0 takes a bound as written, mode 1 takes it as the index of a work
// channel. The modes vector needs at least four entries, since it is indexed without a check.
std::unique_ptr<CDevDealMethodGCZH> Range(float b0, float b1, float b2, float b3,
                                          std::vector<std::int32_t> modes = {0, 0, 0, 0}) {
  auto m = std::make_unique<CDevDealMethodGCZH>();
  const float b[4] = {b0, b1, b2, b3};
  for (int k = 0; k < 4; ++k) {
    m->m_bound[k] = b[k];
    m->m_boundMode[k] = modes[static_cast<size_t>(k)];
  }
  return m;
}

// Values are looked up in signal and interpolated to engineering; ref -1 means no reference
// channel.
std::unique_ptr<CDevDealMethodCBJS> Table(std::vector<float> signal, std::vector<float> eng,
                                          std::int32_t ref) {
  auto m = std::make_unique<CDevDealMethodCBJS>();
  m->m_signal = std::move(signal);
  m->m_engineering = std::move(eng);
  m->m_nRefChannel = ref;
  return m;
}

// Direction 0 converts from a to b, 1 from b to a.
std::unique_ptr<CDevDealMethodCBJSZDY> UserTable(std::vector<float> a, std::vector<float> b,
                                                 std::int32_t direction) {
  auto m = std::make_unique<CDevDealMethodCBJSZDY>();
  m->m_tableA = std::move(a);
  m->m_tableB = std::move(b);
  m->m_nDirection = direction;
  return m;
}

// Operations 0 to 4 are sum, mean, largest, smallest and the root term; an unknown number hands x
// back.
std::unique_ptr<CDevDealMethodHSDY> Func(std::int32_t op, std::vector<std::int32_t> inputs) {
  auto m = std::make_unique<CDevDealMethodHSDY>();
  m->m_nOperation = op;
  m->m_inputs = std::move(inputs);
  return m;
}

struct MethodCase {
  const char* what;
  // A factory instead of the method itself keeps the row copyable: the vector is filled from an
  // initializer list, which copies its elements, and a unique_ptr member would rule that out.
  std::function<std::unique_ptr<CDevDealMethodBase>()> make;
  DealValues work;
  DealValues current;
  std::int32_t channel;
  bool inverse;
  double expect;  // NAN: not a number expected
};

TEST(DevDealMethod, ApplyTable) {
  const double nan = std::nan("");
  // In the polynomial rows mode 2 divides the power by the coefficient (3 / 2), and modes -1 and
  // -2 take the coefficient as a channel index, cut to an integer: 1.9 reads current[1] = 4, so 3
  // / 4 = 0.75. The work-bound row reads 20 from work[1], where current[1] is 0, so a mix-up of
  // the two arrays shows. Table rows interpolate between neighbours: 15 lies halfway from 10 to
  // 20, hence 100 + 300 / 2 = 250. The root term of 2, 4, 6 is the root of 4 + 0 + 4, the squared
  // distances from the mean.
  const std::vector<MethodCase> cases = {
      {"reciprocal of 0", [] { return std::make_unique<CDevDealMethodDS>(); }, {0}, {0}, 0, false, 0},
      {"reciprocal of 4", [] { return std::make_unique<CDevDealMethodDS>(); }, {0}, {4}, 0, false, 0.25},
      {"reciprocal of nan", [] { return std::make_unique<CDevDealMethodDS>(); }, {0}, {static_cast<float>(nan)}, 0, false, 0},
      {"root of -9", [] { return std::make_unique<CDevDealMethodKF>(); }, {0}, {-9}, 0, false, 3},
      {"poly defaults are identity", [] { return std::make_unique<CDevDealMethodDXS>(); }, {0}, {3}, 0, false, 3},
      {"poly 1 + 2x^2 at 3", [] { return Poly({{1, 1}, {0, 1}, {2, 1}}); }, {0}, {3}, 0, false, 19},
      {"poly x / 2 at 3", [] { return Poly({{0, 1}, {2, 2}}); }, {0}, {3}, 0, false, 1.5},
      {"poly x * current[4]", [] { return Poly({{0, 1}, {4, -1}}); }, {0, 0, 0, 0, 0}, {3, 0, 0, 0, 5}, 0, false, 15},
      {"poly x / current[1]", [] { return Poly({{0, 1}, {1.9f, -2}}); }, {0, 0}, {3, 4}, 0, false, 0.75},
      {"poly mode 0 adds nothing", [] { return Poly({{7, 0}, {1, 1}}); }, {0}, {3}, 0, false, 3},
      {"poly channel term outside the channels reads nothing", [] { return Poly({{1, 1}, {9, -1}}); }, {0}, {3}, 0, false, 1},
      {"poly negative channel term reads nothing", [] { return Poly({{1, 1}, {-1, -2}}); }, {0}, {3}, 0, false, 1},
      {"range 12 in 4..20 -> 50", [] { return Range(4, 20, 0, 100); }, {0}, {12}, 0, false, 50},
      {"range 2 clamps to 0", [] { return Range(4, 20, 0, 100); }, {0}, {2}, 0, false, 0},
      {"range 25 clamps to 100", [] { return Range(4, 20, 0, 100); }, {0}, {25}, 0, false, 100},
      {"range inverse 50 -> 12", [] { return Range(4, 20, 0, 100); }, {0}, {50}, 0, true, 12},
      {"range defaults 6000 -> 100", [] { return std::make_unique<CDevDealMethodGCZH>(); }, {0}, {6000}, 0, false, 100},
      {"range defaults -7 -> 0", [] { return std::make_unique<CDevDealMethodGCZH>(); }, {0}, {-7}, 0, false, 0},
      {"range defaults 2500 -> 50", [] { return std::make_unique<CDevDealMethodGCZH>(); }, {0}, {2500}, 0, false, 50},
      {"range equal bounds widen to 10..11", [] { return Range(10, 10, 0, 100); }, {0}, {10.5f}, 0, false, 50},
      {"range reversed input range clamps", [] { return Range(20, 4, 0, 100); }, {0}, {30}, 0, false, 0},
      {"range bound from work channel", [] { return Range(4, 1, 0, 100, {0, 1, 0, 0}); }, {0, 20}, {12, 0}, 0, false, 50},
      {"range bound channel outside leaves x", [] { return Range(4, 7, 0, 100, {0, 1, 0, 0}); }, {0, 20}, {12, 0}, 0, false, 12},
      {"table 5 -> 50", [] { return Table({0, 10, 20}, {0, 100, 400}, -1); }, {0}, {5}, 0, false, 50},
      {"table 15 -> 250", [] { return Table({0, 10, 20}, {0, 100, 400}, -1); }, {0}, {15}, 0, false, 250},
      {"table -1 -> 0", [] { return Table({0, 10, 20}, {0, 100, 400}, -1); }, {0}, {-1}, 0, false, 0},
      {"table 30 -> 400", [] { return Table({0, 10, 20}, {0, 100, 400}, -1); }, {0}, {30}, 0, false, 400},
      {"descending table 15 -> 250", [] { return Table({20, 10, 0}, {400, 100, 0}, -1); }, {0}, {15}, 0, false, 250},
      {"one entry table", [] { return Table({3}, {42}, -1); }, {0}, {-100}, 0, false, 42},
      {"tables of different lengths", [] { return Table({0, 1}, {5}, -1); }, {0}, {1}, 0, false, 0},
      // Reference 100 (engineering) is signal 10; 10 + 5 = 15 gives 250.
      {"table with reference channel", [] { return Table({0, 10, 20}, {0, 100, 400}, 1); }, {0, 100}, {5, 0}, 0, false, 250},
      {"reference channel outside leaves x", [] { return Table({0, 10, 20}, {0, 100, 400}, 2); }, {0, 100}, {5, 0}, 0, false, 5},
      {"user table A to B", [] { return UserTable({0, 10}, {0, 50}, 0); }, {0}, {4}, 0, false, 20},
      {"user table B to A", [] { return UserTable({0, 10}, {0, 50}, 1); }, {0}, {20}, 0, false, 4},
      {"sum of inputs", [] { return Func(0, {1, 2}); }, {0, 0, 0}, {9, 2, 3}, 0, false, 5},
      {"sum of no inputs", [] { return Func(0, {}); }, {0}, {9}, 0, false, 0},
      {"mean 2 4 9", [] { return Func(1, {0, 1, 2}); }, {0, 0, 0}, {2, 4, 9}, 0, false, 5},
      {"mean of no inputs", [] { return Func(1, {}); }, {0}, {9}, 0, false, nan},
      {"largest", [] { return Func(2, {1, 2}); }, {0, 0, 0}, {9, -2, 3}, 0, false, 3},
      {"largest of none", [] { return Func(2, {}); }, {0}, {9}, 0, false, 9},
      {"smallest", [] { return Func(3, {1, 2}); }, {0, 0, 0}, {9, -2, 3}, 0, false, -2},
      {"root term 2 4 6", [] { return Func(4, {0, 1, 2}); }, {0, 0, 0}, {2, 4, 6}, 0, false, std::sqrt(8.0)},
      {"unknown operation keeps x", [] { return Func(9, {0}); }, {0}, {7}, 0, false, 7},
      {"inputs outside the channels are left out", [] { return Func(0, {0, 5, -1, 1}); }, {0, 0}, {2, 3}, 0, false, 5},
      {"smallest with every input outside keeps x", [] { return Func(3, {4, 8}); }, {0, 0}, {2, 3}, 1, false, 3},
      {"base method gives 0", [] { return std::make_unique<CDevDealMethodBase>(); }, {0}, {7}, 0, false, 0},
  };
  for (const MethodCase& c : cases) {
    auto method = c.make();
    DealValues work = c.work;
    DealValues current = c.current;
    const float got = c.inverse ? method->ApplyInverse(work, current, c.channel)
                                : method->Apply(work, current, c.channel);
    // NaN compares unequal to everything and would fail EXPECT_NEAR, so the mean of no inputs
    // needs this branch.
    if (std::isnan(c.expect)) {
      EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
    } else {
      EXPECT_NEAR(got, c.expect, 1e-4) << c.what;
    }
  }
}

// Each result is the mean of the new value and the previous result: 10 first, then (10 + 20) / 2 =
// 15, then (15 + 20) / 2 = 17.5.
TEST(DevDealMethod, FilterAveragesWithThePreviousResultAndRestartsAtInit) {
  CDevDealMethodLB filter;
  DealValues work(1);
  DealValues current(1);
  std::vector<float> got;
  for (float v : {10.0f, 20.0f, 20.0f}) {
    current[0] = v;
    got.push_back(filter.Apply(work, current, 0));
  }
  EXPECT_EQ(got, (std::vector<float>{10.0f, 15.0f, 17.5f}));
  CDevObj device;
  // Without the restart, 40 would be averaged with 17.5 to 28.75.
  filter.InitForDevice(&device);
  current[0] = 40.0f;
  EXPECT_EQ(filter.Apply(work, current, 0), 40.0f);
}

// 0x100, the base method's code, gives no object just like an unknown code, so the group's loader
// has to tell the two apart by the code itself.
TEST(DevDealMethod, CreateDealMethodByCode) {
  EXPECT_EQ(CreateDealMethod(0x100), nullptr);
  EXPECT_EQ(CreateDealMethod(0x109), nullptr);
  EXPECT_EQ(CreateDealMethod(0), nullptr);
  for (std::int32_t code = 0x101; code <= 0x108; ++code) {
    auto method = CreateDealMethod(code);
    ASSERT_NE(method, nullptr) << code;
    EXPECT_EQ(method->GetTypeCode(), code);
  }
}

TEST(DevDealMethodStream, FormsReadFromHandWrittenBytesAndWriteBackIdentical) {
  struct Case { std::int32_t code; CTestBytes bytes; };
  const std::vector<Case> cases = {
      {0x101, CTestBytes().I32(2).F32(0).F32(100).I32(2).F32(0).F32(10).I32(5).I32(3)},
      {0x102, CTestBytes().I32(1).F32(1.5f).I32(1).F32(2.5f).I32(1)},
      {0x103, CTestBytes()},
      {0x104, CTestBytes().F32(1).I32(1).F32(2).I32(2).F32(3).I32(-1).F32(0).I32(1).F32(0).I32(1).F32(5).I32(-2)},
      {0x105, CTestBytes().F32(4).I32(0).F32(20).I32(1).F32(0).I32(0).F32(100).I32(0)},
      {0x106, CTestBytes().I32(2).I32(3).I32(4).I32(5).Str("lib.so").Str("f")},
      {0x107, CTestBytes()},
      {0x108, CTestBytes()},
  };
  // Codes 0x103, 0x107 and 0x108 store no fields, so their byte lists are empty and the cut loop
  // below does not run for them.
  for (const Case& c : cases) {
    auto method = CreateDealMethod(c.code);
    auto in = Reading(c.bytes);
    ASSERT_TRUE(method->LoadStream(*in)) << c.code;
    EXPECT_EQ(Written(*method), c.bytes.vec()) << c.code;
    // Every cut of a form with fields fails.
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      auto fresh = CreateDealMethod(c.code);
      auto part = Reading(CTestBytes().Raw(std::vector<BYTE>(c.bytes.vec().begin(), c.bytes.vec().begin() + static_cast<long>(cut))));
      EXPECT_FALSE(fresh->LoadStream(*part)) << c.code << " cut " << cut;
    }
  }
  // The round trip alone cannot tell swapped tables, so the same bytes are checked field by field:
  // the engineering table comes first in the stream, the signal table second.
  auto table = std::make_unique<CDevDealMethodCBJS>();
  auto in = Reading(CTestBytes().I32(2).F32(0).F32(100).I32(2).F32(0).F32(10).I32(5).I32(3));
  ASSERT_TRUE(table->LoadStream(*in));
  EXPECT_EQ(table->m_engineering, (std::vector<float>{0, 100}));
  EXPECT_EQ(table->m_signal, (std::vector<float>{0, 10}));
  EXPECT_EQ(table->m_nTableWord, 5);
  EXPECT_EQ(table->m_nRefChannel, 3);
}

// 0x40000000 floats take 2^32 bytes, a size that becomes 0 in 32-bit arithmetic, while just four
// bytes follow the count. The count therefore has to be compared with what is left in the stream.
TEST(DevDealMethodStream, TableCountBeyondTheBytesIsRefused) {
  auto method = CreateDealMethod(0x101);
  auto in = Reading(CTestBytes().I32(0x40000000).F32(1));
  EXPECT_FALSE(method->LoadStream(*in));
}

// A group is stored as the method count, each code followed by that method's fields, then the
// first and last channel, both inclusive, and the name. The count of 3 includes the base code.
CTestBytes GroupBytes(std::int32_t first, std::int32_t last) {
  // A range conversion 0..10 -> 0..100, then the base code (no form), then
  // a reciprocal.
  return CTestBytes().I32(3).I32(0x105).F32(0).I32(0).F32(10).I32(0).F32(0).I32(0).F32(100).I32(0)
      .I32(0x100).I32(0x103).I32(first).I32(last).Str("g");
}

TEST(DevDealGroup, StreamFormSkipsTheBaseCodeAndRefusesUnknownOnes) {
  CDevDealGroup group;
  auto in = Reading(GroupBytes(1, 2));
  ASSERT_TRUE(group.LoadStream(*in));
  ASSERT_EQ(group.m_methods.size(), 2u);
  EXPECT_EQ(group.m_methods[0]->GetTypeCode(), 0x105);
  EXPECT_EQ(group.m_methods[1]->GetTypeCode(), 0x103);
  EXPECT_EQ(group.m_strName, "g");
  // The skipped base code is gone for good: the count is written as 2, so these bytes differ from
  // the ones read.
  EXPECT_EQ(Written(group), CTestBytes().I32(2).I32(0x105).F32(0).I32(0).F32(10).I32(0).F32(0).I32(0).F32(100).I32(0)
                                .I32(0x103).I32(1).I32(2).Str("g").vec());
  auto bad = Reading(CTestBytes().I32(1).I32(0x1FF).I32(0).I32(0).Str("x"));
  EXPECT_FALSE(group.LoadStream(*bad));
  // A failed load leaves the group as it was, here with the content of the successful load before
  // it.
  EXPECT_EQ(group.m_methods.size(), 2u);
  EXPECT_EQ(group.m_strName, "g");
}

// Channel kinds: 0 float in, 1 integer in, 2 float out, 3 string in, 4 event in, 5 integer out.
const std::vector<std::int32_t> kKinds = {2, 1, -2, 3, 4, -1};

TEST(DevDealGroup, DirectionsTable) {
  struct Case {
    const char* what;
    std::int32_t first;
    std::int32_t last;
    bool output;
    DealValues expect;
  };
  const DealValues in = {5, 2, 4, 5, 5, 10};
  // Input: numeric inputs 0 and 1 get range then reciprocal: 5 -> 50 -> 0.02,
  // 2 -> 20 -> 0.05. Output: numeric outputs 2 and 5 get both: 4 -> 40 -> 0.025,
  // 10 -> 100 -> 0.01; numeric inputs get only the inverse range: 5 -> 0.5, 2 -> 0.2.
  const std::vector<Case> cases = {
      {"input over all", 0, 5, false, {0.02f, 0.05f, 4, 5, 5, 10}},
      {"output over all", 0, 5, true, {0.5f, 0.2f, 0.025f, 5, 5, 0.01f}},
      {"input range 1..1", 1, 1, false, {5, 0.05f, 4, 5, 5, 10}},
      {"output last beyond the channels", 4, 99, true, {5, 2, 4, 5, 5, 0.01f}},
      {"first above last processes nothing", 5, 3, true, {5, 2, 4, 5, 5, 10}},
      {"negative first starts at 0", -3, 0, false, {0.02f, 2, 4, 5, 5, 10}},
  };
  for (const Case& c : cases) {
    CDevDealGroup group;
    auto stream = Reading(GroupBytes(c.first, c.last));
    ASSERT_TRUE(group.LoadStream(*stream));
    DealValues current = in;
    DealValues work = in;
    if (c.output) {
      group.ApplyOutput(work, current, kKinds);
    } else {
      group.ApplyInput(work, current, kKinds);
    }
    for (size_t i = 0; i < in.size(); ++i) {
      EXPECT_NEAR(current[i], c.expect[i], 1e-6) << c.what << " channel " << i;
      // Results go into both arrays, so a later method that reads a bound or reference from work
      // sees converted values.
      EXPECT_EQ(work[i], current[i]) << c.what << " channel " << i;
    }
  }
}

TEST(DevDealGroup, ValueArraysShorterThanTheKindsAreNotOverrun) {
  CDevDealGroup group;
  auto stream = Reading(GroupBytes(0, 5));
  ASSERT_TRUE(group.LoadStream(*stream));
  // Six kinds and the range 0 to 5 meet only two values; processing ends at the shorter length and
  // does not grow the array.
  DealValues work = {5, 2};
  DealValues current = {5, 2};
  group.ApplyInput(work, current, kKinds);
  EXPECT_NEAR(current[0], 0.02f, 1e-6);
  EXPECT_NEAR(current[1], 0.05f, 1e-6);
  EXPECT_EQ(current.size(), 2u);
}

TEST(DevDealGroup, TwoGroupsOverTheSameChannelBothApply) {
  CDevDealGroup a;
  CDevDealGroup b;
  auto sa = Reading(GroupBytes(0, 0));
  auto sb = Reading(GroupBytes(0, 0));
  ASSERT_TRUE(a.LoadStream(*sa));
  ASSERT_TRUE(b.LoadStream(*sb));
  DealValues work = {5};
  DealValues current = {5};
  const std::vector<std::int32_t> kinds = {2};
  // The second group takes the first one's result as its input; if both read the original 5, the
  // outcome would be 0.02 again.
  a.ApplyInput(work, current, kinds);
  b.ApplyInput(work, current, kinds);
  // 5 -> 0.02, then 0.02 -> 0.2 -> 5.
  EXPECT_NEAR(current[0], 5.0f, 1e-4);
}

}  // namespace
