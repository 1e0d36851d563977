/*
 * Turns binary settings blocks into VexoE.ini and checks the text, the order of the file steps,
 * what a failed write leaves behind and which storage paths are accepted. Each test first makes a
 * ScopedProgramDirectory, and the file is read back through it. A block built by Block9 goes
 * through WriteStorageSettings together with the allowed roots, and the getters or the raw text
 * then show the result. Failures are forced either by a folder standing at the temporary file's
 * name or by an injected sync error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/StorageSettings.h"
#include "storage/StorageManager.h"
#include "storage/StorageSettingsNotice.h"
#include "support/DurabilitySteps.h"
#include "support/ScopedTempDir.h"

using namespace hostlink_test;

namespace {

// The numbers follow their place in the block, with the path as the fourth field, so two swapped
// fields show up in the written file. The last one is negative to prove that the sign survives the
// unsigned 32-bit form.
Bytes Block9(const std::string& path) {
  return Cat({Le32(1), Le32(2), Le32(3), Str(path), Le32(5), Le32(6), Le32(7), Le32(8), Le32(static_cast<std::uint32_t>(-9))});
}

// Counts the notices it gets, installed for one test.
class CountingListener : public IStorageSettingsListener {
public:
  // The listener is registered by address, so the object must stay alive while settings are
  // written; the destructor passes the same address to take it out again.
  CountingListener() { SetStorageSettingsListener(this); }
  ~CountingListener() override { ClearStorageSettingsListener(this); }
  void OnStorageSettingsWritten() override { ++notices; }
  int notices = 0;
};

}  // namespace

TEST(StorageSettings, TheStorageIsToldOnlyAfterTheFileWasWritten) {
  ScopedProgramDirectory dir;
  CountingListener listener;
  const Bytes block = Block9(GetAppDirectory().str() + "\\Data\\");
  // The folder occupies the name the new file is first written under, so the write fails before
  // anything is replaced and the count must stay 0.
  std::filesystem::create_directories(dir.File("VexoE.ini.tmp"));
  EXPECT_FALSE(WriteStorageSettings(ToArray(block), {GetAppDirectory()}));
  EXPECT_EQ(0, listener.notices);
  // With the name free again the same block succeeds, which shows that the folder alone caused the
  // failure; the count then goes from 0 to exactly 1.
  std::filesystem::remove(dir.File("VexoE.ini.tmp"));
  ASSERT_TRUE(WriteStorageSettings(ToArray(block), {GetAppDirectory()}));
  EXPECT_EQ(1, listener.notices);
}

// Keys inside a section come out in reverse block order: 1, 2, 3 are set in turn, each above the
// one before, so the file lists 3, 2, 1. The same happens to the path and 5 to -9 under
// MassStorage.
TEST(StorageSettings, WritesTheNineKeysAsTheIniFileSetsThem) {
  ScopedProgramDirectory dir;
  // The section already in the file is absent from the expected text: the write starts a new file
  // and does not merge into the old one.
  dir.WriteText("VexoE.ini", "[Old]\r\nkey = 1\r\n");
  const std::string path = GetAppDirectory().str() + "\\Data\\";
  ASSERT_TRUE(WriteStorageSettings(ToArray(Block9(path)), {GetAppDirectory()}));
  // Each new key goes directly below its section header.
  EXPECT_EQ(dir.ReadText("VexoE.ini"),
            "[RootStorage]\r\nDBEXInfoSize = 3\r\nBlockCount = 2\r\nSingleBlockSize = 1\r\n"
            "[MassStorage]\r\nDataStorageFrshIntr = -9\r\nDataStorageFreeSpace = 8\r\nDataStorageSpan = 7\r\n"
            "SingleFileSize = 6\r\nSingleBlockSize = 5\r\nMassStoragePath = " +
                path + "\r\n");
  // The getters must agree with the file after the write; 3 is the third number of the block.
  EXPECT_EQ(GetMassStoragePath(), CString(path));
  EXPECT_EQ(GetDBEXInfoSize(), 3);
}

TEST(StorageSettings, AWriteThatFailsKeepsTheOldSettingsFile) {
  ScopedProgramDirectory dir;
  dir.WriteText("VexoE.ini", "[MassStorage]\r\nDataStorageSpan = 4\r\n");
  // A folder where the new file is written first makes that write fail.
  std::filesystem::create_directories(dir.File("VexoE.ini.tmp"));
  EXPECT_FALSE(WriteStorageSettings(ToArray(Block9(GetAppDirectory().str() + "\\Data\\")), {GetAppDirectory()}));
  // A comparison of the whole text, so even a partly changed old file would fail here.
  EXPECT_EQ(dir.ReadText("VexoE.ini"), "[MassStorage]\r\nDataStorageSpan = 4\r\n");
}

// The settings file is replaced for good: the new file's data is synced
// before the rename names it, and the program directory after the rename;
// a failing sync keeps the old file.
TEST(StorageSettings, TheNewFileIsSyncedThenRenamedThenTheFolderIsSynced) {
  ScopedProgramDirectory dir;
  dir.WriteText("VexoE.ini", "[MassStorage]\r\nDataStorageSpan = 4\r\n");
  const Bytes block = Block9(GetAppDirectory().str() + "\\Data\\");
  {
    // The fault hits the flush of the temporary file, after its data was written but before the
    // rename. It lives only in this inner block, so the second write below runs without it.
    ScopedFileFaults fault(FileFault{FileOp::Flush, "VexoE.ini.tmp", 1, 1, EIO});
    EXPECT_FALSE(WriteStorageSettings(ToArray(block), {GetAppDirectory()}));
    EXPECT_EQ(dir.ReadText("VexoE.ini"), "[MassStorage]\r\nDataStorageSpan = 4\r\n");
  }
  // The log starts after the failed attempt; otherwise that attempt's steps would be mixed into
  // the expected list.
  ScopedFileOpLog log;
  ASSERT_TRUE(WriteStorageSettings(ToArray(block), {GetAppDirectory()}));
  // The folder step is logged by the last part of the path, which differs from run to run and so
  // is taken from the directory itself.
  const std::string program = std::filesystem::path(dir.Path()).filename().string();
  EXPECT_EQ(DurabilitySteps(log, dir.Path()),
            (std::vector<std::string>{"write VexoE.ini.tmp", "sync VexoE.ini.tmp", "replace VexoE.ini",
                                      "sync folder " + program}));
}

TEST(StorageSettings, ATruncatedBlockWritesZerosAndAnEmptyPath) {
  ScopedProgramDirectory dir;
  // The 100 is the third root number, not a text length. The bytes of "cut" stand where the path's
  // count should be. The write still succeeds, even with an empty list of roots.
  ASSERT_TRUE(WriteStorageSettings(ToArray(Cat({Le32(1), Le32(2), Le32(100), Text("cut")})), {}));
  CStorageSettingsBlock s;
  ReadStorageSettingsBlock(ToArray(Cat({Le32(1), Le32(2), Le32(100), Text("cut")})), s);
  EXPECT_EQ(s.rootSingleBlockSize, 1);
  EXPECT_EQ(s.rootBlockCount, 2);
  EXPECT_EQ(s.rootExtraInfoSize, 100);
  EXPECT_TRUE(s.massStoragePath.IsEmpty());  // its count does not fit: it and all after read as nothing
  EXPECT_EQ(s.massSingleBlockSize, 0);
  EXPECT_EQ(s.dataStorageFlushInterval, 0);
  EXPECT_NE(dir.ReadText("VexoE.ini").find("MassStoragePath = \r\n"), std::string::npos);
}

TEST(StorageSettings, MassStoragePathMustLieInAnAllowedRoot) {
  ScopedProgramDirectory dir;
  const ScopedTempDir otherRoot("vexo_massroot_");
  const CString other = ToSystemPath(otherRoot.String());
  const CString app = GetAppDirectory();
  // Two root lists let the same path be tried twice: the other root's "hist" folder is refused
  // with the first list and allowed with the second.
  const std::vector<CString> appOnly = {app};
  const std::vector<CString> both = {app, other};
  const struct {
    CString path;
    const std::vector<CString>* roots;
    bool allowed;
  } cases[] = {
      {"", &appOnly, true},
      {app + "\\Data\\", &appOnly, true},
      {app, &appOnly, true},
      {"D:\\Data\\", &appOnly, true},  // drive letters stand for the program directory
      {"\\etc\\", &appOnly, false},
      {"/var/tmp/", &appOnly, false},
      {app + "\\..\\elsewhere\\", &appOnly, false},
      {"Data\\", &appOnly, false},  // relative: would follow the working directory
      {app + "x\\", &appOnly, false},  // a sibling that shares the prefix
      {app + "\\Da:ta\\", &appOnly, false},
      {other + "\\hist\\", &appOnly, false},
      {other + "\\hist\\", &both, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.str());
    // The program directory passes with or without a trailing backslash, while the same text with
    // an "x" added does not: a match must end at a folder boundary, not just share leading
    // characters.
    EXPECT_EQ(IsAllowedMassStoragePath(c.path, *c.roots), c.allowed);
  }
}

TEST(StorageSettings, ARefusedMassStoragePathIsReplacedByTheDefault) {
  ScopedProgramDirectory dir;
  // A refused path does not make the write fail. The call returns true and the default folder
  // below the program directory takes the path's place.
  ASSERT_TRUE(WriteStorageSettings(ToArray(Block9("\\etc\\cron.d\\")), {GetAppDirectory()}));
  EXPECT_EQ(GetMassStoragePath(), GetAppDirectory() + "\\Data\\");
}
