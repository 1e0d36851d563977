// The second and third built-in stages as a whole: every number from 120 to
// 345 through a direct call and through a reference block, the disabled
// numbers' fixed results, and the variable references the built-ins share.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "DsDeviceOwner.h"

namespace {

constexpr std::uint32_t kMethodKind = 1;
constexpr int kCells = 12;

enum class Out { kNone, kInt, kFloat, kText, kByte };

struct Shape {
  int pops;
  Out out;
  std::int32_t fixed;  // disabled numbers with an integer result: that result
};

constexpr std::int32_t kAnyResult = INT32_MIN;

// What each number handled here pops and pushes, from the built-in tables.
std::map<std::uint32_t, Shape> HandledShapes() {
  std::map<std::uint32_t, Shape> m;
  const auto put = [&m](std::initializer_list<std::uint32_t> ns, int pops, Out out, std::int32_t fixed = kAnyResult) {
    for (std::uint32_t n : ns) m[n] = Shape{pops, out, fixed};
  };
  put({126, 127, 128, 129, 130, 131, 132, 135, 136, 137, 138, 139, 140, 141}, 1, Out::kInt);
  put({133}, 0, Out::kInt);
  put({134, 179}, 2, Out::kInt);
  put({210, 211}, 0, Out::kFloat);
  put({226, 272, 273, 274, 275, 338, 339, 340}, 2, Out::kInt);
  put({230, 280}, 0, Out::kInt);
  put({231}, 1, Out::kFloat);
  put({232, 233, 242, 243, 244, 245, 250, 251, 252, 255, 276, 277, 278, 279, 288, 290}, 3, Out::kInt);
  put({234}, 3, Out::kFloat);
  put({235, 286, 287}, 3, Out::kText);
  put({236, 237, 238, 239, 240, 253, 293, 294, 295, 296}, 4, Out::kInt);
  put({241, 256}, 2, Out::kInt);
  put({254}, 3, Out::kByte);
  put({271}, 3, Out::kInt);  // with N = 0: text, format and N
  put({281, 283}, 1, Out::kText);
  put({282, 285}, 2, Out::kText);
  put({289}, 5, Out::kText);
  put({291}, 2, Out::kFloat);
  put({292, 297, 298, 300}, 5, Out::kInt);
  put({299}, 6, Out::kInt);
  // Disabled numbers: their pops and fixed results.
  put({180}, 3, Out::kInt, 0);
  put({182, 188, 189, 190, 194, 195, 196, 206, 214}, 1, Out::kInt, 0);
  put({183, 225}, 0, Out::kInt, 0);
  put({184}, 0, Out::kFloat);
  put({185, 186, 187, 191, 192, 193, 218, 223, 224}, 2, Out::kInt, 0);
  put({197, 198, 199, 200, 205, 207, 259}, 2, Out::kInt, -1);
  put({201, 202, 203, 204, 209, 266}, 1, Out::kInt, -1);
  put({208, 260}, 1, Out::kText);
  put({219}, 2, Out::kFloat);
  put({220}, 3, Out::kInt, 0);
  put({221, 284}, 0, Out::kNone);
  put({222}, 4, Out::kInt, 0);
  put({229}, 1, Out::kNone);  // an integer cell: popped, nothing pushed
  put({249}, 5, Out::kInt, -1);
  put({257}, 3, Out::kInt, -1);
  put({258, 268, 269, 270}, 2, Out::kText);
  // Serial, parent-port and I/O-port numbers on an owner without ports:
  // their pops and the results they give without an owner.
  put({227, 326}, 4, Out::kInt, -1);
  put({327, 328}, 5, Out::kInt, -1);
  put({228}, 1, Out::kNone);  // an integer cell: popped, nothing pushed
  put({246, 247}, 2, Out::kInt, 0);
  put({248, 265, 267, 261, 262, 337, 329}, 1, Out::kInt, -1);
  put({263, 264, 336}, 2, Out::kInt, -1);
  put({301, 320, 321, 322, 323, 324, 325}, 0, Out::kInt, -1);
  put({330, 331}, 3, Out::kInt, -1);
  put({332}, 4, Out::kInt, -3);
  put({333}, 6, Out::kInt, -3);
  put({334}, 7, Out::kInt, -5);
  put({335}, 9, Out::kInt, -4);
  return m;
}

bool IsUntouched(std::uint32_t n) {
  if (n >= 142 && n <= 178) return true;
  return n == 212 || n == 213 || (n >= 302 && n <= 319) || n > 340;
}

// 100 + i in cell i from the bottom; the built-in on top; then the peek.
DsCode Args() {
  DsCode c = DsCode::Procedure();
  for (int i = 0; i < kCells; ++i) c.LDCINT(100 + i);
  return c;
}

TEST(DevScriptDeviceDispatchTest, EveryNumberPopsAndPushesItsShapeOrTouchesNothing) {
  const std::map<std::uint32_t, Shape> shapes = HandledShapes();
  for (std::uint32_t n = 126; n <= 345; ++n) {
    if (n == 181 || n == 215 || n == 216 || n == DsDeviceProbe::kPeek || n == 217) continue;
    DsDeviceOwner owner;
    DsCode c = Args();
    if (n == 271) c.LDCINT(0);  // N = 0 targets: text, format and N
    int result = 0;
    const DsProbe::Seen seen = owner.CallAndPeek(n, c, &result);
    const int base = kCells + (n == 271 ? 1 : 0);
    ASSERT_EQ(result, DEVSCRIPT_DONE) << n;
    const auto it = shapes.find(n);
    if (IsUntouched(n)) {
      ASSERT_EQ(it, shapes.end()) << n;
      ASSERT_EQ(seen.depth, base) << n;
      for (int i = 0; i < base; ++i) {
        EXPECT_EQ(seen.cells[static_cast<std::size_t>(i)].GetType(), SCRIPT_VT_INT) << n;
        EXPECT_EQ(seen.cells[static_cast<std::size_t>(i)].AsInt(), 100 + kCells - 1 - i) << n;
      }
      EXPECT_EQ(owner.device.lastCode, 1) << n;
      continue;
    }
    ASSERT_NE(it, shapes.end()) << n;
    const Shape shape = it->second;
    const int pops = shape.pops;
    const int pushes = shape.out == Out::kNone ? 0 : 1;
    ASSERT_EQ(seen.depth, base - pops + pushes) << n;
    EXPECT_EQ(owner.device.lastCode, 0) << n;
    // The cells below are the ones not popped, unchanged.
    for (int i = pushes; i < seen.depth; ++i) {
      EXPECT_EQ(seen.cells[static_cast<std::size_t>(i)].AsInt(), 100 + base - pops - 1 - (i - pushes)) << n;
    }
    switch (shape.out) {
      case Out::kNone: break;
      case Out::kInt:
        EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_INT) << n;
        if (shape.fixed != kAnyResult) {
          EXPECT_EQ(seen.top.AsInt(), shape.fixed) << n;
        }
        break;
      case Out::kFloat: EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT) << n; break;
      case Out::kText: EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_STRING) << n; break;
      case Out::kByte: EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_BYTE) << n; break;
    }
  }
}

