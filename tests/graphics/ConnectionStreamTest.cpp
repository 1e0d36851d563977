// The connection factory and the stream fields of every connection class,
// with the corrections the loaders make.
#include <cstring>

#include "GraphTestSupport.h"
#include "graphics/AniObj.h"

namespace {

// Loads one connection record (type code first) the way an object does.
std::unique_ptr<CAniObj> LoadConnection(const graphrec::Connection& c, std::int32_t* position = nullptr,
                                        std::string* fault = nullptr) {
  auto stream = ReadingStream(c.Bytes());
  CGraphReader in(*stream);
  std::uint32_t code = 0;
  // A record too short to hold the type code returns here, before the two outputs are written, so
  // position and fault keep whatever the caller put in them.
  if (!in.UInt32(code)) return nullptr;
  std::unique_ptr<CAniObj> obj = CreateAniObj(code);
  // An unknown code and a failed load both end as a null result, but the code below still reports
  // how far the stream was read and what the reader's fault says.
  if (!obj || !obj->LoadFromStream(in)) obj.reset();
  if (position) *position = stream->GetPosition();
  if (fault) *fault = in.Fault();
  return obj;
}

// Each instantiation is an ordinary function with the same signature, which lets the factory table
// below hold one per class as a plain function pointer.
template <class T>
bool IsA(const CAniObj* obj) {
  return dynamic_cast<const T*>(obj) != nullptr;
}

TEST(ConnectionStreamTest, TheFactoryKnowsElevenCodes) {
  struct Case {
    std::uint32_t code;
    bool (*is)(const CAniObj*);
  };
  const Case cases[] = {
      {0x3001, IsA<CAniBlink>},  {0x3002, IsA<CAniBrush>},  {0x3003, IsA<CAniClick>},
      {0x3004, IsA<CAniHMove>},  {0x3005, IsA<CAniVMove>},  {0x3006, IsA<CAniInput>},
      {0x3007, IsA<CAniOutput>}, {0x3008, IsA<CAniPen>},    {0x3009, IsA<CAniSize>},
      {0x300A, IsA<CAniTextColor>}, {0x300B, IsA<CAniVisible>},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CAniObj> obj = CreateAniObj(c.code);
    ASSERT_NE(nullptr, obj) << std::hex << c.code;
    EXPECT_TRUE(c.is(obj.get())) << std::hex << c.code;
    EXPECT_EQ(c.code == 0x3001 ? 1 : 0, obj->IsBlink()) << std::hex << c.code;
    // The object has neither been loaded nor bound to an owner at this point, so Apply has to cope
    // with empty code and return 0.
    EXPECT_EQ(0, obj->Apply(0));
  }
  // The codes just below and just above the range must give null, and so must 0x5004, which
  // belongs to a drawn object and not to a connection.
  EXPECT_EQ(nullptr, CreateAniObj(0x3000));
  EXPECT_EQ(nullptr, CreateAniObj(0x300C));
  EXPECT_EQ(nullptr, CreateAniObj(0x5004));
}

TEST(ConnectionStreamTest, TheBasePartDropsTheSourceAndKeepsTheCode) {
  graphrec::Connection c;
  c.code = 0x300B;
  c.source = "x";
  c.fields.I32(5);
  std::int32_t position = 0;
  auto obj = LoadConnection(c, &position);
  ASSERT_NE(nullptr, obj);
  // The sum is 17 bytes: the type code, the length word of the source, its single character, the
  // zero length of the code and one 32-bit field. The source is therefore consumed even though the
  // object does not keep it.
  EXPECT_EQ(4 + 4 + 1 + 4 + 4, position);  // code, source, empty code, the field
  EXPECT_EQ(0, obj->m_code.GetSize());
  // The flag keeps the stored 5; the loader does not reduce it to 0 or 1.
  EXPECT_EQ(5, static_cast<CAniVisible&>(*obj).m_bInvert);

  // The record is loaded again with eight bytes of code, which must arrive in m_code byte for
  // byte.
  c.compiled = {0x10, 0, 0, 0xFF, 0x36, 0, 0, 0xFF};
  obj = LoadConnection(c);
  ASSERT_NE(nullptr, obj);
  EXPECT_EQ(c.compiled, obj->m_code.vec());
}

TEST(ConnectionStreamTest, AStreamInWritingModeLeavesTheConnectionAsBuilt) {
  // The stream is never switched to reading with SetMode(0), so the load must report success,
  // consume nothing and leave the constructor's values in place.
  CByteStream s(1);
  CGraphReader in(s);
  CAniOutput out;
  EXPECT_TRUE(out.LoadFromStream(in));
  EXPECT_EQ(0, s.GetPosition());
  std::uint32_t bits = 0;
  // Copying the bits compares the exact pattern of the initial float, with no rounding through a
  // decimal literal.
  std::memcpy(&bits, &out.m_fLast, 4);
  EXPECT_EQ(0xC9615E85u, bits);
}

TEST(ConnectionStreamTest, RangeColoursReadLimitsThenColours) {
  for (std::uint32_t code : {0x3002u, 0x3008u, 0x300Au}) {
    graphrec::Connection c;
    c.code = code;
    // Each list carries its own count. The limits are deliberately in falling order, 10.5 then -3,
    // so the check also shows that the loader does not sort them.
    c.fields.I32(2).F32(10.5f).F32(-3.0f).I32(2).I32(0x0000FF).I32(0x00FF00);
    auto obj = LoadConnection(c);
    ASSERT_NE(nullptr, obj);
    auto& range = dynamic_cast<CAniRangeColor&>(*obj);
    EXPECT_EQ((std::vector<float>{10.5f, -3.0f}), range.m_arrLimits);
    EXPECT_EQ((std::vector<COLORREF>{0x0000FF, 0x00FF00}), range.m_arrColors);
    EXPECT_EQ(0u, range.m_crLast);
  }
}

TEST(ConnectionStreamTest, BlinkReadsItsFiveWords) {
  graphrec::Connection c;
  c.code = 0x3001;
  // The five values all differ, so two fields read in the wrong order would fail the checks.
  c.fields.I32(7).I32(1).I32(0x11).I32(0x22).I32(0x33);
  auto obj = LoadConnection(c);
  ASSERT_NE(nullptr, obj);
  auto& b = static_cast<CAniBlink&>(*obj);
  EXPECT_EQ(7, b.m_nBlinkParam);
  EXPECT_EQ(1, b.m_nMode);
  EXPECT_EQ(0x11u, b.m_crBlinkText);
  EXPECT_EQ(0x22u, b.m_crBlinkPen);
  EXPECT_EQ(0x33u, b.m_crBlinkBrush);
  EXPECT_EQ(0xFFFFFFu, CAniBlink().m_crBlinkBrush);
}

TEST(ConnectionStreamTest, MovesAndSizesCorrectTheirValueRanges) {
  struct MoveCase {
    float vmin, vmax, expectedMax;
  };
  // A move raises the maximum to the minimum plus one only when both are equal: 5 and 5 become 5
  // and 6. The reversed range 9 to 1 is kept as it stands.
  for (const MoveCase& m : {MoveCase{5.0f, 5.0f, 6.0f}, MoveCase{0.0f, 100.0f, 100.0f}, MoveCase{9.0f, 1.0f, 1.0f}}) {
    for (std::uint32_t code : {0x3004u, 0x3005u}) {
      graphrec::Connection c;
      c.code = code;
      c.fields.I32(-10).I32(90).F32(m.vmin).F32(m.vmax);
      auto obj = LoadConnection(c);
      ASSERT_NE(nullptr, obj);
      auto& mv = static_cast<CAniMove&>(*obj);
      EXPECT_EQ(-10, mv.m_nPixelMin);
      EXPECT_EQ(90, mv.m_nPixelMax);
      EXPECT_EQ(m.vmin, mv.m_fValueMin);
      EXPECT_EQ(m.expectedMax, mv.m_fValueMax);
    }
  }
  struct SizeCase {
    float vmin, vmax, expectedMax;
  };
  // A size also corrects a reversed range: 9 and 1 become 9 and 10, where a move keeps the 1. The
  // two rules must not be merged into one shared correction.
  for (const SizeCase& s : {SizeCase{5.0f, 5.0f, 6.0f}, SizeCase{9.0f, 1.0f, 10.0f}, SizeCase{0.0f, 50.0f, 50.0f}}) {
    graphrec::Connection c;
    c.code = 0x3009;
    // Unlike a move, which stores both pixels and then both values, a size stores each value next
    // to its percentage, with the anchor first and the clip flag last.
    c.fields.I32(3).F32(s.vmin).I32(10).F32(s.vmax).I32(200).I32(1);
    auto obj = LoadConnection(c);
    ASSERT_NE(nullptr, obj);
    auto& sz = static_cast<CAniSize&>(*obj);
    EXPECT_EQ(3, sz.m_nAnchor);
    EXPECT_EQ(s.vmin, sz.m_fValueMin);
    EXPECT_EQ(10, sz.m_nPercentMin);
    EXPECT_EQ(s.expectedMax, sz.m_fValueMax);
    EXPECT_EQ(200, sz.m_nPercentMax);
    EXPECT_EQ(1, sz.m_bClip);
  }
}

TEST(ConnectionStreamTest, OutputReadsItsTextsAndNumbers) {
  graphrec::Connection c;
  c.code = 0x3007;
  c.fields.Str("off").Str("on").I32(1).I32(2).I32(8).I32(1);
  auto obj = LoadConnection(c);
  ASSERT_NE(nullptr, obj);
  auto& o = static_cast<CAniOutput&>(*obj);
  EXPECT_EQ(CString("off"), o.m_strOff);
  EXPECT_EQ(CString("on"), o.m_strOn);
  EXPECT_EQ(1, o.m_nMode);
  EXPECT_EQ(2, o.m_nDecimals);
  EXPECT_EQ(8, o.m_nWidth);
  EXPECT_EQ(1, o.m_nAlign);
}

TEST(ConnectionStreamTest, ClickAndInputMergeTheirHotKeys) {
  graphrec::Connection click;
  click.code = 0x3003;
  // Three counted lists follow one another: two texts, two flags and two arguments. A miscounted
  // list would shift everything after it, including the hot key words.
  click.fields.I32(2).Str("").Str("退出操作系统").I32(2).I32(0).I32(0x0102).I32(2).I32(4).I32(-1);
  click.fields.I32(0x1241).I32(0x0302);
  auto obj = LoadConnection(click);
  ASSERT_NE(nullptr, obj);
  auto& k = static_cast<CAniClick&>(*obj);
  ASSERT_EQ(2u, k.m_arrTexts.size());
  EXPECT_EQ(CString("退出操作系统"), k.m_arrTexts[1]);
  EXPECT_EQ((std::vector<std::int32_t>{0, 0x0102}), k.m_arrFlags);
  EXPECT_EQ((std::vector<std::int32_t>{4, -1}), k.m_arrArgs);
  // The stored key word 0x1241 comes out as 0x241, while the word after it is kept whole as
  // 0x0302. Matching then needs the full 0x241; 0x41 alone is refused.
  EXPECT_EQ(0x41 + 0x02 * 256, k.m_nHotKey);
  EXPECT_EQ(0x0302, k.m_nHotKeyMods);
  EXPECT_TRUE(k.MatchesHotKey(0x241));
  EXPECT_FALSE(k.MatchesHotKey(0x41));

  graphrec::Connection input;
  input.code = 0x3006;
  // The limits are stored with the larger one first and must stay in that order, 100 in A and -5
  // in B.
  input.fields.I32(1).Str("Level").Str("").Str("").F32(100.0f).F32(-5.0f).I32(12).I32(0).I32(0x0D).I32(0);
  obj = LoadConnection(input);
  ASSERT_NE(nullptr, obj);
  auto& in = static_cast<CAniInput&>(*obj);
  EXPECT_EQ(1, in.m_nKind);
  EXPECT_EQ(CString("Level"), in.m_strPrompt);
  EXPECT_EQ(100.0f, in.m_fLimitA);
  EXPECT_EQ(-5.0f, in.m_fLimitB);
  EXPECT_EQ(12, in.m_nDataId);
  EXPECT_EQ(0, in.m_bNoWrite);
  EXPECT_EQ(0x0D, in.m_nHotKey);
  EXPECT_TRUE(in.MatchesHotKey(0x0D));
  CAniInput none;
  EXPECT_FALSE(none.MatchesHotKey(0));  // no hot key matches nothing
}

TEST(ConnectionStreamTest, CountsBeyondTheStreamAreRefused) {
  graphrec::Connection c;
  c.code = 0x3008;
  // At four bytes an entry, 0x40000000 limits come to 2^32 bytes, which wraps to 0 in 32-bit
  // arithmetic. The count must be checked against the stream without such a product, and before
  // anything is allocated.
  c.fields.I32(0x40000000);
  std::string fault;
  EXPECT_EQ(nullptr, LoadConnection(c, nullptr, &fault));
  EXPECT_NE(std::string::npos, fault.find("more than the stream holds")) << fault;
  // A negative count must be refused as well; read as unsigned it would be an enormous one.
  c.fields = CTestBytes().I32(-1);
  EXPECT_EQ(nullptr, LoadConnection(c, nullptr, &fault));
}

}  // namespace
