// The byte-array built-ins: offset fields, bits, texts into and out of
// byte arrays, and the position family's codes in the order of its checks.
#include <gtest/gtest.h>

#include <cstring>

#include "DsDirect.h"

namespace {

// Offsets count from 0, and a field needs four bytes, so in an array of four only offset 0 fits.
// Number 236 writes an integer and 233 reads it back; 0x12345678 is 305419896 and is stored with
// its low byte 0x78 first.
TEST(DevScriptByteBuiltinTest, OffsetFieldsAreLittleEndianInsideTheArray) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_BYTE_ARRAY, 4);
  EXPECT_EQ(d.LocalArray(a).I(0).I(0x12345678).Int(236), 0);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(d.LocalArray(a).I(0).Int(233), 305419896);
  EXPECT_EQ(d.LocalArray(a).I(1).Int(233), -1);
  EXPECT_EQ(d.LocalArray(a).I(1).I(7).Int(236), -1);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}));
  // A float is its four IEEE bytes.
  EXPECT_EQ(d.LocalArray(a).I(0).F(1.0f).Int(237), 0);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x00, 0x00, 0x80, 0x3F}));
  CScriptValue f = d.LocalArray(a).I(0).Call(234);
  EXPECT_EQ(f.GetType(), SCRIPT_VT_FLOAT);
  EXPECT_FLOAT_EQ(f.AsFloat(), 1.0f);
  // A failed read gives -1 as a float, the same type as a good one, so the result alone cannot
  // tell a failure from a stored -1.
  f = d.LocalArray(a).I(2).Call(234);
  EXPECT_EQ(f.GetType(), SCRIPT_VT_FLOAT);
  EXPECT_FLOAT_EQ(f.AsFloat(), -1.0f);
}

TEST(DevScriptByteBuiltinTest, OffsetsFromRepliesNeverWrapPastTheCheck) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_BYTE_ARRAY, 8);
  // Each offset breaks a different careless check. -4 plus the field size is 0, which looks inside
  // the array; INT32_MAX - 2 plus 4 overflows 32 bits; 8 is just behind the last byte. At 5 three
  // bytes are left, too few for an integer but enough for "ab".
  for (std::int32_t o : {-1, -4, INT32_MIN, INT32_MAX, INT32_MAX - 2, 5, 8}) {
    EXPECT_EQ(d.LocalArray(a).I(o).Int(233), -1) << o;
    EXPECT_EQ(d.LocalArray(a).I(o).I(1).Int(236), -1) << o;
    EXPECT_EQ(d.LocalArray(a).I(o).T("ab").Int(238), o == 5 ? 0 : -1) << o;
    // Offset 5 is left out because the line above has just stored "ab" there, so reading it gives
    // that text and not an empty one.
    if (o != 5) {
      EXPECT_EQ(d.LocalArray(a).I(o).Text(235), CString()) << o;
    }
  }
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0, 0, 0, 0, 0, 'a', 'b', 0}));
}

TEST(DevScriptByteBuiltinTest, OffsetFamilyWantsAByteArrayAndItsTwoKindWords) {
  DsDirect d;
  const std::int32_t g = d.Global(DSV_BYTE_ARRAY, 4);
  const std::int32_t ints = d.Local(DSV_INT_ARRAY, 4);
  EXPECT_EQ(d.GlobalArray(g).I(0).I(-2).Int(236), 0);
  // The -2 is the stored value and no error code: success returns the field itself.
  EXPECT_EQ(d.GlobalArray(g).I(0).Int(233), -2);
  EXPECT_EQ(d.Ref(g, 0).I(0).Int(233), -1);  // another word: not a global here
  EXPECT_EQ(d.Ref(g, 1).I(0).I(5).Int(236), -1);
  EXPECT_EQ(d.LocalArray(ints).I(0).Int(233), -1);
  EXPECT_EQ(d.LocalArray(ints).I(0).T("x").Int(238), -1);
  EXPECT_EQ(d.GlobalArray(7).I(0).Int(233), -1);
}

