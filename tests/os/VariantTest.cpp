/*
 * Checks a variant that holds one value of one kind at a time, or a reference to a value kept
 * elsewhere. The first cases cover kinds, accessors, copies and equality. Two tables then drive
 * the conversions to a number and to text, which report success and leave the output alone when
 * they fail. The last cases cover the smaller kinds and how references are followed to their
 * value.
 */
#include <gtest/gtest.h>

#include "os/OleDateTime.h"
#include "os/Variant.h"

namespace {

TEST(VariantTest, KindsAndAccessors) {
  const COleVariant empty;
  const COleVariant i(std::int32_t{-7});
  const COleVariant f(1.5f);
  const COleVariant d(2.25);
  // Noon is half a day, which gives the .5 in the date value below.
  const COleVariant t(COleDateTime(2004, 2, 29, 12, 0, 0));
  const COleVariant s("\xD6\xD0");
  EXPECT_EQ(empty.GetType(), VT_EMPTY);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(i.GetType(), VT_I4);
  EXPECT_EQ(i.GetLong(), -7);
  EXPECT_EQ(f.GetType(), VT_R4);
  EXPECT_EQ(f.GetFloat(), 1.5f);
  EXPECT_EQ(d.GetType(), VT_R8);
  EXPECT_EQ(d.GetDouble(), 2.25);
  EXPECT_EQ(t.GetType(), VT_DATE);
  EXPECT_DOUBLE_EQ(t.GetDate(), 38046.5);  // days since 1899-12-30
  EXPECT_EQ(s.GetType(), VT_BSTR);
  EXPECT_EQ(s.GetString(), CString("\xD6\xD0"));
  // Accessors of another kind answer 0.
  EXPECT_EQ(f.GetLong(), 0);
  EXPECT_EQ(i.GetDouble(), 0.0);
  EXPECT_TRUE(i.GetString().IsEmpty());
  EXPECT_TRUE(i.IsNumber() && f.IsNumber() && d.IsNumber());
  EXPECT_FALSE(t.IsNumber() || s.IsNumber() || empty.IsNumber());
}

TEST(VariantTest, SettingAnotherKindDropsTheOldValue) {
  COleVariant v("text");
  // The string must be gone along with its kind, so that GetString answers empty text and not the
  // old one.
  v.SetLong(3);
  EXPECT_EQ(v.GetType(), VT_I4);
  EXPECT_TRUE(v.GetString().IsEmpty());
  v.Clear();
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(v, COleVariant());
}

TEST(VariantTest, CopiesAreEqualAndIndependent) {
  COleVariant a("abc");
  COleVariant b = a;
  EXPECT_EQ(a, b);
  // A copy that shared its text with the source would change a as well.
  b.SetString("abd");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.GetString(), "abc");
}

TEST(VariantTest, EqualityNeedsTheSameKindAndValue) {
  EXPECT_EQ(COleVariant(std::int32_t{1}), COleVariant(std::int32_t{1}));
  EXPECT_NE(COleVariant(std::int32_t{1}), COleVariant(1.0f));
  // The number is 1.0 on both sides, but VT_R8 and VT_DATE are different kinds, so the two are
  // unequal.
  EXPECT_NE(COleVariant(1.0), COleVariant::FromDate(1.0));
  EXPECT_EQ(COleVariant::FromDate(38046.5), COleVariant(COleDateTime(2004, 2, 29, 12, 0, 0)));
  EXPECT_NE(COleVariant("a"), COleVariant("A"));
  EXPECT_NE(COleVariant(), COleVariant(std::int32_t{0}));
}

// The expected number counts only where ok is true; a failing row is compared with the preset
// output instead.
struct DoubleCase {
  COleVariant value;
  bool ok;
  double expected;
};

TEST(VariantTest, ToDouble) {
  // Text may have spaces around it, but the rest must be one whole decimal number. Hexadecimal and
  // "inf", which strtod would take, are refused. Empty text fails too, while the empty variant
  // converts to 0.
  const DoubleCase cases[] = {
      {COleVariant(), true, 0.0},
      {COleVariant(std::int32_t{-3}), true, -3.0},
      {COleVariant(0.5f), true, 0.5},
      {COleVariant(1e300), true, 1e300},
      {COleVariant::FromDate(38046.5), true, 38046.5},
      {COleVariant(" 12.5 "), true, 12.5},
      {COleVariant("-1e3"), true, -1000.0},
      {COleVariant("12abc"), false, 0.0},
      {COleVariant(""), false, 0.0},
      {COleVariant("0x10"), false, 0.0},
      {COleVariant("inf"), false, 0.0},
      {COleVariant("1 2"), false, 0.0},
  };
  for (const DoubleCase& c : cases) {
    // No row yields -99, so finding it afterwards shows that a failed conversion wrote nothing.
    double out = -99.0;
    EXPECT_EQ(c.value.ToDouble(out), c.ok) << c.value.GetString().c_str();
    EXPECT_EQ(out, c.ok ? c.expected : -99.0) << c.value.GetString().c_str();
  }
}

