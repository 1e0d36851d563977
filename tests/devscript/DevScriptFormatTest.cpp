// FormatNumber, Format, TimeVal and TimeStr of the device-script engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "DsTestOwner.h"
#include "DsZone.h"

namespace {

// Calls the number and time formatting built-ins from small procedures and compares the text or
// integer they leave on the stack. Each test pushes the arguments, and Call adds the built-in and
// the probe, runs the code and returns what the probe saw. The zone is held at UTC for the
// fixture's life, so local times give the same result on every machine.
class DevScriptFormatTest : public ::testing::Test {
protected:
  // Runs the argument code and the built-in; the probe's view after it.
  DsProbe::Seen Call(std::uint32_t n, DsCode code) {
    code.CALLB(n).CALLB(300).END();
    m_owner = std::make_unique<DsTestOwner>();
    EXPECT_EQ(m_owner->Run(code), DEVSCRIPT_DONE);
    EXPECT_FALSE(m_owner->probe.seen.empty());
    // An empty view is returned when the probe was not reached, so a failed run reports its
    // expectations instead of reading a missing entry.
    return m_owner->probe.seen.empty() ? DsProbe::Seen{} : m_owner->Last();
  }

  std::unique_ptr<DsTestOwner> m_owner;

private:
  DsZone m_zone{"UTC"};
};

TEST_F(DevScriptFormatTest, FormatNumberKeepsTheTemplatesZeros) {
  struct Case {
    float x;
    const char* picture;
    const char* expected;
  };
  // The zeros set the width: "00.000" pads 3.14159 to "03.142", while "000.0" keeps three integer
  // digits of 12345.6 and drops the higher ones, giving "345.6".
  const Case cases[] = {
      {3.14159f, "0.00", "3.14"}, {3.14159f, "00.000", "03.142"}, {3.14159f, ".00", ".14"},
      {3.14159f, "#.##", "3"},    {12345.6f, "000.0", "345.6"},   {2.5f, " 0 ", "2"},
  };
  for (const Case& k : cases) {
    DsCode c = DsCode::Procedure();
    c.LDCF(k.x).Text(k.picture);
    const DsProbe::Seen seen = Call(64, c);
    EXPECT_EQ(seen.depth, 1);
    EXPECT_EQ(seen.text, k.expected) << k.picture;
    EXPECT_EQ(seen.temps, 1);  // the template itself, changed in place
  }
}

// The cells of a Format argument.
struct Arg {
  enum Kind { kInt, kFloat, kText, kByte } kind;
  std::int32_t i = 0;
  float f = 0;
  const char* text = "";
};

TEST_F(DevScriptFormatTest, FormatPrintsEachPieceFromACellOfItsType) {
  struct Case {
    const char* format;
    std::vector<Arg> args;
    const char* expected;
  };
  // Each cell prints the format up to and including its own specification. Once the cells are used
  // up the rest is copied unformatted, so "%d%%" with one cell gives "7%%", but "100%%" with a
  // cell to spend gives "100%". A cell of the wrong type loses its whole piece.
  const Case cases[] = {
      {"A=%d B=%.1f", {{Arg::kInt, 5}, {Arg::kFloat, 0, 2.5f}}, "A=5 B=2.5"},
      {"x", {{Arg::kInt, 1}}, "x"},
      {"100%%", {{Arg::kInt, 1}}, "100%"},
      {"%d%%", {{Arg::kInt, 7}}, "7%%"},
      {"v=%d", {{Arg::kByte, 7}}, ""},
      {"v=%d;w=%s", {{Arg::kByte, 7}, {Arg::kText, 0, 0, "t"}}, "t"},  // the byte loses "v=%d;w="
      {"%s", {{Arg::kInt, 7}}, ""},
      {"%d", {{Arg::kFloat, 0, 1.5f}}, ""},
      {"%5.2f|", {{Arg::kFloat, 0, 1.5f}}, " 1.50|"},
      {"%x-%c", {{Arg::kInt, 255}, {Arg::kInt, 65}}, "ff-A"},
      {"a%nb", {{Arg::kInt, 1}}, ""},
      {"%*d", {{Arg::kInt, 1}}, ""},
      {"%d and %d", {{Arg::kInt, 1}}, "1 and %d"},
      {"%d", {}, "%d"},
      {"[%s]", {{Arg::kText, 0, 0, "abc"}}, "[abc]"},
  };
  for (const Case& k : cases) {
    DsCode c = DsCode::Procedure();
    c.Text(k.format);
    for (const Arg& a : k.args) {
      switch (a.kind) {
        case Arg::kInt: c.LDCINT(a.i); break;
        case Arg::kFloat: c.I("MODEF").LDCF(a.f); break;
        case Arg::kText: c.Text(a.text); break;
        case Arg::kByte: c.I("MODEB").LDCI(a.i); break;
      }
    }
    // The count goes on last, above the cells it counts.
    c.LDCINT(static_cast<std::int32_t>(k.args.size()));
    const DsProbe::Seen seen = Call(107, c);
    EXPECT_EQ(seen.depth, 1) << k.format;
    EXPECT_EQ(seen.text, k.expected) << k.format;
  }
}

TEST_F(DevScriptFormatTest, FormatWithANegativeCountOrTooFewCells) {
  DsCode neg = DsCode::Procedure();
  neg.Text("%d").LDCINT(-3);
  // A negative count acts as no cells, so the format comes back unchanged.
  EXPECT_EQ(Call(107, neg).text, "%d");
  DsTestOwner owner;
  DsCode c = DsCode::Procedure();
  // Five cells are claimed but just the format lies below the count, so the run faults.
  c.Text("%d").LDCINT(5).CALLB(107).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT);
}

TEST_F(DevScriptFormatTest, TimeValReadsDigitRunsClampsAndRollsOver) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Fields are clamped first, then carried over: 24:60:60 on 31 December becomes 01:01:00 on 1
  // January 2006. Missing time fields count as midnight, and a text without digits gives 0.
  const Case cases[] = {
      {"2005-01-27 10:30:00", 1106821800},
      {"abc", 0},
      {"2005/13/40 25:70:70", 1136077260},  // 2005-12-31 24:60:60
      {"2005-01-27", 1106784000},
  };
  for (const Case& k : cases) {
    DsCode c = DsCode::Procedure();
    c.Text(k.text);
    const DsProbe::Seen seen = Call(124, c);
    EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_INT) << k.text;
    EXPECT_EQ(seen.top.AsInt(), k.expected) << k.text;
  }
}

TEST_F(DevScriptFormatTest, TimeStrWritesTheLocalTimeByThePattern) {
  DsCode zero = DsCode::Procedure();
  // Time 0 falls in 1970 in UTC, but a zone west of it would still be in 1969.
  zero.LDCINT(0).Text("%Y");
  EXPECT_EQ(Call(125, zero).text, "1970");
  DsCode full = DsCode::Procedure();
  full.LDCINT(1106821800).Text("%Y-%m-%d %H:%M:%S");
  const DsProbe::Seen seen = Call(125, full);
  EXPECT_EQ(seen.text, "2005-01-27 10:30:00");
  EXPECT_EQ(seen.temps, 1);
}

}  // namespace
