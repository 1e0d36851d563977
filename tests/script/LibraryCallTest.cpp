/*
 * Calls functions of a small test library by "library:function" names through one CDllFuncTable.
 * The table resolves a name on first use and keeps the outcome, success or failure, until it is
 * cleared; the load counter makes that visible. Library names are taken relative to the program
 * directory, so each test first points that directory at the test library.
 */
#include <gtest/gtest.h>

#include "os/CString.h"
#include "os/Path.h"
#include "script/LibraryCall.h"

namespace {

class LibraryCallTest : public ::testing::Test {
protected:
  void SetUp() override { SetProgramDirectoryForTests(ToSystemPath(VEXO_TEST_LIBRARY_DIR)); }
  void TearDown() override { SetProgramDirectoryForTests(CString()); }
  std::int32_t Call(const char* name, std::intptr_t a = 0, std::intptr_t b = 0) {
    CString n(name);
    return table.Call(n, a, b);
  }
  CDllFuncTable table;
};

TEST_F(LibraryCallTest, ResolvesOnceAndCallsWithBothArguments) {
  EXPECT_EQ(7, Call("highspeed.dll:AddTwo", 3, 4));
  EXPECT_EQ(-9, Call("  highspeed.dll : Refuse  "));
  EXPECT_EQ(11, Call("highspeed.dll:AddTwo", 5, 6));
  EXPECT_EQ(2, table.LoadAttempts()) << "one load per distinct name";
}

TEST_F(LibraryCallTest, UnresolvableNamesAreCachedAsFailures) {
  // A blank name answers -1, an unresolvable one -2. Names lacking a part never reach a load, so
  // only NoSuchFunction and the first absent.dll count.
  EXPECT_EQ(-1, Call("   "));
  EXPECT_EQ(-2, Call("highspeed.dll"));
  EXPECT_EQ(-2, Call(":AddTwo"));
  EXPECT_EQ(-2, Call("highspeed.dll:NoSuchFunction"));
  EXPECT_EQ(-2, Call("absent.dll:Addnum"));
  EXPECT_EQ(-2, Call("absent.dll:Addnum"));
  EXPECT_EQ(2, table.LoadAttempts()) << "a failed library is not looked for again";
  table.Clear();
  // Clearing forgets the failure but not the counter: 2 + 1 = 3.
  EXPECT_EQ(-2, Call("absent.dll:Addnum"));
  EXPECT_EQ(3, table.LoadAttempts());
}

TEST_F(LibraryCallTest, NameIsTrimmedInPlace) {
  CString n("  highspeed.dll:AddTwo \t");
  EXPECT_EQ(3, table.Call(n, 1, 2));
  EXPECT_STREQ("highspeed.dll:AddTwo", n);
}

TEST_F(LibraryCallTest, PathsStayInsideTheProgramDirectory) {
  const CString dir = GetProgramDirectory();
  EXPECT_EQ(7, Call((CString(dir) + "\\highspeed.so:AddTwo").operator const char*(), 3, 4));
  EXPECT_EQ(-2, Call("..\\testlib\\highspeed.so:AddTwo"));
  EXPECT_EQ(-2, Call("\\usr\\lib\\x86_64-linux-gnu\\libm.so.6:cos"));
  EXPECT_EQ(-2, Call("C:\\highspeed.so:AddTwo"));
  // ".." is refused even where the path would end up inside.
  EXPECT_TRUE(CDllFuncTable::LibraryPath("sub\\..\\x.dll").IsEmpty());
  EXPECT_STREQ((CString(dir) + "\\sub\\x.so").operator const char*(), CDllFuncTable::LibraryPath("sub\\x.dll"));
}

}  // namespace
