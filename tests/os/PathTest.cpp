#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <memory>

#include "os/CString.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "support/NoFreeDescriptors.h"
#include "support/ScopedTempDir.h"

namespace fs = std::filesystem;

namespace {

class PathTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_path_");
    m_root = m_temp->String();
    SetDriveRoot(m_root);
  }
  void TearDown() override {
    SetDriveRoot("");
    SetProgramDirectoryForTests(CString());
    m_temp.reset();
  }
  void Touch(const std::string& rel) {
    fs::create_directories(fs::path(m_root + "/" + rel).parent_path());
    std::ofstream(m_root + "/" + rel).put('x');
  }
  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(PathTest, SeparatorsAndDriveLetters) {
  struct Case {
    const char* system;
    std::string native;
  } cases[] = {
      {"C:\\x\\y.dat", m_root + "/x/y.dat"},
      {"d:/x\\y.dat", m_root + "/x/y.dat"},       // any drive, either separator
      {"C:", m_root},
      {"C:\\", m_root},
      {"C:\\\\x\\\\y\\", m_root + "/x/y"},        // doubled and trailing separators
      {"\\nonexistent_vexo\\a", "/nonexistent_vexo/a"},
      {"\\", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToNativePath(c.system), c.native) << c.system;
}

TEST_F(PathTest, GbkNamesBecomeUtf8) {
  EXPECT_EQ(ToNativePath("C:\\\xCA\xFD\xBE\xDD\\a.txt"), m_root + "/\xE6\x95\xB0\xE6\x8D\xAE/a.txt");
  // 乗 (81 5C): the trail byte is not a separator.
  EXPECT_EQ(ToNativePath("C:\\\x81\x5C\\b"), m_root + "/\xE4\xB9\x97/b");
}

TEST_F(PathTest, ExistingComponentsAreFoundWithoutRegardToCase) {
  Touch("Data/Sub/File.TXT");
  EXPECT_EQ(ToNativePath("C:\\DATA\\sub\\file.txt"), m_root + "/Data/Sub/File.TXT");
  // Below the first missing component the rest is kept as written.
  EXPECT_EQ(ToNativePath("C:\\data\\NEW\\Sub"), m_root + "/Data/NEW/Sub");
  EXPECT_EQ(ToNativePath("C:\\data\\sub\\new.txt"), m_root + "/Data/Sub/new.txt");
}

TEST_F(PathTest, ExactMatchWinsOverCaseFreeOne) {
  Touch("abc");
  Touch("ABC");
  EXPECT_EQ(ToNativePath("C:\\abc"), m_root + "/abc");
  EXPECT_EQ(ToNativePath("C:\\ABC"), m_root + "/ABC");
  // Several case-free matches: the byte-wise smallest, every time.
  EXPECT_EQ(ToNativePath("C:\\Abc"), m_root + "/ABC");
}

TEST_F(PathTest, TheNameAsWrittenLooksAtNoFile) {
  Touch("Data/File.TXT");
  // Only another case exists: the full conversion finds it, the written
  // form keeps the path as it is given.
  EXPECT_EQ(ToNativePathAsWritten("C:\\data\\file.txt"), m_root + "/data/file.txt");
  EXPECT_EQ(ToNativePathAsWritten("C:\\Data\\File.TXT"), ToNativePath("C:\\Data\\File.TXT"));
  EXPECT_EQ(ToNativePathAsWritten("C:\\\xCA\xFD\xBE\xDD\\a.txt"), m_root + "/\xE6\x95\xB0\xE6\x8D\xAE/a.txt");
}

TEST_F(PathTest, AFolderThatCannotBeReadLeavesTheLookUpOpenAndNoTwinFolderIsMade) {
  Touch("Data/Recipe.rep");
  std::string asWritten, exact;
  int otherCase = 0, exactCase = -1;
  bool made = true;
  int madeError = 0;
  {
    ScopedNoFreeDescriptors none;
    ASSERT_TRUE(none.Armed());
    asWritten = ToNativePath("C:\\data\\recipe.rep", &otherCase);
    exact = ToNativePath("C:\\Data\\Recipe.rep", &exactCase);
    made = CreateDirectory("C:\\data\\recipe");
    madeError = errno;
  }
  // The other-case name could not be matched: said, not taken for missing.
  EXPECT_EQ(otherCase, EMFILE);
  EXPECT_EQ(PathLookUpError("C:\\data\\recipe.rep"), 0);
  EXPECT_EQ(asWritten, m_root + "/data/recipe.rep");
  // The exact name needs no folder read.
  EXPECT_EQ(exactCase, 0);
  EXPECT_EQ(exact, m_root + "/Data/Recipe.rep");
  // "data" may be "Data": no second folder beside it.
  EXPECT_FALSE(made);
  EXPECT_EQ(madeError, EMFILE);
  EXPECT_FALSE(fs::exists(m_root + "/data"));
  EXPECT_TRUE(CreateDirectory("C:\\data\\recipe"));
  EXPECT_TRUE(fs::is_directory(m_root + "/Data/recipe"));
}

TEST_F(PathTest, ToSystemPathConvertsBack) {
  EXPECT_EQ(ToSystemPath("/tmp/\xE6\x95\xB0\xE6\x8D\xAE/"), CString("\\tmp\\\xCA\xFD\xBE\xDD"));
  EXPECT_EQ(ToSystemPath("/"), CString(""));
  EXPECT_EQ(ToSystemPath("a/b"), CString("a\\b"));
  // A GBK name ending in trail byte 0x5C survives the trailing-separator cut.
  EXPECT_EQ(ToSystemPath("/x/\xE4\xB9\x97"), CString("\\x\\\x81\x5C"));
}

TEST_F(PathTest, ProgramDirectoryIsTheFolderOfTheProgramFile) {
  SetProgramDirectoryForTests(CString());
  const CString dir = GetProgramDirectory();
  ASSERT_FALSE(dir.IsEmpty());
  EXPECT_NE(dir[dir.GetLength() - 1], '\\');
  EXPECT_EQ(dir[0], '\\');
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  const std::string name = fs::path(exe).filename().string();
  EXPECT_EQ(ToNativePath(dir + "\\" + CString(name)), std::string(exe));
}

TEST_F(PathTest, ProgramDirectoryOverrideAndDefaultDriveRoot) {
  const CString sys = ToSystemPath(m_root);
  SetProgramDirectoryForTests(sys + "\\");
  EXPECT_EQ(GetProgramDirectory(), sys);
  // Without an explicit root, drive letters follow the program directory.
  SetDriveRoot("");
  EXPECT_EQ(GetDriveRoot(), m_root);
  EXPECT_EQ(ToNativePath("C:\\VexoE.ini"), m_root + "/VexoE.ini");
  // An explicit root wins; "" goes back to the program directory.
  SetDriveRoot("/srv/vexo_drive/");
  EXPECT_EQ(ToNativePath("C:\\a"), "/srv/vexo_drive/a");
  SetDriveRoot("");
  EXPECT_EQ(GetDriveRoot(), m_root);
}

// A relative name of the project is the program directory's, as on the
// panel: not the directory the runtime was started from, and not the drive
// root when that is set apart.
TEST_F(PathTest, ARelativeNameLiesInTheProgramDirectoryWhateverTheWorkingDirectory) {
  ScopedTempDir program("vexo_program_");
  ScopedTempDir started("vexo_cwd_");
  fs::create_directories(program.String() + "/Data");
  std::ofstream(program.String() + "/Data/Table.CSV").put('x');
  SetProgramDirectoryForTests(ToSystemPath(program.String()));
  const fs::path before = fs::current_path();
  fs::current_path(started.String());
  const std::string p = program.String();
  struct Case {
    const char* system;
    std::string native;
  } cases[] = {
      {"rel\\a", p + "/rel/a"},
      {"a.txt", p + "/a.txt"},
      {"data\\table.csv", p + "/Data/Table.CSV"},  // found without regard to case
      {".\\b", p + "/./b"},
      {"C:\\c", m_root + "/c"},                      // the drive root stays apart
      {"\\abs_vexo\\d", "/abs_vexo/d"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToNativePath(c.system), c.native) << c.system;
    if (c.native != p + "/Data/Table.CSV") {
      EXPECT_EQ(ToNativePathAsWritten(c.system), c.native) << c.system;
    }
  }
  // Written through the file functions, a relative file lands there too;
  // a bare pattern lists the program directory.
  ASSERT_TRUE(CreateDirectory("made"));
  EXPECT_TRUE(fs::is_directory(p + "/made"));
  {
    CFile file;
    ASSERT_TRUE(file.Open("out.dat", CFile::modeCreate | CFile::modeWrite));
    file.Write("x", 1);
  }
  EXPECT_TRUE(FileExists("out.dat"));
  EXPECT_TRUE(fs::exists(p + "/out.dat"));
  EXPECT_FALSE(fs::exists(started.String() + "/out.dat"));
  CFileFind find;
  EXPECT_TRUE(find.FindFile("*.dat"));
  fs::current_path(before);
}

}  // namespace

TEST(LastPathComponent, TakesTheTextAfterTheLastSeparatorOfEitherKind) {
  const struct {
    const char* path;
    const char* last;
  } cases[] = {
      {"C:\\dir\\file.txt", "file.txt"},
      {"dir/sub\\name", "name"},
      {"plain", "plain"},
      {"ends\\", ""},
      {"", ""},
      // "表" is 0xB1 0xED and "\x95\x5C" a GBK character whose trail byte is
      // 0x5C: neither trail is a separator.
      {"a\\\xB1\xED", "\xB1\xED"},
      {"a\\b\x95\x5C" "c", "b\x95\x5C" "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastPathComponent(CString(c.path)), CString(c.last)) << c.path;
  }
}
