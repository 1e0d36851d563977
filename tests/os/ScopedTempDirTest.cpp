// The temporary folder of the tests (tests/support): a fresh folder for each
// object, and the whole tree under it gone with the object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ScopedTempDir.h"

namespace fs = std::filesystem;

TEST(ScopedTempDir, EachObjectHasAFreshEmptyFolderUnderTmp) {
  const ScopedTempDir a("vexo-tmptest-");
  const ScopedTempDir b("vexo-tmptest-");
  EXPECT_NE(a.Path(), b.Path());
  EXPECT_TRUE(fs::is_directory(a.Path()));
  EXPECT_TRUE(fs::is_empty(a.Path()));
  EXPECT_EQ(a.Path().parent_path(), fs::path("/tmp"));
  EXPECT_EQ(a.File("x.ini"), a.Path() / "x.ini");
  EXPECT_EQ(a.String(), a.Path().string());
}

TEST(ScopedTempDir, TheFolderGoesWithFilesAndFoldersInside) {
  fs::path kept;
  {
    const ScopedTempDir dir("vexo-tmptest-");
    kept = dir.Path();
    fs::create_directories(dir.File("Data/Old"));
    std::ofstream(dir.File("Data/Old/a.bin"), std::ios::binary) << "abc";
    std::ofstream(dir.File("top.txt")) << "x";
  }
  EXPECT_FALSE(fs::exists(kept));
}