TEST(DevScriptDeviceDispatchTest, DisabledNumbersPushTheirFixedResults) {
  struct Case {
    std::uint32_t n;
    Out out;
    std::int32_t value;
  };
  const Case cases[] = {
      {180, Out::kInt, 0},   {184, Out::kFloat, 0}, {197, Out::kInt, -1}, {204, Out::kInt, -1},
      {206, Out::kInt, 0},   {207, Out::kInt, -1},  {208, Out::kText, 0}, {209, Out::kInt, -1},
      {219, Out::kFloat, 0}, {225, Out::kInt, 0},   {249, Out::kInt, -1}, {257, Out::kInt, -1},
      {258, Out::kText, 0},  {260, Out::kText, 0},  {266, Out::kInt, -1}, {270, Out::kText, 0},
  };
  for (const Case& k : cases) {
    DsDeviceOwner owner;
    const DsProbe::Seen seen = owner.CallAndPeek(k.n, Args());
    if (k.out == Out::kInt) {
      EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_INT) << k.n;
      EXPECT_EQ(seen.top.AsInt(), k.value) << k.n;
    } else if (k.out == Out::kFloat) {
      EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT) << k.n;
      EXPECT_EQ(seen.top.AsFloat(), 0.0f) << k.n;
    } else {
      EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_STRING) << k.n;
      EXPECT_TRUE(seen.text.IsEmpty()) << k.n;
    }
  }
}

TEST(DevScriptDeviceDispatchTest, TheTextDecidesWhat229And249Push) {
  DsDeviceOwner owner;
  DsCode text = DsCode::Procedure();
  PushT(text.LDCINT(7), "x");
  DsProbe::Seen seen = owner.CallAndPeek(229, text);
  ASSERT_EQ(seen.depth, 2);
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_INT);
  EXPECT_EQ(seen.top.AsInt(), 0);
  // 249: text, int, int, float, text; the first text decides.
  for (const char* first : {"name", ""}) {
    DsCode c = DsCode::Procedure();
    PushT(c, first).LDCINT(1).LDCINT(2);
    PushF(c, 1.5f);
    PushT(c, "z");
    seen = owner.CallAndPeek(249, c);
    ASSERT_EQ(seen.depth, 1) << first;
    EXPECT_EQ(seen.top.AsInt(), *first ? 0 : -1) << first;
  }
}

TEST(DevScriptDeviceDispatchTest, Stage2Answers3For217AndTheInterpreterMakesTheInteger1) {
  DsDeviceOwner owner;
  DsProbe::Seen seen = owner.CallAndPeek(217, Args());
  EXPECT_EQ(seen.depth, kCells);  // a direct call: the stack as it was
  EXPECT_EQ(seen.top.AsInt(), 100 + kCells - 1);
  EXPECT_EQ(owner.device.lastCode, 3);
  DsMethods methods;
  methods.words = {DEVSCRIPT_BUILTIN_BASE + 217};
  owner.services.methods = &methods;
  DsCode c = Args();
  c.CALLREF(kMethodKind, 0).CALLB(DsDeviceProbe::kPeek).END();
  ASSERT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  seen = owner.device.seen.back();
  EXPECT_EQ(seen.depth, kCells - 1);
  EXPECT_EQ(seen.top.AsInt(), 1);
  EXPECT_EQ(seen.cells[1].AsInt(), 100 + kCells - 3);
}

