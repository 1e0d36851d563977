/*
 * Exercises the views that present C++ containers to a driver as C structs of function pointers.
 * The calls go through the struct, as a C caller would make them, and the text and integer tests
 * then look into the vector behind the view, which the view changes directly.
 */
#include "devices/DriverViews.h"

#include <gtest/gtest.h>

#include "support/ByteBuilder.h"

namespace {

TEST(DriverViewsTest, PropertyStreamReadsStrictlyAndWritesOnlyAfterBeginWrite) {
  CDriverPropertyStream stream(CTestBytes().I32(-2).Byte(9).Array());
  VexoPropertyStream* s = stream.Get();
  EXPECT_EQ(5, s->length(s));
  std::int32_t v = 0;
  EXPECT_EQ(1, s->read_int32(s, &v));
  EXPECT_EQ(-2, v);
  v = 5;
  // Only the spare byte 9 is left of the five, so the read must fail whole, leaving v at 5 and the
  // position at 4.
  EXPECT_EQ(0, s->read_int32(s, &v)) << "one byte left";
  EXPECT_EQ(5, v);
  EXPECT_EQ(4, s->position(s));
  EXPECT_EQ(0, s->write_int32(s, 1)) << "reading mode";
  EXPECT_EQ(0, s->read(s, &v, -1));

  s->begin_write(s);
  EXPECT_EQ(0, s->position(s));
  EXPECT_EQ(1, s->write_int32(s, 0x01020304));
  EXPECT_EQ(1, s->write(s, "ab", 2));
  EXPECT_EQ(CTestBytes().I32(0x01020304).Raw("ab").Array(), stream.BytesToPosition());
}

TEST(DriverViewsTest, TextViewRefusesIndicesOutsideAndResizesOnlyWhenAllowed) {
  std::vector<CString> texts{CString("a"), CString("bc")};
  CDriverTextView fixed(texts);
  VexoTextArray* t = fixed.Get();
  intptr_t length = 0;
  EXPECT_STREQ("bc", t->get(t, 1, &length));
  EXPECT_EQ(2, length);
  EXPECT_EQ(nullptr, t->get(t, 2, nullptr));
  EXPECT_EQ(nullptr, t->get(t, -1, nullptr));
  EXPECT_EQ(0, t->set(t, 2, "x", -1));
  // The length 2 cuts "xyz" to "xy", while -1 below takes the text up to its terminator.
  EXPECT_EQ(1, t->set(t, 0, "xyz", 2));
  EXPECT_EQ(CString("xy"), texts[0]);
  EXPECT_EQ(nullptr, t->resize);

  CDriverTextView growing(texts, true);
  VexoTextArray* g = growing.Get();
  EXPECT_EQ(0, g->resize(g, -1));
  EXPECT_EQ(1, g->resize(g, 3));
  EXPECT_EQ(3u, texts.size());
  EXPECT_EQ(3, g->count);
  EXPECT_EQ(1, g->set(g, 2, "new", -1));
  EXPECT_EQ(CString("new"), texts[2]);
}

TEST(DriverViewsTest, IntViewFollowsAResize) {
  std::vector<std::int32_t> kinds{1};
  CDriverIntView view(kinds, true);
  VexoIntArray* k = view.Get();
  ASSERT_EQ(1, k->resize(k, 4));
  // The items pointer is fetched again after the resize, since growing a vector may move its
  // storage.
  k->items[3] = -2;
  EXPECT_EQ((std::vector<std::int32_t>{1, 0, 0, -2}), kinds);
}

}  // namespace
