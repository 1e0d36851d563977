// The array built-ins: length changes within 0..65535, appends and copies
// between different cells of one type, and single elements.
#include <gtest/gtest.h>

#include "DsDirect.h"

namespace {

// One array goes through three accepted lengths: 3 grows to 5, drops to 0 and then grows to 65535.
// The call returns the new length, and m_nBound has to follow the element vector, so both are
// checked after a change.
TEST(DevScriptArrayBuiltinTest, SetArrayLengthKeepsLeadingElementsAndZeroesNewOnes) {
  DsDirect d;
  const std::int32_t a = d.Local(DSV_INT_ARRAY, 3);
  d.L(a).m_arrInts = {4, 5, 6};
  EXPECT_EQ(d.LocalArray(a).I(5).Int(232), 5);
  EXPECT_EQ(d.L(a).m_arrInts, (std::vector<std::int32_t>{4, 5, 6, 0, 0}));
  EXPECT_EQ(d.L(a).m_nBound, 5);
  EXPECT_EQ(d.LocalArray(a).I(0).Int(232), 0);
  EXPECT_TRUE(d.L(a).m_arrInts.empty());
  EXPECT_EQ(d.LocalArray(a).I(65535).Int(232), 65535);
  EXPECT_EQ(d.L(a).m_arrInts.size(), 65535u);
  // These lengths are refused while the array holds 65535 elements, so the bound check after the
  // loop also shows that a refusal neither clears nor shortens it. 65536 is the first value past
  // the limit.
  for (std::int32_t bad : {65536, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(d.LocalArray(a).I(bad).Int(232), -1) << bad;
  }
  EXPECT_EQ(d.L(a).m_nBound, 65535);
  // String arrays keep their elements in another container than integer arrays, so growing from 1
  // to 2 is checked here again: the old text stays and the new element is empty.
  const std::int32_t s = d.Local(DSV_STRING_ARRAY, 1);
  d.L(s).m_arrStrings[0] = "kept";
  EXPECT_EQ(d.LocalArray(s).I(2).Int(232), 2);
  EXPECT_EQ(d.L(s).m_arrStrings[0], CString("kept"));
  EXPECT_TRUE(d.L(s).m_arrStrings[1].IsEmpty());
}

// The result -1 covers three causes here: a cell that is no array, a kind word other than the
// local and global ones, and an index without a variable. The two odd kind words are used with
// arrays that do exist, so only the word can be the reason.
TEST(DevScriptArrayBuiltinTest, SetArrayLengthWantsAnArrayAndOneOfTheTwoKindWords) {
  DsDirect d;
  const std::int32_t scalar = d.Local(DSV_INT);
  const std::int32_t bytes = d.Local(DSV_BYTE_ARRAY, 2);
  const std::int32_t g = d.Global(DSV_FLOAT_ARRAY, 1);
  const std::int32_t gs = d.Global(DSV_FLOAT);
  EXPECT_EQ(d.LocalArray(scalar).I(4).Int(232), -1);
  EXPECT_EQ(d.L(scalar).m_nBound, 0);
  EXPECT_EQ(d.Ref(bytes, 7).I(4).Int(232), -1);
  EXPECT_EQ(d.Ref(g, 1).I(4).Int(232), -1);
  EXPECT_EQ(d.LocalArray(9).I(4).Int(232), -1);
  EXPECT_EQ(d.GlobalArray(g).I(4).Int(232), 4);
  EXPECT_EQ(d.G(g).m_arrFloats.size(), 4u);
  EXPECT_EQ(d.G(g).m_nBound, 4);
  // A scalar global keeps its bound of 0.
  EXPECT_EQ(d.GlobalArray(gs).I(4).Int(232), -1);
  EXPECT_EQ(d.G(gs).m_nBound, 0);
  EXPECT_EQ(d.GlobalArray(5).I(4).Int(232), -1);
}

// The first reference is the destination and the second the source. The result is the joined
// bound, 2 + 3 = 5, and the source keeps its own bytes.
TEST(DevScriptArrayBuiltinTest, AppendJoinsArraysOfOneTypeWithinTheLimit) {
  DsDirect d;
  const std::int32_t dst = d.Local(DSV_BYTE_ARRAY, 2);
  const std::int32_t src = d.Global(DSV_BYTE_ARRAY, 3);
  SetBytes(d.L(dst), {1, 2});
  SetBytes(d.G(src), {7, 8, 9});
  EXPECT_EQ(d.LocalArray(dst).GlobalArray(src).Int(239), 5);
  EXPECT_EQ(BytesOf(d.L(dst)), (std::vector<BYTE>{1, 2, 7, 8, 9}));
  EXPECT_EQ(d.L(dst).m_nBound, 5);
  EXPECT_EQ(BytesOf(d.G(src)), (std::vector<BYTE>{7, 8, 9}));
  // Itself, another type, a missing cell: -1 and nothing changed.
  EXPECT_EQ(d.LocalArray(dst).LocalArray(dst).Int(239), -1);
  const std::int32_t floats = d.Local(DSV_FLOAT_ARRAY, 1);
  EXPECT_EQ(d.LocalArray(dst).LocalArray(floats).Int(239), -1);
  EXPECT_EQ(d.LocalArray(dst).LocalArray(12).Int(239), -1);
  EXPECT_EQ(d.L(dst).m_nBound, 5);
  // Bounds adding up to 65536 are refused; 65535 is the limit.
  const std::int32_t big = d.Local(DSV_INT_ARRAY, 65533);
  const std::int32_t three = d.Local(DSV_INT_ARRAY, 3);
  // 65533 + 3 is 65536, one too many, and the append is refused as a whole: no element is added up
  // to the limit. With two elements the sum is exactly 65535 and the call succeeds.
  EXPECT_EQ(d.LocalArray(big).LocalArray(three).Int(239), -1);
  EXPECT_EQ(d.L(big).m_arrInts.size(), 65533u);
  const std::int32_t two = d.Local(DSV_INT_ARRAY, 2);
  EXPECT_EQ(d.LocalArray(big).LocalArray(two).Int(239), 65535);
  // Equal scalar types: the destination's bound.
  const std::int32_t x = d.Local(DSV_INT);
  const std::int32_t y = d.Local(DSV_INT);
  // Both scalars have bound 0, so the result is 0 and not -1. Number 240 answers -1 for such a
  // pair.
  EXPECT_EQ(d.LocalArray(x).LocalArray(y).Int(239), 0);
}

// The destination starts longer than the source, 10 against 4, so the check sees it shrink as well
// as change. Unlike the append, a successful copy returns 0 and not a length.
TEST(DevScriptArrayBuiltinTest, CopyReplacesTheDestination) {
  DsDirect d;
  const std::int32_t dst = d.Local(DSV_STRING_ARRAY, 10);
  const std::int32_t src = d.Local(DSV_STRING_ARRAY, 4);
  for (int i = 0; i < 4; ++i) d.L(src).m_arrStrings[i] = CString(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(d.LocalArray(dst).LocalArray(src).Int(240), 0);
  EXPECT_EQ(d.L(dst).m_nBound, 4);
  // This has to be an ASSERT, because the next line reads element 3, which exists only when the
  // size is right.
  ASSERT_EQ(d.L(dst).m_arrStrings.GetSize(), 4);
  EXPECT_EQ(d.L(dst).m_arrStrings[3], CString("d"));
  EXPECT_EQ(d.LocalArray(dst).LocalArray(dst).Int(240), -1);
  const std::int32_t x = d.Local(DSV_FLOAT);
  const std::int32_t y = d.Local(DSV_FLOAT);
  EXPECT_EQ(d.LocalArray(x).LocalArray(y).Int(240), -1);
  const std::int32_t ints = d.Local(DSV_INT_ARRAY, 2);
  EXPECT_EQ(d.LocalArray(dst).LocalArray(ints).Int(240), -1);
}

TEST(DevScriptArrayBuiltinTest, GetArrayLengthGivesTheBound) {
  DsDirect d;
  const std::int32_t g = d.Global(DSV_BYTE_ARRAY, 8);
  const std::int32_t scalar = d.Local(DSV_FLOAT);
  const std::int32_t local = d.Local(DSV_INT_ARRAY, 6);
  EXPECT_EQ(d.GlobalArray(g).Int(241), 8);
  EXPECT_EQ(d.Ref(g, 3).Int(241), 8);  // any word but the local one names a global
  EXPECT_EQ(d.LocalArray(local).Int(241), 6);
  // A scalar that exists has bound 0, so 0 does not prove that the variable is an array. Only a
  // missing index gives -1.
  EXPECT_EQ(d.LocalArray(scalar).Int(241), 0);
  EXPECT_EQ(d.LocalArray(40).Int(241), -1);
  EXPECT_EQ(d.GlobalArray(-1).Int(241), -1);
}

// Numbers 242 to 245 append to integer, float, byte and string arrays in that order. They return 0
// on success, not the new length, so the tests read the array itself.
TEST(DevScriptArrayBuiltinTest, AddAppendsOneElementOfTheArraysOwnKind) {
  DsDirect d;
  const std::int32_t ints = d.Local(DSV_INT_ARRAY, 1);
  const std::int32_t floats = d.Local(DSV_FLOAT_ARRAY, 0);
  const std::int32_t bytes = d.Global(DSV_BYTE_ARRAY, 1);
  const std::int32_t texts = d.Local(DSV_STRING_ARRAY, 0);
  EXPECT_EQ(d.LocalArray(ints).I(-9).Int(242), 0);
  EXPECT_EQ(d.L(ints).m_arrInts, (std::vector<std::int32_t>{0, -9}));
  EXPECT_EQ(d.L(ints).m_nBound, 2);
  EXPECT_EQ(d.LocalArray(floats).F(2.5f).Int(243), 0);
  EXPECT_EQ(d.L(floats).m_arrFloats, (std::vector<float>{2.5f}));
  // The array starts as one zero byte. The second append still succeeds when its value is no byte
  // cell: the 0x77 is dropped and a 0 takes its place, which gives 0, 0xAB, 0.
  EXPECT_EQ(d.GlobalArray(bytes).B(0xAB).Int(244), 0);
  EXPECT_EQ(d.GlobalArray(bytes).I(0x77).Int(244), 0);  // not a byte cell: 0
  EXPECT_EQ(BytesOf(d.G(bytes)), (std::vector<BYTE>{0, 0xAB, 0}));
  EXPECT_EQ(d.LocalArray(texts).T("x").Int(245), 0);
  EXPECT_EQ(d.LocalArray(texts).I(3).Int(245), 0);  // no text: an empty one
  ASSERT_EQ(d.L(texts).m_arrStrings.GetSize(), 2);
  EXPECT_EQ(d.L(texts).m_arrStrings[0], CString("x"));
  EXPECT_TRUE(d.L(texts).m_arrStrings[1].IsEmpty());
  // Wrong kinds, a missing variable, a full array.
  EXPECT_EQ(d.LocalArray(floats).I(1).Int(242), -1);
  EXPECT_EQ(d.LocalArray(ints).F(1.0f).Int(243), -1);
  EXPECT_EQ(d.LocalArray(20).I(1).Int(242), -1);
  // The array is already at the limit of 65535, so one more element would make 65536. The size
  // check shows that nothing was added or lost.
  const std::int32_t full = d.Local(DSV_INT_ARRAY, 65535);
  EXPECT_EQ(d.LocalArray(full).I(1).Int(242), -1);
  EXPECT_EQ(d.L(full).m_arrInts.size(), 65535u);
}

}  // namespace