TEST(DevScriptByteBuiltinTest, TextsAtOffsetsEndAtZeroOrTheEnd) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_BYTE_ARRAY, 5);
  // The zero in the middle separates the two ways a text can end: from offset 0 it stops at the
  // zero, and from 3 it runs to the last byte. Offset 2 starts on the zero itself and offset 5 is
  // behind the array, and both give an empty text.
  SetBytes(d.L(a), {0x41, 0x42, 0x00, 0x43, 0x44});
  EXPECT_EQ(d.LocalArray(a).I(0).Text(235), CString("AB"));
  EXPECT_EQ(d.LocalArray(a).I(3).Text(235), CString("CD"));
  EXPECT_EQ(d.LocalArray(a).I(2).Text(235), CString());
  EXPECT_EQ(d.LocalArray(a).I(5).Text(235), CString());
  const std::int32_t b = d.Local(DSV_BYTE_ARRAY, 4);
  SetBytes(d.L(b), {0x41, 0x42, 0x43, 0x44});
  EXPECT_EQ(d.LocalArray(b).I(2).Text(235), CString("CD"));
  EXPECT_EQ(d.LocalArray(b).I(4).Text(235), CString());
  // Written without a terminator; a text past the end writes nothing.
  SetBytes(d.L(b), {9, 9, 9, 9});
  // From offset 2 the three characters would need five bytes, and the array has four. From offset
  // 1 they fill it exactly, with no room for a zero. The bytes are set to 9 first so that any
  // stray write would show.
  EXPECT_EQ(d.LocalArray(b).I(2).T("xyz").Int(238), -1);
  EXPECT_EQ(d.LocalArray(b).I(1).T("xyz").Int(238), 0);
  EXPECT_EQ(BytesOf(d.L(b)), (std::vector<BYTE>{9, 'x', 'y', 'z'}));
}

TEST(DevScriptByteBuiltinTest, ArrayBitsCountFromTheLowBitOfByteZero) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_BYTE_ARRAY, 2);
  // Bit k lies in byte k / 8 at place k % 8: bit 9 is byte 1, place 1, so the byte becomes 0x02.
  EXPECT_EQ(d.LocalArray(a).F(1.0f).I(9).Int(253), 0);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x00, 0x02}));
  EXPECT_EQ(d.LocalArray(a).I(9).Int(255), 1);
  EXPECT_EQ(d.LocalArray(a).I(8).Int(255), 0);
  EXPECT_EQ(d.LocalArray(a).F(0.7f).I(9).Int(253), 0);  // truncated: 0 clears
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x00, 0x00}));
  // -1.5 is cut to -1, and that is not zero, so the bit is set. Bit 15 is the highest bit of byte
  // 1, 0x80.
  EXPECT_EQ(d.LocalArray(a).F(-1.5f).I(15).Int(253), 0);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x00, 0x80}));
  // Two bytes hold bits 0 to 15, so 16 is the first one outside. The byte check after the loop
  // shows that the refused writes changed nothing.
  for (std::int32_t k : {16, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(d.LocalArray(a).F(1.0f).I(k).Int(253), -1) << k;
    EXPECT_EQ(d.LocalArray(a).I(k).Int(255), -1) << k;
  }
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x00, 0x80}));
  const std::int32_t ints = d.Local(DSV_INT_ARRAY, 2);
  // Here -2 means that the variable is no byte array. -1 stands both for a missing variable and
  // for a bit outside the array.
  EXPECT_EQ(d.LocalArray(ints).F(1.0f).I(0).Int(253), -2);
  EXPECT_EQ(d.LocalArray(ints).I(0).Int(255), -2);
  EXPECT_EQ(d.LocalArray(30).F(1.0f).I(0).Int(253), -1);
  EXPECT_EQ(d.LocalArray(30).I(0).Int(255), -1);
}

TEST(DevScriptByteBuiltinTest, ByteBitsLeaveTheByteForBitsOutsideIt) {
  struct Case {
    std::uint8_t b;
    float v;
    std::int32_t k;
    std::uint8_t set;
    std::int32_t get;
  };
  // Number 254 returns the changed byte and 256 reads the bit from the unchanged one, so the last
  // column belongs to b and not to the set column. A value of 2 sets the bit like 1 does, and 0.9
  // is cut to 0 and clears it. For a bit outside 0 to 7, 254 gives the byte back as it was and 256
  // gives -1.
  const Case cases[] = {
      {0x0F, 0.0f, 0, 0x0E, 1},  {0x0F, 1.0f, 8, 0x0F, -1}, {0x80, 1.0f, 7, 0x80, 1},   {0x80, 0.0f, 7, 0x00, 1},
      {0x00, 2.0f, 3, 0x08, 0},  {0x0F, 1.0f, -1, 0x0F, -1}, {0xFF, 0.0f, INT32_MIN, 0xFF, -1},
      {0x01, 0.9f, 0, 0x00, 1},
  };
  for (const Case& k : cases) {
    DsDirect d;
    const CScriptValue set = d.B(k.b).F(k.v).I(k.k).Call(254);
    EXPECT_EQ(set.GetType(), SCRIPT_VT_BYTE) << k.k;
    EXPECT_EQ(set.AsByte(), k.set) << int(k.b) << " " << k.k;
    EXPECT_EQ(d.B(k.b).I(k.k).Int(256), k.get) << int(k.b) << " " << k.k;
  }
  // A cell that is not a byte is the byte 0.
  DsDirect d;
  // The integer 0xFF counts as 0, and setting bit 1 gives 0x02. If its low byte were used, the
  // result would be 0xFF.
  EXPECT_EQ(d.I(0xFF).F(1.0f).I(1).Call(254).AsByte(), 0x02);
}

