// The numeric and bit built-ins.
#include <cmath>
#include <limits>

#include "ScriptTestSupport.h"
#include "script/NumericBuiltins.h"

namespace {

// One call of a built-in with one argument: n is the built-in's number, x its operand and expected
// the answer.
struct FloatFnCase {
  std::uint32_t n;
  float x;
  float expected;
};

class FloatFunctionTest : public ScriptEngineTest, public ::testing::WithParamInterface<FloatFnCase> {};

TEST_P(FloatFunctionTest, ComputesInDoublePrecision) {
  const FloatFnCase& c = GetParam();
  // The operand goes through compiled code and the engine, so this covers the call path as well as
  // the function. The comparison allows a few units in the last place, because the answer comes
  // back as a float.
  EXPECT_FLOAT_EQ(c.expected, EvalF(Code().PushF(c.x).Call(c.n)));
}

INSTANTIATE_TEST_SUITE_P(
    Functions, FloatFunctionTest,
    ::testing::Values(FloatFnCase{0, 1.0f, 0.78539816f}, FloatFnCase{1, 0.0f, 1.0f},
                      FloatFnCase{1, 3.14159265f, -1.0f}, FloatFnCase{2, 1.57079633f, 1.0f},
                      FloatFnCase{3, 0.78539816f, 1.0f}, FloatFnCase{4, 1.0f, 2.7182818f},
                      FloatFnCase{5, 2.7182818f, 1.0f}, FloatFnCase{6, 16.0f, 4.0f},
                      FloatFnCase{7, -2.5f, 2.5f}, FloatFnCase{8, 3.0f, 1.0f}, FloatFnCase{8, -0.1f, -1.0f},
                      FloatFnCase{8, 0.0f, 0.0f}, FloatFnCase{8, -0.0f, 0.0f}, FloatFnCase{8, 1e-30f, 1.0f}));

TEST_F(ScriptEngineTest, DomainErrorsGiveTheLibrarysResultAndTheRunGoesOn) {
  const std::int32_t x = data.AddFloat(0.0f);
  float r;
  // Both domain errors happen in one evaluation: the root of -4 is stored in x first, then the
  // logarithm of 0 becomes the result. If the first error stopped the run, r would get no value,
  // hence the ASSERT.
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().PushF(-4.0f).Call(6).StoreFloat(x).PushF(0.0f).Call(5)), r));
  EXPECT_TRUE(std::isnan(data.At(x).f));
  EXPECT_TRUE(std::isinf(r) && r < 0);
  // Sign of a NaN is -1.
  EXPECT_EQ(-1.0f, EvalF(Code().PushF(-4.0f).Call(6).Call(8)));
}

struct BitCase {
  std::uint32_t n;
  std::int32_t a;
  std::int32_t b;
  std::int32_t expected;
};

class BitFunctionTest : public ScriptEngineTest, public ::testing::WithParamInterface<BitCase> {};

TEST_P(BitFunctionTest, WorksOnThirtyTwoBitWords) {
  const BitCase& c = GetParam();
  // No case expects 12345, so a call that stores nothing fails instead of passing by chance.
  const std::int32_t out = data.AddInt(12345);
  Code body;
  body.PushI(c.a);
  // Number 91 takes one operand. A pushed b would lie on top of the stack and be complemented in
  // place of a.
  if (c.n != 91) body.PushI(c.b);
  body.Call(c.n).StoreInt(out);
  float r;
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(body), r));
  EXPECT_EQ(c.expected, data.At(out).i);
}

// Bit numbers and shift counts wrap at 32: testing bit 34 of 4 looks at bit 2 and gives 1, and
// shifting 5 by 32 leaves 5. The right shift (96) fills with zeros, so -8 by 1 gives 0x7FFFFFFC
// and not -4.
INSTANTIATE_TEST_SUITE_P(
    Bits, BitFunctionTest,
    ::testing::Values(BitCase{88, 0x0F0F, 0x00FF, 0x000F}, BitCase{89, 0x0F00, 0x00F0, 0x0FF0},
                      BitCase{90, 0xFF, 0x0F, 0xF0}, BitCase{91, 0, 0, -1}, BitCase{91, -1, 0, 0},
                      BitCase{92, 255, 8, 255}, BitCase{92, 255, 7, 127}, BitCase{92, -1, 31, 0x7FFFFFFF},
                      BitCase{93, 0, 33, 2}, BitCase{93, 0, 31, std::numeric_limits<std::int32_t>::min()},
                      BitCase{94, 4, 2, 1}, BitCase{94, 4, 34, 1}, BitCase{94, 4, 1, 0},
                      BitCase{95, 1, 31, std::numeric_limits<std::int32_t>::min()}, BitCase{95, 3, 32, 3},
                      BitCase{96, -1, 28, 15}, BitCase{96, -8, 1, 0x7FFFFFFC}, BitCase{96, 5, 32, 5}));

// A random source that answers a fixed number.
class FixedRandom : public IScriptRandom {
public:
  int Next() override { return value; }
  int value = 0;
};

class RandTest : public ScriptEngineTest {
protected:
  // The numeric family again, on the fixed source: in a table of its own,
  // since a number is registered once.
  RandTest() {
    builtins = CBuiltinTable();
    RegisterNumericBuiltins(builtins, random);
  }
  // r is the raw number of the source, from 0 to 32767, and is set before the call because the
  // built-in draws it while it runs.
  float Rand(float a, float b, int r) {
    random.value = r;
    return EvalF(Code().PushF(a).PushF(b).Call(109));
  }
  FixedRandom random;
};

TEST_F(RandTest, ReachesBothBoundsInEitherOrder) {
  EXPECT_EQ(2.0f, Rand(10.0f, 2.0f, 0));
  // The lower bound is found first, then r is scaled over the span: 2 + 32767 * 8 / 32767 = 10.
  EXPECT_EQ(10.0f, Rand(10.0f, 2.0f, 32767));
  EXPECT_EQ(2.0f, Rand(2.0f, 10.0f, 0));
  EXPECT_FLOAT_EQ(static_cast<float>(2.0 + 16383 * 8.0 / 32767.0), Rand(2.0f, 10.0f, 16383));
  // Equal bounds span one unit.
  EXPECT_EQ(3.0f, Rand(3.0f, 3.0f, 0));
  // With a span of one unit the largest draw gives 3 + 1 = 4, which lies above both bounds.
  EXPECT_EQ(4.0f, Rand(3.0f, 3.0f, 32767));
}

TEST_F(ScriptEngineTest, RandFromTheProcessGeneratorStaysInItsBounds) {
  // The values of the real generator can't be foretold, so only the range is checked. The bounds
  // are given in reverse order here too.
  for (int i = 0; i < 200; ++i) {
    const float v = EvalF(Code().PushF(10.0f).PushF(2.0f).Call(109));
    ASSERT_GE(v, 2.0f);
    ASSERT_LE(v, 10.0f);
  }
}

}  // namespace
