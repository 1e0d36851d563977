// Every device built-in of the second and third stages on random cells of
// every type: kind words, indexes, offsets, positions, counts and texts as a
// broken reply or broken code would give them. No call crashes or reaches
// outside a variable (the sanitizers watch), each pops and pushes exactly
// its shape, and no array passes its limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "DsDirect.h"

namespace {

// In either count -1 stands for a number known only at the call, so the test loop must replace it
// before using it.
struct Arity {
  std::uint32_t n;
  // -1 only for 271, whose pops depend on how many targets the call passes.
  int pops;
  // -1 only for 229, which pushes a result for a text argument and nothing for other types.
  int pushes;
};

// The built-ins of these stages and their cells (271: three plus two per target).
constexpr Arity kArities[] = {
    {126, 1, 1}, {127, 1, 1}, {128, 1, 1}, {129, 1, 1}, {130, 1, 1}, {131, 1, 1}, {132, 1, 1}, {133, 0, 1},
    {134, 2, 1}, {135, 1, 1}, {136, 1, 1}, {137, 1, 1}, {138, 1, 1}, {139, 1, 1}, {140, 1, 1}, {141, 1, 1},
    {179, 2, 1}, {180, 3, 1}, {184, 0, 1}, {208, 1, 1}, {217, 0, 0}, {220, 3, 1}, {221, 0, 0}, {226, 2, 1},
    {229, 1, -1}, {230, 0, 1}, {231, 1, 1}, {232, 3, 1}, {233, 3, 1}, {234, 3, 1}, {235, 3, 1}, {236, 4, 1},
    {237, 4, 1}, {238, 4, 1}, {239, 4, 1}, {240, 4, 1}, {241, 2, 1}, {242, 3, 1}, {243, 3, 1}, {244, 3, 1},
    {245, 3, 1}, {249, 5, 1}, {250, 3, 1}, {251, 3, 1}, {252, 3, 1}, {253, 4, 1}, {254, 3, 1}, {255, 3, 1},
    {256, 2, 1}, {257, 3, 1}, {258, 2, 1}, {271, -1, 1}, {272, 2, 1}, {273, 2, 1}, {274, 2, 1}, {275, 2, 1},
    {276, 3, 1}, {277, 3, 1}, {278, 3, 1}, {279, 3, 1}, {280, 0, 1}, {281, 1, 1}, {282, 2, 1}, {283, 1, 1},
    {284, 0, 0}, {285, 2, 1}, {286, 3, 1}, {287, 3, 1}, {288, 3, 1}, {289, 5, 1}, {290, 3, 1}, {291, 2, 1},
    {292, 5, 1}, {293, 4, 1}, {294, 4, 1}, {295, 4, 1}, {296, 4, 1}, {297, 5, 1}, {298, 5, 1}, {299, 6, 1},
    {300, 5, 1}, {338, 2, 1}, {339, 2, 1}, {340, 2, 1},
};

// One seeded generator feeds every choice, so the order of calls decides the values: an extra draw
// anywhere changes all later cells of that round.
class Cells {
public:
  explicit Cells(std::uint32_t seed) : m_rng(seed) {}
  // Uniform over 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest unsigned
  // value.
  std::uint32_t Below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_rng); }

  std::int32_t Word() {
    static const std::int32_t kEdges[] = {0, 1, -1, 2, 3, 4, 7, 8, 9, 16, 65535, 65536, INT32_MIN, INT32_MAX,
                                          INT32_MAX - 2, static_cast<std::int32_t>(DEVSCRIPT_REF_LOCAL),
                                          static_cast<std::int32_t>(DEVSCRIPT_REF_GLOBAL), -32769, 40000};
    switch (Below(3)) {
      case 0: return kEdges[Below(sizeof(kEdges) / sizeof(kEdges[0]))];
      // Gives -2 to 9: valid indexes of the six variables as well as values just outside at both
      // ends.
      case 1: return static_cast<std::int32_t>(Below(12)) - 2;
      default: return static_cast<std::int32_t>(m_rng());
    }
  }
  float Float() {
    static const float kEdges[] = {0.0f, 1.0f, -1.0f, 0.7f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(), 2147483648.0f, 65535.0f};
    // The 10 is the length of kEdges and must change with it.
    return Below(2) ? kEdges[Below(10)] : static_cast<float>(Word()) / 3.0f;
  }
  std::string Text() {
    static const char kChars[] = "%dDfF0123456789.+-,;Va \x80";
    std::string s;
    // The - 1 leaves out the terminating NUL, so a text holds 0 to 9 characters and no embedded
    // zero.
    for (std::uint32_t i = Below(10); i > 0; --i) s += kChars[Below(sizeof(kChars) - 1)];
    return s;
  }
  // A cell of any type; often one shaped like a reference word or index.
  void Push(DsDirect& d) {
    // Cases 3 and 4 both fall to the default, so two cells in five are integers and one in five
    // each is a float, text or byte.
    switch (Below(5)) {
      case 0: d.F(Float()); break;
      case 1: d.T(Text()); break;
      case 2: d.B(static_cast<std::uint8_t>(Below(256))); break;
      default: d.I(Word()); break;
    }
  }
  std::int32_t Type() {
    static const std::int32_t kTypes[] = {DSV_INT, DSV_FLOAT, DSV_STRING, DSV_INT_ARRAY, DSV_FLOAT_ARRAY,
                                          DSV_BYTE_ARRAY, DSV_STRING_ARRAY, DSV_BYTE};
    return kTypes[Below(8)];
  }

