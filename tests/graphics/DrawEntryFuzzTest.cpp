// Damaged window entries of every shape code, of groups and cells (nested,
// with extreme rectangles) and of point shapes with connections: each is
// damaged at every offset and at random (fixed seed), loaded, and driven.
#include <cstring>

#include "GraphTestSupport.h"
#include "os/LogFont.h"
#include "DrawEntryFuzz.h"

namespace {

using drawfuzz::kMax;
using drawfuzz::kMin;
using graphrec::Base;

// Builds a fresh base part on each call. With withMove set it also carries one connection, whose
// fields go in as the integers -10 and 90, then the floats 0 and 100.
Base Shape(bool withMove = false) {
  Base b;
  b.Rect(2, 2, 20, 16);
  b.penWord = 1;
  b.pen.widthX = 1;
  b.brushWord = 1;
  b.brush.color = 0x00FF00;
  if (withMove) {
    graphrec::Connection move;
    move.code = 0x3004;
    move.fields.I32(-10).I32(90).F32(0.0f).F32(100.0f);
    b.connections.push_back(move);
  }
  return b;
}

// The order of the tail is part of the record's form: a text with a line break in it, a 32-bit
// word, a 16-bit word, then the raw LOGFONT. The LOGFONT starts zeroed, so the seed's bytes are
// the same in each run.
CTestBytes Label() {
  CTestBytes tail;
  LOGFONT lf{};
  lf.lfHeight = -12;
  std::vector<BYTE> font(sizeof lf);
  std::memcpy(font.data(), &lf, sizeof lf);
  tail.Str("ab\r\ncd").I32(0xFF).W16(1).Raw(font);
  return graphrec::Object(0x5008, Shape(), tail);
}

CTestBytes Poly(bool withMove) {
  CTestBytes tail;
  tail.W16(3).W16(3).W16(1).Raw(graphrec::Points({{2, 2}, {20, 2}, {10, 16}}));
  return graphrec::Object(0x5007, Shape(withMove), tail);
}

// Unlike Poly, it puts no third 16-bit word before the points, and the move is not optional.
CTestBytes Pipeline() {
  CTestBytes tail;
  tail.W16(3).W16(3).Raw(graphrec::Points({{2, 4}, {18, 4}, {18, 14}}));
  return graphrec::Object(0x5017, Shape(true), tail);
}

// Codes are grouped by the tail that follows their base part. Seeds are named through
// std::to_string, so a failure shows the code in decimal: 0x5003 reads as "code 20483".
std::vector<drawfuzz::Seed> ShapeSeeds() {
  std::vector<drawfuzz::Seed> seeds;
  auto add = [&seeds](std::uint32_t code, const CTestBytes& tail) {
    seeds.push_back({"code " + std::to_string(code), graphrec::Object(code, Shape(), tail)});
  };
  for (std::uint32_t code : {0x5000u, 0x5002u, 0x5004u, 0x5006u, 0x500Cu, 0x5016u, 0x501Cu, 0x501Du, 0x501Eu, 0x5037u,
                             0x5038u})
    add(code, CTestBytes());
  add(0x5003, CTestBytes().I32(20).I32(9).I32(2).I32(9));
  add(0x5005, CTestBytes().I32(6).I32(4));
  add(0x5009, CTestBytes().I32(0));
  for (std::uint32_t code : {0x500Au, 0x500Bu, 0x5011u, 0x5012u, 0x5013u, 0x5019u, 0x501Au, 0x5022u})
    add(code, CTestBytes().I32(30).I32(1));
  for (std::uint32_t code : {0x500Du, 0x500Fu}) add(code, CTestBytes().I32(25));
  for (std::uint32_t code : {0x5014u, 0x5015u, 0x501Bu}) add(code, CTestBytes().I32(2));
  add(0x500E, CTestBytes().I32(1).I32(2).I32(40));
  add(0x5010, CTestBytes().I32(20).I32(1).I32(0));
  add(0x5018, CTestBytes().I32(4).I32(4).I32(1).I32(1));
  for (std::uint32_t code : {0x501Fu, 0x5020u}) add(code, CTestBytes().I32(1));
  add(0x5021, CTestBytes().W16(2).I32(5).I32(5));
  add(0x5023, CTestBytes().I32(0).I32(0));
  add(0x5024, CTestBytes().I32(300).I32(0));
  seeds.push_back({"label", Label()});
  seeds.push_back({"polyline", Poly(false)});
  seeds.push_back({"polyline with a move", Poly(true)});
  seeds.push_back({"pipeline with a move", Pipeline()});
  return seeds;
}

// Both tallies must be above zero: with nothing loaded, no damaged object would have been driven,
// and with nothing refused, the damage would not have reached the loader's checks.
TEST(DrawEntryFuzz, EveryShapeCodeSurvivesDamagedRecords) {
  drawfuzz::Runner runner(0x5EED0001u);
  const drawfuzz::Tally tally = runner.Run(ShapeSeeds(), 100);
  EXPECT_GT(tally.loaded, 0);
  EXPECT_GT(tally.refused, 0);
}

TEST(DrawEntryFuzz, GroupsAndCellsSurviveDamagedRecordsAndExtremeRectangles) {
  const std::vector<CTestBytes> members = {graphrec::Object(0x5004, Shape()), Poly(true), Label()};
  // The code 0x5039 turns a group into a cell. The last seed holds a polyline in a cell, in a
  // group, in an outer group only 5 wide and 24 high, so the inner 10000 by 10000 rectangles have
  // to fit a tiny space next to kMax.
  std::vector<drawfuzz::Seed> seeds = {
      {"group at the left end", drawfuzz::Group(members, CRect(kMin, 0, 100, 100))},
      {"group over the whole range", drawfuzz::Group(members, CRect(kMin, kMin, kMax, kMax))},
      {"cell", drawfuzz::Group(members, CRect(0, 0, 24, 24), 0x5039)},
      {"nested groups and cells",
       drawfuzz::Group({drawfuzz::Group({drawfuzz::Group({Poly(true)}, CRect(0, 0, 10000, 10000), 0x5039)},
                                        CRect(0, 0, 10000, 10000)),
                        Pipeline()},
                       CRect(kMax - 5, 0, kMax, 24))},
  };
  drawfuzz::Runner runner(0x5EED0002u);
  const drawfuzz::Tally tally = runner.Run(seeds, 400);
  EXPECT_GT(tally.loaded, 0);
  EXPECT_GT(tally.refused, 0);
}

}  // namespace
