/*
 * Checks the value cells a script works on and the table of globals built from them. The first two
 * tests drive a CDevScriptValue alone: storage sized from type and bound, copying, and following
 * references. The rest share a fixture that adds five globals in a fixed order and initialises
 * them before each test, so an index in a test body is a position in that order. The stores and
 * loads take a type number that picks which value argument counts, the others being null or zero.
 * Their results are 1 for accepted and 0 for refused, and what was written is confirmed through
 * the cell or a matching read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptValue.h"

namespace {

TEST(DevScriptValueTest, InitStorageSizesTheArrayOfTheTypesKind) {
  struct Case {
    std::int32_t type, bound, result;
    std::size_t ints, floats, bytes, texts;
  };
  // A row is type, bound, expected result, then the four array sizes. Types 13 to 16 each fill one
  // array, types 1 and 17 succeed without storage whatever their bound, and a bound of 65536 or -1
  // or the types 0 and 18 give 0 with all four arrays empty.
  const Case cases[] = {
      {13, 5, 1, 5, 0, 0, 0},       {14, 3, 1, 0, 3, 0, 0},     {15, 65535, 1, 0, 0, 65535, 0},
      {16, 2, 1, 0, 0, 0, 2},       {1, 9, 1, 0, 0, 0, 0},      {17, 0, 1, 0, 0, 0, 0},
      {13, 65536, 0, 0, 0, 0, 0},   {13, -1, 0, 0, 0, 0, 0},    {18, 4, 0, 0, 0, 0, 0},
      {0, 4, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CDevScriptValue v(c.type);
    v.m_nBound = c.bound;
    EXPECT_EQ(v.InitStorage(), c.result) << c.type << "/" << c.bound;
    EXPECT_EQ(v.m_arrInts.size(), c.ints);
    EXPECT_EQ(v.m_arrFloats.size(), c.floats);
    EXPECT_EQ(static_cast<std::size_t>(v.m_arrBytes.GetSize()), c.bytes);
    EXPECT_EQ(static_cast<std::size_t>(v.m_arrStrings.GetSize()), c.texts);
  }
}

TEST(DevScriptValueTest, CopyTakesEveryFieldButTheReferenceAndChainsResolveToTheirEnd) {
  CDevScriptValue target(DSV_INT);
  CDevScriptValue middle(DSV_INT);
  middle.m_pRef = &target;
  CDevScriptValue a(DSV_STRING);
  a.m_strValue = "x";
  a.m_nValue = 4;
  a.m_pRef = &middle;
  CDevScriptValue b;
  b.Copy(a);
  EXPECT_EQ(b.m_nType, DSV_STRING);
  EXPECT_EQ(b.m_strValue, "x");
  EXPECT_EQ(b.m_nValue, 4);
  // The source refers to middle, yet the copy refers to nothing, so a copied value does not become
  // an alias.
  EXPECT_EQ(b.m_pRef, nullptr);
  // Two hops are followed here, from a to middle and on to target.
  EXPECT_EQ(a.Resolve(), &target);
  // A cycle (never built by a run) ends instead of looping.
  target.m_pRef = &a;
  // Only the return with some cell is checked; which one a cycle ends on is left open.
  EXPECT_NE(a.Resolve(), nullptr);
}

class GlobalsTest : public ::testing::Test {
protected:
  // These calls fix the indices 0 to 4 used below. InitGlobals follows the last Add, so the
  // elements exist before a test stores into them.
  void SetUp() override {
    g.Add("i", DSV_INT);
    g.Add("ia", DSV_INT_ARRAY, 5);
    g.Add("ba", DSV_BYTE_ARRAY, 8);
    g.Add("sa", DSV_STRING_ARRAY, 2);
    g.Add("fa", DSV_FLOAT_ARRAY, 3);
    g.InitGlobals();
  }
  CDevScriptGlobals g;
};

TEST_F(GlobalsTest, ScalarsAndElementsAreStoredAndReadByKind) {
  const CString text("abc");
  // The first argument picks what is stored: 1 the integer, 2 the float, 3 the text, 17 the byte.
  // The second is the global's index, and the last two say whether an element is meant and which.
  EXPECT_EQ(g.SetGlobal(1, 0, 7, 0, nullptr, 0, false, 0), 1);
  EXPECT_EQ(g.SetGlobal(2, 0, 0, 2.5f, nullptr, 0, false, 0), 1);
  EXPECT_EQ(g.SetGlobal(3, 0, 0, 0, &text, 0, false, 0), 1);
  EXPECT_EQ(g.SetGlobal(17, 0, 0, 0, nullptr, 0xAB, false, 0), 1);
  EXPECT_EQ(g.SetGlobal(5, 0, 0, 0, nullptr, 0, false, 0), 1);  // other kinds: nothing, 1
  std::int32_t i = 0;
  float f = 0;
  CString s;
  std::uint8_t b = 0;
  // All four kinds went into global 0, which was added as an integer, and all four read back
  // intact: each kind has its own field in the cell.
  EXPECT_EQ(g.GetGlobal(1, 0, &i, nullptr, nullptr, nullptr, false, 0), 1);
  EXPECT_EQ(g.GetGlobal(2, 0, nullptr, &f, nullptr, nullptr, false, 0), 1);
  EXPECT_EQ(g.GetGlobal(3, 0, nullptr, nullptr, &s, nullptr, false, 0), 1);
  EXPECT_EQ(g.GetGlobal(17, 0, nullptr, nullptr, nullptr, &b, false, 0), 1);
  EXPECT_EQ(i, 7);
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(b, 0xAB);

  // Elements count from zero here, so a bound of 5 accepts 0 to 4 and refuses 5 and -1.
  EXPECT_EQ(g.SetGlobal(1, 1, 9, 0, nullptr, 0, true, 0), 1);
  EXPECT_EQ(g.SetGlobal(1, 1, 8, 0, nullptr, 0, true, 4), 1);
  EXPECT_EQ(g.SetGlobal(1, 1, 8, 0, nullptr, 0, true, 5), 0);
  EXPECT_EQ(g.SetGlobal(1, 1, 8, 0, nullptr, 0, true, -1), 0);
  EXPECT_EQ(g.Cell(1)->m_arrInts[0], 9);
  EXPECT_EQ(g.Cell(1)->m_arrInts[4], 8);
  EXPECT_EQ(g.SetGlobal(3, 3, 0, 0, &text, 0, true, 1), 1);
  EXPECT_EQ(g.Cell(3)->m_arrStrings[1], "abc");
  // An element of the wrong kind's array: that array is empty, refused.
  EXPECT_EQ(g.SetGlobal(2, 1, 0, 1.0f, nullptr, 0, true, 0), 0);
  EXPECT_EQ(g.GetGlobal(1, 1, &i, nullptr, nullptr, nullptr, true, 5), 0);
  EXPECT_EQ(g.GetGlobal(1, 9, &i, nullptr, nullptr, nullptr, false, 0), 0);
  EXPECT_EQ(g.SetGlobal(1, -1, 0, 0, nullptr, 0, false, 0), 0);
}

TEST_F(GlobalsTest, BoundsAcceptZeroTo65535AndOnlyArraysResize) {
  EXPECT_EQ(g.SetGlobalBound(1, 65535), 1);
  EXPECT_EQ(g.Cell(1)->m_arrInts.size(), 65535u);
  EXPECT_EQ(g.SetGlobalBound(1, 65536), 0);
  EXPECT_EQ(g.SetGlobalBound(1, -1), 0);
  EXPECT_EQ(g.GetGlobalBound(1), 65535);
  // A scalar takes the bound and reports 0.
  EXPECT_EQ(g.SetGlobalBound(0, 3), 0);
  EXPECT_EQ(g.GetGlobalBound(0), 3);
  // An index outside the table answers -1, a bound that SetGlobalBound refuses for an array.
  EXPECT_EQ(g.GetGlobalBound(99), -1);
}

TEST_F(GlobalsTest, InitGlobalsKeepsValuesAndLeadingElements) {
  g.SetGlobal(1, 0, 5, 0, nullptr, 0, false, 0);
  g.SetGlobal(1, 1, 42, 0, nullptr, 0, true, 1);
  // Changing the bound directly leaves the array at 5 elements until InitGlobals grows it to 7.
  g.Cell(1)->m_nBound = 7;
  EXPECT_EQ(g.InitGlobals(), 1);
  EXPECT_EQ(g.Cell(0)->m_nValue, 5);
  ASSERT_EQ(g.Cell(1)->m_arrInts.size(), 7u);
  EXPECT_EQ(g.Cell(1)->m_arrInts[1], 42);
}

TEST_F(GlobalsTest, ByteFieldsAreLittleEndianWithinTheBound) {
  // An integer takes four bytes, so in a bound of 8 the last offset that fits is 4; offset 5 would
  // need byte 8.
  EXPECT_EQ(g.PutGlobalBytes(1, 2, 0x04030201, 0, nullptr, 0, 4), 1);  // bound - 4
  EXPECT_EQ(g.PutGlobalBytes(1, 2, 1, 0, nullptr, 0, 5), 0);           // bound - 3
  const BYTE expected[4] = {1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(g.Cell(2)->m_arrBytes.GetData() + 4, expected, 4), 0);
  std::int32_t i = 0;
  EXPECT_EQ(g.GetGlobalBytes(1, 2, &i, nullptr, nullptr, nullptr, 4), 1);
  EXPECT_EQ(i, 0x04030201);
  EXPECT_EQ(g.PutGlobalBytes(2, 2, 0, 1.5f, nullptr, 0, 0), 1);
  float f = 0;
  EXPECT_EQ(g.GetGlobalBytes(2, 2, nullptr, &f, nullptr, nullptr, 0), 1);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_EQ(g.PutGlobalBytes(17, 2, 0, 0, nullptr, 0x7F, 7), 1);
  EXPECT_EQ(g.PutGlobalBytes(17, 2, 0, 0, nullptr, 0x7F, 8), 0);
  EXPECT_EQ(g.PutGlobalBytes(17, 2, 0, 0, nullptr, 0x7F, -1), 0);
  // Texts: up to the first zero, or the end of the array.
  const CString hi("hi");
  // No terminator is written: "hi" replaces bytes 4 and 5 only. Byte 6 keeps the 3 of the integer
  // stored above and byte 7 the 0x7F, which is why the read below returns four characters.
  EXPECT_EQ(g.PutGlobalBytes(3, 2, 0, 0, &hi, 0, 4), 1);
  EXPECT_EQ(g.PutGlobalBytes(3, 2, 0, 0, &hi, 0, 7), 0);
  CString s;
  EXPECT_EQ(g.GetGlobalBytes(3, 2, nullptr, nullptr, &s, nullptr, 4), 1);
  // No zero after the offset: the bytes up to the end of the array.
  EXPECT_EQ(s.str(), std::string("hi\x03\x7f", 4));
  g.Cell(2)->m_arrBytes[6] = 'x';
  g.Cell(2)->m_arrBytes[7] = 'y';
  EXPECT_EQ(g.GetGlobalBytes(3, 2, nullptr, nullptr, &s, nullptr, 6), 1);
  EXPECT_EQ(s, "xy");
  // Only byte-array globals.
  EXPECT_EQ(g.GetGlobalBytes(1, 1, &i, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(g.GetGlobalBytes(9, 2, &i, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(GlobalsTest, ByteArraysAreCopiedInAndOutOfByteArrayGlobalsOnly) {
  CByteArray in;
  in.Add(1);
  in.Add(2);
  in.Add(3);
  // The global takes over the length of the source, so its bound falls from 8 to 3.
  g.SetGlobalByteArray(2, in);
  EXPECT_EQ(g.GetGlobalBound(2), 3);
  CByteArray out;
  g.GetGlobalByteArray(2, out);
  EXPECT_EQ(out, in);
  // Global 1 is an integer array: the store leaves its bound at 5, and the read below leaves the
  // caller's array as it was instead of emptying it.
  g.SetGlobalByteArray(1, in);
  EXPECT_EQ(g.GetGlobalBound(1), 5);
  CByteArray untouched;
  untouched.Add(9);
  g.GetGlobalByteArray(1, untouched);
  EXPECT_EQ(untouched.GetSize(), 1);
}

}  // namespace
