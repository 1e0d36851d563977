/*
 * Checks the helpers that split paths, convert between strings and byte arrays, and create
 * directories. The first group works on text alone; PathUtilDiskTest maps the drive to a temporary
 * directory, so that "C:\x" appears there as "x". GBK names run through both groups, because a
 * byte of such a character can look like a separator.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <memory>

#include "common/PathUtil.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

namespace fs = std::filesystem;

namespace {

const char kQiao[] = "\x81\x5C";  // 乗: a GBK character whose trail byte is "\"

// The base name is the part before the last dot of the file name, so a name without a dot gives an
// empty base, and "b.c.txt" gives "b.c". A dot in a directory name does not count. In the GBK
// cases the 0x5C inside the character must not split the path: a search byte by byte would cut the
// name in two.
TEST(PathUtilTest, PathParts) {
  struct Case {
    CString path, base, name, dir;
  } cases[] = {
      {"C:\\a\\b.c.txt", "b.c", "b.c.txt", "C:\\a"},
      {"C:\\a.b\\file", "", "file", "C:\\a.b"},
      {"file.txt", "file", "file.txt", ""},
      {"C:\\x\\", "", "", "C:\\x"},
      {".ini", "", ".ini", ""},
      {"", "", "", ""},
      {CString("C:\\d\\") + kQiao + ".txt", kQiao, CString(kQiao) + ".txt", "C:\\d"},
      {CString("C:\\d\\") + kQiao, "", kQiao, "C:\\d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetBaseName(c.path), c.base) << c.path.c_str();
    EXPECT_EQ(GetFileNamePart(c.path), c.name) << c.path.c_str();
    EXPECT_EQ(GetDirectoryPart(c.path), c.dir) << c.path.c_str();
  }
}

TEST(PathUtilTest, StringToByteArrayAddsOneZero) {
  CByteArray bytes;
  // The array starts longer than the result, so the conversion has to set the size itself: "AB"
  // leaves 3 bytes, not 10.
  bytes.SetSize(10);
  EXPECT_TRUE(StringToByteArray("AB", bytes));
  EXPECT_EQ(bytes.vec(), (std::vector<BYTE>{0x41, 0x42, 0x00}));
  EXPECT_TRUE(StringToByteArray("", bytes));
  EXPECT_EQ(bytes.vec(), (std::vector<BYTE>{0x00}));
  EXPECT_TRUE(StringToByteArray("\xCA\xFD", bytes));
  EXPECT_EQ(bytes.vec(), (std::vector<BYTE>{0xCA, 0xFD, 0x00}));
}

// The array is changed as well: it gets a closing zero if its last byte is not one. With 41 00 42
// the text ends at the inner zero, yet the array still grows to four bytes. An empty array stays
// empty.
TEST(PathUtilTest, ByteArrayToString) {
  struct Case {
    std::vector<BYTE> in;
    const char* text;
    std::vector<BYTE> after;
  } cases[] = {
      {{0x41, 0x42}, "AB", {0x41, 0x42, 0x00}},
      {{0x41, 0x42, 0x00}, "AB", {0x41, 0x42, 0x00}},
      {{0x41, 0x00, 0x42}, "A", {0x41, 0x00, 0x42, 0x00}},
      {{0x00}, "", {0x00}},
      {{}, "", {}},
  };
  for (const Case& c : cases) {
    CByteArray bytes;
    bytes.vec() = c.in;
    CString text("stale");
    EXPECT_TRUE(ByteArrayToString(bytes, text));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(bytes.vec(), c.after);
  }
}

class PathUtilDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_pathutil_");
    m_root = m_temp->String();
    SetDriveRoot(m_root);
  }
  void TearDown() override {
    // The drive root is cleared before the directory is released, so the mapping does not outlast
    // its target.
    SetDriveRoot("");
    m_temp.reset();
  }
  // Looks at the disk directly, without the path code under test, so spelling and case are those
  // really created.
  bool IsDir(const std::string& rel) const { return fs::is_directory(m_root + "/" + rel); }
  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(PathUtilDiskTest, MakeFullPathCreatesEveryLevel) {
  EXPECT_TRUE(MakeFullPath("C:\\x\\y\\z"));
  EXPECT_TRUE(IsDir("x/y/z"));
  // Existing levels are fine, found without regard to case; new ones are added.
  EXPECT_TRUE(MakeFullPath("C:\\X\\Y\\w\\v"));
  EXPECT_TRUE(IsDir("x/y/w/v"));
  // Doubled and trailing separators as mass-storage paths produce them.
  EXPECT_TRUE(MakeFullPath("C:\\Data\\\\G\\"));
  EXPECT_TRUE(IsDir("Data/G"));
}

TEST_F(PathUtilDiskTest, MakeFullPathOfGbkNamesCreatesUtf8Folders) {
  // The names are converted from GBK to UTF-8. The 0x5C in the last character belongs to its name
  // and must not start another level.
  EXPECT_TRUE(MakeFullPath(CString("C:\\\xCA\xFD\xBE\xDD\\") + kQiao));
  EXPECT_TRUE(IsDir("\xE6\x95\xB0\xE6\x8D\xAE/\xE4\xB9\x97"));
}

TEST_F(PathUtilDiskTest, MakeFullPathStopsAtALevelThatCannotBeMade) {
  std::ofstream(m_root + "/blocker").put('x');
  // "blocker" exists (as a file), so that level counts as ensured; the next
  // one cannot be created below a file.
  EXPECT_FALSE(MakeFullPath("C:\\blocker\\sub\\deeper"));
  EXPECT_FALSE(fs::exists(m_root + "/blocker/sub"));
}

TEST_F(PathUtilDiskTest, MakeFullPathOfARelativePathCreatesItInTheProgramDirectory) {
  // The working directory plays no part: a relative name is the program
  // directory's.
  SetProgramDirectoryForTests(ToSystemPath(m_root));
  const bool made = MakeFullPath("rel\\sub");
  // Reset before the checks, so that the setting does not reach later tests whatever they find.
  SetProgramDirectoryForTests(CString());
  EXPECT_TRUE(made);
  EXPECT_TRUE(IsDir("rel/sub"));
  // This relative path is resolved by the working directory, where nothing may have been made.
  EXPECT_FALSE(fs::exists("rel"));
}

// Creates a single level, unlike MakeFullPath, so a missing parent makes it fail.
TEST_F(PathUtilDiskTest, EnsureDirectory) {
  EXPECT_TRUE(EnsureDirectory("C:\\one"));
  EXPECT_TRUE(IsDir("one"));
  EXPECT_TRUE(EnsureDirectory("C:\\ONE"));  // found
  std::ofstream(m_root + "/afile").put('x');
  EXPECT_TRUE(EnsureDirectory("C:\\afile"));  // an entry of that name of any kind
  EXPECT_FALSE(EnsureDirectory("C:\\none\\two"));  // parent missing
}

}  // namespace
