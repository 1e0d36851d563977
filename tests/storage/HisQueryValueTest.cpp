// Value conversion and the alarm-kind texts of the history clients.
#include "storage/HisQueryValue.h"

#include <gtest/gtest.h>

#include "os/Encoding.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"

namespace {

TEST(HisQueryValueTest, VariantToValueGivesKindAndValue) {
  // The four outputs are shared by all the conversions below, so each call meets what the last one
  // left; text starts non-empty so that the first check shows a number clears it.
  double number = 7.0;
  CString text = "old";
  COleDateTime date;
  int kind = -5;

  EXPECT_TRUE(VariantToValue(COleVariant(static_cast<std::int32_t>(42)), number, text, date, kind));
  EXPECT_EQ(kind, kHisValueNumber);
  EXPECT_EQ(number, 42.0);
  EXPECT_TRUE(text.IsEmpty());

  // 2.5 is exact in binary, so widening the float to double allows an exact comparison.
  EXPECT_TRUE(VariantToValue(COleVariant(2.5f), number, text, date, kind));
  EXPECT_EQ(kind, kHisValueNumber);
  EXPECT_EQ(number, 2.5);

  // number still holds 2.5 here, so the 0.0 below shows that a text conversion resets it.
  EXPECT_TRUE(VariantToValue(COleVariant("abc"), number, text, date, kind));
  EXPECT_EQ(kind, kHisValueText);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(number, 0.0);

  EXPECT_TRUE(VariantToValue(COleVariant(COleDateTime(2005, 1, 27, 10, 5, 9)), number, text, date, kind));
  EXPECT_EQ(kind, kHisValueDate);
  EXPECT_EQ(date, COleDateTime(2005, 1, 27, 10, 5, 9));

  // Refilled so that the empty text below proves a refused variant clears it too.
  text = "x";
  EXPECT_FALSE(VariantToValue(COleVariant(), number, text, date, kind));
  EXPECT_EQ(kind, kHisValueNone);
  EXPECT_TRUE(text.IsEmpty());
}

TEST(HisQueryValueTest, AlarmKindTexts) {
  // Kinds match as whole values, not as bit masks: 3 (1 | 2) gives an empty text, as do the
  // unlisted 64 and -1.
  const struct {
    std::int32_t kind;
    const char* text;
  } cases[] = {{0, "报警结束"},    {1, "下下限报警"},   {2, "下限报警"},   {4, "上限报警"},
               {8, "上上限报警"},  {16, "下偏差报警"},  {32, "上偏差报警"}, {128, "开关量报警"},
               {256, "开关量报警"}, {512, "负跳变报警"}, {1024, "正跳变报警"}, {2048, "跳变报警"},
               {4096, "事件报警"},  {3, ""},            {64, ""},          {-1, ""}};
  // The table is UTF-8, so each text is converted to GBK before comparing; the streamed kind
  // identifies a failing row.
  for (const auto& c : cases) EXPECT_EQ(HisAlarmKindText(c.kind), GbkFromUtf8(c.text)) << c.kind;
}

TEST(HisQueryValueTest, SequenceCaptionIsTheStringTableText) {
  EXPECT_EQ(HisSequenceCaption(), GbkFromUtf8("VEXO序号"));
}

}  // namespace
