/*
 * Checks that LoadResString turns a numeric id into the table's GBK text, that the named constants
 * carry the expected numbers, and that each load hands out its own copy.
 */
#include <gtest/gtest.h>

#include "os/StringTable.h"

namespace {

// The expected text is written as byte escapes, so it does not depend on the encoding of the
// source.
struct TextCase {
  unsigned int id;
  const char* gbk;
};

TEST(StringTableTest, TextsComeBackInGbk) {
  const TextCase cases[] = {
      {IDS_DISK_INIT_FAILED,
       "\xB4\xC5\xC5\xCC\xB3\xF5\xCA\xBC\xBB\xAF\xCA\xA7\xB0\xDC\xA3\xAC"
       "\xC7\xEB\xBC\xEC\xB2\xE9\xB4\xC5\xC5\xCC"},
      {62852, "VEXO\xD0\xF2\xBA\xC5"},
      {250, "\xD0\xC7\xC6\xDA\xCC\xEC"},
      {313, "\xB7\xD6\xD6\xD3"},
      // The curve dialogs' pen name and the pickers' texts.
      {296, "\xC7\xFA\xCF\xDF%d"},
      {314, "\xC3\xBB\xD3\xD0\xCC\xEE\xB3\xE4"},
      {315, "\xC3\xBB\xD3\xD0\xB1\xDF\xCF\xDF"},
      {316, "   \xC3\xBB\xD3\xD0\xCC\xEE\xB3\xE4"},
      {317, "   \xC3\xBB\xD3\xD0\xB1\xDF\xCF\xDF"},
      {318, "   \xC6\xE4\xCB\xFC\xD1\xD5\xC9\xAB..."},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(LoadResString(c.id), CString(c.gbk)) << c.id;
  }
}

TEST(StringTableTest, NamesCarryTheTableIds) {
  EXPECT_EQ(IDS_EXIT_RUNTIME, 179u);
  EXPECT_EQ(IDS_SATURDAY, 256u);
  EXPECT_EQ(IDS_USER_NOT_AUTHORISED, 264u);
  // The same id stands as a bare number among the texts above, which ties the name to that entry.
  EXPECT_EQ(IDS_RECORD_NUMBER_COLUMN, 62852u);
}

TEST(StringTableTest, UnknownIdGivesAnEmptyText) {
  EXPECT_TRUE(LoadResString(0).IsEmpty());
  EXPECT_TRUE(LoadResString(309).IsEmpty());
  EXPECT_TRUE(LoadResString(0xFFFFFFFFu).IsEmpty());
}

TEST(StringTableTest, RepeatedLoadsGiveIndependentCopies) {
  CString first = LoadResString(IDS_EXIT_RUNTIME);
  // Appending to one copy must leave the table's text alone, as the next load shows.
  first += "x";
  EXPECT_NE(LoadResString(IDS_EXIT_RUNTIME), first);
  EXPECT_EQ(LoadResString(IDS_EXIT_RUNTIME).GetLength(), 12);  // six double-byte characters
}

}  // namespace