TEST(DevScriptByteBuiltinTest, TextsMoveIntoAndOutOfByteArrays) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_BYTE_ARRAY, 3);
  SetBytes(d.L(a), {1, 2, 3});
  // Here -1 does not mean that nothing happened: the text is too long, but its first three
  // characters are stored all the same.
  EXPECT_EQ(d.T("abcde").LocalArray(a).Int(290), -1);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{'a', 'b', 'c'}));
  // A shorter text replaces only as many bytes as it has. No zero is written after it, so the old
  // b and c stay.
  EXPECT_EQ(d.T("Z").LocalArray(a).Int(290), 0);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{'Z', 'b', 'c'}));
  const std::int32_t ints = d.Local(DSV_INT_ARRAY, 3);
  // For the array, -2 means the wrong type and -3 a missing variable, and number 292 uses the same
  // two codes below.
  EXPECT_EQ(d.T("x").LocalArray(ints).Int(290), -2);
  EXPECT_EQ(d.T("x").LocalArray(40).Int(290), -3);
  const std::int32_t s = d.Local(DSV_STRING);
  const std::int32_t i = d.Local(DSV_INT);
  EXPECT_EQ(d.LocalArray(a).LocalScalar(s).I(2).Int(292), 0);
  EXPECT_EQ(d.L(s).m_strValue, CString("Zb"));
  // A count above the array's length is cut to it, so 99 gives all three bytes. A negative count
  // is refused with -1, as is a target that is missing or no string.
  EXPECT_EQ(d.LocalArray(a).LocalScalar(s).I(99).Int(292), 0);
  EXPECT_EQ(d.L(s).m_strValue, CString("Zbc"));
  EXPECT_EQ(d.LocalArray(a).LocalScalar(s).I(-1).Int(292), -1);
  EXPECT_EQ(d.LocalArray(a).LocalScalar(i).I(1).Int(292), -1);
  EXPECT_EQ(d.LocalArray(a).LocalScalar(50).I(1).Int(292), -1);
  EXPECT_EQ(d.LocalArray(ints).LocalScalar(s).I(1).Int(292), -2);
  EXPECT_EQ(d.LocalArray(41).LocalScalar(s).I(1).Int(292), -3);
  // The text still has the value of the last successful call, so none of the refused ones touched
  // it.
  EXPECT_EQ(d.L(s).m_strValue, CString("Zbc"));
}