private:
  std::mt19937 m_rng;
};

// Checks all four array stores whatever the variable's type, so growth in a store that doesn't
// match the type shows up too.
void CheckLimits(const CDevScriptValue& v) {
  EXPECT_GE(v.m_nBound, 0);
  EXPECT_LE(v.m_nBound, DSV_MAX_BOUND);
  EXPECT_LE(v.m_arrInts.size(), static_cast<std::size_t>(DSV_MAX_BOUND));
  EXPECT_LE(v.m_arrFloats.size(), static_cast<std::size_t>(DSV_MAX_BOUND));
  EXPECT_LE(v.m_arrBytes.GetSize(), DSV_MAX_BOUND);
  EXPECT_LE(v.m_arrStrings.GetSize(), DSV_MAX_BOUND);
}

TEST(DevScriptDeviceFuzzTest, RandomCellsNeverBreakABuiltin) {
  constexpr int kRounds = 400;
  constexpr int kCallsPerRound = 60;
  constexpr int kSentinels = 3;
  for (int round = 0; round < kRounds; ++round) {
    // The seed depends only on the round (1, 7920, 15839 and so on), so a failing round can be
    // repeated by itself.
    Cells rnd(static_cast<std::uint32_t>(7919 * round + 1));
    DsDirect d;
    d.owner.channels.Add("A", static_cast<std::int32_t>(rnd.Below(7)) - 3);
    d.owner.channels.Add("a", 2);
    d.owner.channels.names.emplace_back("extra");  // tables of unequal lengths
    d.owner.data.Add("A", DsDataObjects::Object{1, 5, 0.0f, CString()});
    for (int i = 0; i < 6; ++i) d.Local(rnd.Type(), static_cast<std::int32_t>(rnd.Below(9)));
    for (int i = 0; i < 6; ++i) d.Global(rnd.Type(), static_cast<std::int32_t>(rnd.Below(9)));
    // The last variable refers to one of the first five. Drawing below 5 rules out a reference to
    // itself, which would make a chain without end.
    d.L(5).m_pRef = &d.L(static_cast<std::int32_t>(rnd.Below(5)));
    d.G(5).m_pRef = &d.G(static_cast<std::int32_t>(rnd.Below(5)));
    for (int call = 0; call < kCallsPerRound; ++call) {
      const Arity& a = kArities[rnd.Below(sizeof(kArities) / sizeof(kArities[0]))];
      // These lie under the arguments, so a built-in that pops one cell too many leaves a depth
      // below the expected one instead of meeting an empty stack.
      for (int i = 0; i < kSentinels; ++i) d.I(0x5A5A0000 + i);
      int pops = a.pops;
      if (a.n == 271) {
        const int targets = static_cast<int>(rnd.Below(4));
        for (int i = 0; i < 2 + 2 * targets; ++i) rnd.Push(d);
        // The count goes on last, on top, and is never random, because the expected pops follow
        // from it: with 2 targets, 6 random cells and the count make 3 + 2 * 2 = 7.
        d.I(targets);
        pops = 3 + 2 * targets;
      } else {
        for (int i = 0; i < pops; ++i) rnd.Push(d);
      }
      // The deepest argument, read before the call pops it. Without arguments this is just the top
      // sentinel, and the value goes unused.
      const CScriptValue first = d.engine.Stack().Peek(pops > 0 ? pops - 1 : 0);
      d.Call(a.n);
      ASSERT_FALSE(d.fault) << a.n;
      int pushes = a.pushes;
      if (a.n == 229) pushes = first.AsString() ? 1 : 0;
      EXPECT_EQ(d.depth, kSentinels + pushes) << a.n;
      // 217 answers 3 and leaves the result to the interpreter, hence its 0 pushes in the table.
      // The others must report 0, handled, even for senseless arguments.
      EXPECT_EQ(d.code, a.n == 217 ? 3 : 0) << a.n;
    }
    // Variables keep their contents through the 60 calls of a round, so this checks what the calls
    // built up together, not the effect of a single one.
    for (std::int32_t k = 0; k < 6; ++k) {
      CheckLimits(d.L(k));
      CheckLimits(d.G(k));
    }
    EXPECT_EQ(d.owner.channels.outside, 0);
  }
}

}  // namespace