// Through a reference block a number no stage takes ends the run with a
// fault; every other number leaves the stack as the direct call does.
TEST(DevScriptDeviceDispatchTest, AReferenceBlockActsOnTheStagesCodes) {
  for (std::uint32_t n = 126; n <= 345; ++n) {
    if (n == 181 || n == 215 || n == 216 || n == 217 || n == DsDeviceProbe::kPeek) continue;
    DsDeviceOwner direct;
    DsCode args = Args();
    if (n == 271) args.LDCINT(0);
    const DsProbe::Seen want = direct.CallAndPeek(n, args);
    DsDeviceOwner owner;
    DsMethods methods;
    methods.words = {DEVSCRIPT_BUILTIN_BASE + n};
    owner.services.methods = &methods;
    DsCode c(args);
    c.CALLREF(kMethodKind, 0).CALLB(DsDeviceProbe::kPeek).END();
    const int result = owner.Run(c);
    if (IsUntouched(n)) {
      EXPECT_EQ(result, DEVSCRIPT_FAULT) << n;
      continue;
    }
    ASSERT_EQ(result, DEVSCRIPT_DONE) << n;
    const DsProbe::Seen& got = owner.device.seen.back();
    ASSERT_EQ(got.depth, want.depth) << n;
    EXPECT_EQ(got.top.GetType(), want.top.GetType()) << n;
    EXPECT_EQ(got.text, want.text) << n;
    if (n != 133 && n != 210 && n != 211 && want.top.GetType() != SCRIPT_VT_STRING) {
      EXPECT_EQ(got.top.AsInt(), want.top.AsInt()) << n;  // the clock and the system figures move
    }
  }
}

TEST(DevScriptDeviceDispatchTest, WithoutTheStagesNumbersAbove125TouchNothing) {
  DsTestOwner owner;
  owner.services.laterStages = nullptr;
  DsCode c = DsCode::Procedure();
  c.LDCINT(5).CALLB(126).CALLB(290).I("STGLBI", 0).END();
  owner.globals.Add("g", DSV_INT);
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_nValue, 5);
}

TEST(DevScriptDeviceDispatchTest, ReferencesNameLocalsAndGlobalsAndScalarsFollowTheirChains) {
  DsDeviceOwner owner;
  owner.globals.Add("target", DSV_INT);
  owner.globals.Add("alias", DSV_INT);
  owner.G(1).m_pRef = &owner.G(0);
  CDevScriptEngine engine(&owner);
  auto frame = std::make_unique<CDevScriptFrame>();
  frame->m_locals.resize(3);
  frame->m_locals[0].m_nType = DSV_FLOAT;
  frame->m_locals[1].m_nType = DSV_INT;
  frame->m_locals[1].m_pRef = &frame->m_locals[0];
  frame->m_locals[2].m_nType = DSV_BYTE_ARRAY;
  CDevScriptFrame* f = frame.get();
  engine.PushFrame(std::move(frame));
  // Scalars: kind 1 a local, any other word a global, the chain followed.
  EXPECT_EQ(engine.ResolveScalarRef(1, 1), &f->m_locals[0]);
  EXPECT_EQ(engine.ResolveScalarRef(0, 1), &owner.G(0));
  EXPECT_EQ(engine.ResolveScalarRef(DEVSCRIPT_REF_LOCAL, 1), &owner.G(0));
  EXPECT_EQ(engine.ResolveScalarRef(1, 3), nullptr);
  EXPECT_EQ(engine.ResolveScalarRef(1, -1), nullptr);
  EXPECT_EQ(engine.ResolveScalarRef(5, 2), nullptr);
  // Arrays: the cell itself; 0xFF00006B a local, other words a global.
  EXPECT_EQ(engine.ResolveArrayRef(DEVSCRIPT_REF_LOCAL, 1), &f->m_locals[1]);
  EXPECT_EQ(engine.ResolveArrayRef(DEVSCRIPT_REF_GLOBAL, 1), &owner.G(1));
  EXPECT_EQ(engine.ResolveArrayRef(7, 1), &owner.G(1));
  EXPECT_EQ(engine.ResolveArrayRef(DEVSCRIPT_REF_LOCAL, 3), nullptr);
  // Strict: a global only for exactly 0xFF00006C.
  EXPECT_EQ(engine.ResolveArrayRefStrict(DEVSCRIPT_REF_GLOBAL, 0), &owner.G(0));
  EXPECT_EQ(engine.ResolveArrayRefStrict(DEVSCRIPT_REF_LOCAL, 2), &f->m_locals[2]);
  EXPECT_EQ(engine.ResolveArrayRefStrict(7, 0), nullptr);
  EXPECT_EQ(engine.ResolveArrayRefStrict(1, 0), nullptr);
}

}  // namespace