// The position family: every result code, in the order the checks run.
TEST(DevScriptByteBuiltinTest, PositionFamilyCodesInCheckOrder) {
  // The first four values are used as indexes into the arrays list below and must keep its order.
  // kNone becomes index 99, where no variable exists.
  enum Array { kLen2, kLen3, kLen4, kInts, kNone };
  // The values from kInt to kBytes, less kInt, index the targets list below, so the two must
  // change together. kBadTarget becomes a missing variable.
  enum Target { kNoTarget, kInt, kFloat, kText, kBytes, kBadTarget };
  struct Case {
    std::uint32_t n;
    std::int32_t p;
    Array array;
    std::int32_t value;  // puts: the value (295: the text's length); 299: the count
    Target target;
    std::int32_t code;
  };
  // Positions count from 1. Shared by the family are -1 for a position below 1, -2 for one behind
  // the array and -3 for data that runs past its end or a negative count. The codes for a wrong
  // array or target differ from number to number. Many rows break two rules to fix the order: 293
  // at position 9 of an integer array gives -4 and not -2, so the type comes before the range, and
  // 297 at position 2 with a missing target gives -3, so the range comes before the target.
  const Case cases[] = {
      // 293 PutInt32
      {293, 1, kLen4, 7, kNoTarget, 0},    {293, 2, kLen4, 7, kNoTarget, -3},   {293, 5, kLen4, 7, kNoTarget, -2},
      {293, 0, kLen4, 7, kNoTarget, -1},   {293, 0, kNone, 7, kNoTarget, -1},   {293, 1, kNone, 7, kNoTarget, -5},
      {293, 9, kInts, 7, kNoTarget, -4},   {293, INT32_MIN, kLen4, 7, kNoTarget, -1},
      {293, INT32_MAX, kLen4, 7, kNoTarget, -2},
      // 294 PutInt16: the value first
      {294, 1, kLen2, 40000, kNoTarget, -4}, {294, 0, kNone, -32769, kNoTarget, -4}, {294, 0, kLen2, 5, kNoTarget, -1},
      {294, 1, kNone, 5, kNoTarget, -4},   {294, 1, kInts, 5, kNoTarget, -4},   {294, 3, kLen2, 5, kNoTarget, -2},
      {294, 2, kLen2, -2, kNoTarget, -3},  {294, 2, kLen3, -2, kNoTarget, 0},   {294, 1, kLen2, 32767, kNoTarget, 0},
      // 295 PutText
      {295, 0, kLen4, 2, kNoTarget, -1},   {295, 1, kInts, 2, kNoTarget, -4},   {295, 1, kNone, 2, kNoTarget, -4},
      {295, 5, kLen4, 0, kNoTarget, -2},   {295, 4, kLen4, 2, kNoTarget, -3},   {295, 3, kLen4, 2, kNoTarget, 0},
      {295, 4, kLen4, 0, kNoTarget, 0},
      // 296 PutFloat
      {296, 0, kLen4, 0, kNoTarget, -1},   {296, 1, kNone, 0, kNoTarget, -4},   {296, 1, kInts, 0, kNoTarget, -4},
      {296, 5, kLen4, 0, kNoTarget, -2},   {296, 2, kLen4, 0, kNoTarget, -3},   {296, 1, kLen4, 0, kNoTarget, 0},
      // 297 TakeInt32
      {297, 0, kNone, 0, kBadTarget, -1},  {297, 1, kNone, 0, kInt, -5},        {297, 1, kInts, 0, kInt, -5},
      {297, 4, kLen3, 0, kInt, -2},        {297, 1, kLen3, 0, kInt, -3},        {297, 2, kLen4, 0, kBadTarget, -3},
      {297, 1, kLen4, 0, kBadTarget, -1},  {297, 1, kLen4, 0, kFloat, -4},      {297, 1, kLen4, 0, kText, -4},
      {297, 1, kLen4, 0, kBytes, -4},      {297, 1, kLen4, 0, kInt, 0},
      // 298 TakeInt16
      {298, 0, kLen2, 0, kInt, -1},        {298, 1, kInts, 0, kInt, -5},        {298, 3, kLen2, 0, kInt, -2},
      {298, 2, kLen2, 0, kBadTarget, -3},  {298, 1, kLen2, 0, kBadTarget, -5},  {298, 1, kLen2, 0, kFloat, -5},
      {298, 1, kLen2, 0, kText, -54},      {298, 1, kLen2, 0, kBytes, -5},      {298, 1, kLen2, 0, kInt, 0},
      // 299 TakeText
      {299, 0, kLen4, 3, kText, -1},       {299, 1, kNone, 3, kText, -5},       {299, 1, kInts, 3, kText, -5},
      {299, 5, kLen4, 3, kText, -2},       {299, 2, kLen4, 3, kBadTarget, -5},  {299, 2, kLen4, 9, kInt, 0},
      {299, 2, kLen4, 3, kFloat, -5},      {299, 3, kLen4, 3, kText, -3},       {299, 2, kLen4, 3, kBytes, -5},
      {299, 2, kLen4, 3, kText, 0},        {299, 1, kLen4, -1, kText, -3},      {299, 1, kLen4, INT32_MAX, kText, -3},
      {299, 4, kLen4, INT32_MIN, kText, -3}, {299, 4, kLen4, 0, kText, 0},
      // 300 TakeFloat
      {300, 0, kLen4, 0, kFloat, -1},      {300, 1, kInts, 0, kFloat, -5},      {300, 5, kLen4, 0, kFloat, -2},
      {300, 2, kLen4, 0, kFloat, -3},      {300, 1, kLen3, 0, kFloat, -3},      {300, 1, kLen4, 0, kBadTarget, -5},
      {300, 1, kLen4, 0, kInt, -5},        {300, 1, kLen4, 0, kFloat, 0},
  };
  for (const Case& k : cases) {
    DsDirect d;
    const std::int32_t arrays[] = {d.Local(DSV_BYTE_ARRAY, 2), d.Local(DSV_BYTE_ARRAY, 3), d.Local(DSV_BYTE_ARRAY, 4),
                                   d.Local(DSV_INT_ARRAY, 4)};
    const std::int32_t targets[] = {d.Local(DSV_INT), d.Local(DSV_FLOAT), d.Local(DSV_STRING),
                                    d.Local(DSV_BYTE_ARRAY, 2)};
    for (std::int32_t a = 0; a < 3; ++a) SetBytes(d.L(arrays[a]), {});
    SetBytes(d.L(arrays[0]), {0x34, 0x12});
    SetBytes(d.L(arrays[1]), {0x11, 0x22, 0x33});
    SetBytes(d.L(arrays[2]), {0x61, 0x62, 0x63, 0x64});
    // A copy of the array contents is kept so that a call that must not store anything can be
    // compared byte for byte afterwards.
    const std::vector<std::vector<BYTE>> before = {BytesOf(d.L(arrays[0])), BytesOf(d.L(arrays[1])),
                                                   BytesOf(d.L(arrays[2]))};
    // The targets get values that no failed call would leave by chance. 0x7FFF0000 has a zero low
    // half, so a stray two-byte store from these arrays would show.
    d.L(targets[0]).m_nValue = 0x7FFF0000;
    d.L(targets[2]).m_strValue = "old";
    // The array and the position come first for every number. A value or a target follows, and 299
    // takes its count between the position and the target.
    d.LocalArray(k.array == kNone ? 99 : arrays[k.array]).I(k.p);
    if (k.n <= 296) {
      if (k.n == 295) {
        // For 295 the value column is a length and must not be negative, since the conversion to
        // an unsigned size would make it huge.
        d.T(std::string(static_cast<std::size_t>(k.value), 'Q'));
      } else if (k.n == 296) {
        d.F(2.0f);
      } else {
        d.I(k.value);
      }
    } else {
      if (k.n == 299) d.I(k.value);
      // Rows from 297 on must name a target: kNoTarget less kInt is -1 and would index before the
      // list.
      d.LocalScalar(k.target == kBadTarget ? 77 : targets[k.target - kInt]);
    }
    EXPECT_EQ(d.Int(k.n), k.code) << k.n << " p=" << k.p << " array=" << k.array << " target=" << k.target;
    // A result of 0 does not always mean that something was stored. Number 299 with an integer
    // target returns 0 and leaves it alone, even when the count of 9 does not fit the array, so
    // that row is checked like a failure.
    const bool stored = k.code == 0 && !(k.n == 299 && k.target == kInt);
    if (!stored) {
      for (std::int32_t a = 0; a < 3; ++a) EXPECT_EQ(BytesOf(d.L(arrays[a])), before[a]) << k.n;
      EXPECT_EQ(d.L(targets[0]).m_nValue, 0x7FFF0000) << k.n;
      EXPECT_EQ(d.L(targets[1]).m_fValue, 0.0f) << k.n;
      EXPECT_EQ(d.L(targets[2]).m_strValue, CString("old")) << k.n;
    }
  }
}