struct TextCase {
  COleVariant value;
  const char* expected;
};

TEST(VariantTest, ToText) {
  // A float is printed at its own precision: 0.1f widened to double would show extra digits. A
  // date at midnight prints without its time, and a time on day 0 without its date: 0.75 of 24
  // hours is 18:00:00. Day 0 at midnight still prints the date.
  const TextCase cases[] = {
      {COleVariant(), ""},
      {COleVariant(std::int32_t{-42}), "-42"},
      {COleVariant(1.5f), "1.5"},
      {COleVariant(0.1f), "0.1"},
      {COleVariant(1e20f), "1E+20"},
      {COleVariant(0.1), "0.1"},
      {COleVariant(123456789.125), "123456789.125"},
      {COleVariant(COleDateTime(2004, 2, 29, 13, 5, 9)), "2004-02-29 13:05:09"},
      {COleVariant(COleDateTime(2004, 2, 29, 0, 0, 0)), "2004-02-29"},
      {COleVariant::FromDate(0.75), "18:00:00"},
      {COleVariant::FromDate(0.0), "1899-12-30"},
      {COleVariant("\xD6\xD0"), "\xD6\xD0"},
  };
  for (const TextCase& c : cases) {
    // Differs from every expected text, the empty one included, so each row proves that the output
    // was written.
    CString out("unset");
    EXPECT_TRUE(c.value.ToText(out)) << c.expected;
    EXPECT_EQ(out, c.expected);
  }
}

TEST(VariantTest, ToTextRefusesADateOutsideTheCalendar) {
  // 1e10 days are about 27 million years, so there is no date to print and the text must stay as
  // it was.
  CString out("unset");
  EXPECT_FALSE(COleVariant::FromDate(1e10).ToText(out));
  EXPECT_EQ(out, "unset");
}

}  // namespace

TEST(VariantTest, SmallIntegersBooleansAndCurrency) {
  COleVariant v;
  v.SetShort(-300);
  EXPECT_EQ(v.GetType(), VT_I2);
  EXPECT_TRUE(v.IsNumber());
  double d = 0;
  ASSERT_TRUE(v.ToDouble(d));
  EXPECT_EQ(d, -300.0);
  v.SetByte(255);
  EXPECT_EQ(v.GetType(), VT_UI1);
  EXPECT_EQ(v.GetByte(), 255);
  CString text;
  ASSERT_TRUE(v.ToText(text));
  EXPECT_EQ(text, "255");
  v.SetBool(true);
  EXPECT_EQ(v.GetType(), VT_BOOL);
  EXPECT_TRUE(v.GetBool());
  EXPECT_FALSE(v.IsNumber());
  // A boolean converts to a number although IsNumber says no, and true gives 1, not the -1 that
  // COM stores for it.
  ASSERT_TRUE(v.ToDouble(d));
  EXPECT_EQ(d, 1.0);
  COleVariant f;
  f.SetBool(false);
  EXPECT_NE(v, f);
  v.SetCurrency(12345);
  EXPECT_EQ(v.GetType(), VT_CY);
  EXPECT_EQ(v.GetCurrency(), 12345);
  // Currency has a value but no conversion to double, so the call reports failure.
  EXPECT_FALSE(v.ToDouble(d));
}

TEST(VariantTest, ReferencesDereferenceToTheValueTheyReferTo) {
  std::int32_t number = 41;
  const CString text("held");
  COleVariant v;
  // The variant keeps the address, not the value, so number must outlive it. That is why the
  // change to 42 below is seen by Dereference.
  v.SetByRef(VT_I4, &number);
  EXPECT_EQ(v.GetType(), VT_I4 | VT_BYREF);
  EXPECT_TRUE(v.IsByRef());
  EXPECT_EQ(v.GetRef(), &number);
  number = 42;
  EXPECT_EQ(v.Dereference(), COleVariant(std::int32_t{42}));
  v.SetByRef(VT_BSTR, &text);
  EXPECT_EQ(v.Dereference(), COleVariant("held"));
  COleVariant inner;
  inner.SetByRef(VT_BSTR, &text);
  COleVariant outer;
  // Two steps: outer leads to inner, and inner leads to the text. Dereference has to go on until
  // it reaches a plain value.
  outer.SetByRef(VT_VARIANT, &inner);
  EXPECT_EQ(outer.Dereference(), COleVariant("held"));
  // Null, unknown and endless references give the empty value.
  v.SetByRef(VT_R8, nullptr);
  EXPECT_TRUE(v.Dereference().IsEmpty());
  v.SetByRef(0x0099, &number);
  EXPECT_TRUE(v.Dereference().IsEmpty());
  COleVariant loop;
  // The variant refers to itself, so following it without a bound would not end.
  loop.SetByRef(VT_VARIANT, &loop);
  EXPECT_TRUE(loop.Dereference().IsEmpty());
  // A plain value is itself.
  EXPECT_EQ(COleVariant(2.5).Dereference(), COleVariant(2.5));
}