TEST(DevScriptByteBuiltinTest, PositionFamilyMovesTheRightBytes) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_BYTE_ARRAY, 3);
  // Position 2 is byte index 1. As 16 bits, -2 is 0xFFFE, stored as FE and then FF.
  EXPECT_EQ(d.LocalArray(a).I(2).I(-2).Int(294), 0);
  EXPECT_EQ(BytesOf(d.L(a)), (std::vector<BYTE>{0x00, 0xFE, 0xFF}));
  const std::int32_t w = d.Local(DSV_BYTE_ARRAY, 6);
  EXPECT_EQ(d.LocalArray(w).I(2).I(0x01020304).Int(293), 0);
  EXPECT_EQ(BytesOf(d.L(w)), (std::vector<BYTE>{0, 4, 3, 2, 1, 0}));
  // Only the two characters are written; the 3 behind them stays, so no ending zero is added.
  EXPECT_EQ(d.LocalArray(w).I(1).T("hi").Int(295), 0);
  EXPECT_EQ(BytesOf(d.L(w)), (std::vector<BYTE>{'h', 'i', 3, 2, 1, 0}));
  // -2.0 is 0xC0000000, so three zero bytes come first and 0xC0 lands in the last byte of the
  // array.
  EXPECT_EQ(d.LocalArray(w).I(3).F(-2.0f).Int(296), 0);
  EXPECT_EQ(BytesOf(d.L(w)), (std::vector<BYTE>{'h', 'i', 0, 0, 0, 0xC0}));
  const std::int32_t i = d.Local(DSV_INT);
  const std::int32_t f = d.Local(DSV_FLOAT);
  const std::int32_t t = d.Local(DSV_STRING);
  EXPECT_EQ(d.LocalArray(w).I(3).LocalScalar(f).Int(300), 0);
  EXPECT_FLOAT_EQ(d.L(f).m_fValue, -2.0f);
  // The count alone decides the length: the three bytes i, 0, 0 are all taken. Number 235 would
  // stop at the first zero. The expected string needs its explicit length for the same reason.
  EXPECT_EQ(d.LocalArray(w).I(2).I(3).LocalScalar(t).Int(299), 0);
  EXPECT_EQ(d.L(t).m_strValue, CString(std::string("i\0\0", 3)));
  SetBytes(d.L(a), {0x34, 0x12, 0x80});
  EXPECT_EQ(d.LocalArray(a).I(1).LocalScalar(i).Int(298), 0);
  EXPECT_EQ(d.L(i).m_nValue, 0x1234);
  // The high half keeps its bits; the low half takes the two bytes unsigned.
  d.L(i).m_nValue = static_cast<std::int32_t>(0xABCD0000u);
  // The bytes 0x12 and 0x80 give 0x8012, whose top bit is set. Extending that sign would overwrite
  // 0xABCD with 0xFFFF.
  EXPECT_EQ(d.LocalArray(a).I(2).LocalScalar(i).Int(298), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(d.L(i).m_nValue), 0xABCD8012u);
  SetBytes(d.L(w), {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00});
  EXPECT_EQ(d.LocalArray(w).I(1).LocalScalar(i).Int(297), 0);
  // The -1 is the value read from four FF bytes; the success itself is the 0 returned by the call.
  EXPECT_EQ(d.L(i).m_nValue, -1);
  // A global target and array through any kind word but the local one.
  const std::int32_t g = d.Global(DSV_INT);
  EXPECT_EQ(d.Ref(g, 5).I(1).I(0x0BAD).Int(293), -4);  // an integer global is no byte array
  const std::int32_t gb = d.Global(DSV_BYTE_ARRAY, 4);
  EXPECT_EQ(d.Ref(gb, 5).I(1).I(0x0BAD).Int(293), 0);
  // The array and the target are both globals here, and the value written through kind word 5
  // comes back unchanged.
  EXPECT_EQ(d.Ref(gb, 5).I(1).GlobalScalar(g).Int(297), 0);
  EXPECT_EQ(d.G(g).m_nValue, 0x0BAD);
}

// The member is called directly, without going through a built-in number, and the third argument
// is the position. It gives the codes that the table above lists for number 300.
TEST(DevScriptByteBuiltinTest, TakeFloatFromBytesIsTheFamilysMember) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_BYTE_ARRAY, 4);
  const std::int32_t f = d.Local(DSV_FLOAT);
  const float v = 12.5f;
  // The float fills the four bytes exactly, so position 1 is the only one that fits and position 2
  // gives -3.
  std::memcpy(d.L(a).m_arrBytes.GetData(), &v, 4);
  EXPECT_EQ(d.engine.TakeFloatFromBytes(a, DEVSCRIPT_REF_LOCAL, 1, 1, f), 0);
  EXPECT_FLOAT_EQ(d.L(f).m_fValue, 12.5f);
  EXPECT_EQ(d.engine.TakeFloatFromBytes(a, DEVSCRIPT_REF_LOCAL, 2, 1, f), -3);
  // The target here is the byte array itself. It exists but is no float, which gives -5.
  EXPECT_EQ(d.engine.TakeFloatFromBytes(a, DEVSCRIPT_REF_LOCAL, 1, 1, a), -5);
  EXPECT_EQ(d.engine.TakeFloatFromBytes(a, DEVSCRIPT_REF_LOCAL, INT32_MIN, 1, f), -1);
}

}  // namespace
