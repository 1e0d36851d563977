#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <memory>

#include "os/CString.h"
#include "os/FileFaults.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "support/DurabilitySteps.h"
#include "support/ScopedTempDir.h"

namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_fs_");
    m_root = m_temp->String();
    SetDriveRoot(m_root);
  }
  // Faults, provider and drive root would carry over into the next test if they were left set. The
  // root is cleared before the folder is deleted, so it does not name a folder that is gone.
  void TearDown() override {
    ClearFileFaults();
    SetDiskSpaceProvider(nullptr);
    SetDriveRoot("");
    m_temp.reset();
  }
  // Parent folders are made first because an ofstream does not create them. The stream is a
  // temporary, so it is closed and its bytes are written out when the statement ends.
  void Write(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(m_root + "/" + rel).parent_path());
    std::ofstream(m_root + "/" + rel, std::ios::binary) << bytes;
  }
  // A missing file also gives an empty string, so comparing with "" does not prove that a file
  // exists.
  std::string Contents(const std::string& rel) {
    std::ifstream in(m_root + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Sets access and modification time to a whole second. A failed ASSERT here leaves this helper,
  // not the test that called it.
  void SetMtime(const std::string& rel, time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_root + "/" + rel).c_str(), times, 0), 0);
  }
  // Every entry a pattern finds, by name, in the loop form callers use.
  static std::vector<std::string> Names(const CString& pattern) {
    std::vector<std::string> names;
    CFileFind find;
    // FindFile tells whether there is a match but does not make it current. FindNextFile makes the
    // next entry current and returns whether another follows, so the name must be read even when
    // it returned false; testing the result first would lose the last entry.
    bool more = find.FindFile(pattern);
    while (more) {
      more = find.FindNextFile();
      names.push_back(find.GetFileName().str());
    }
    return names;
  }
  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(FileSystemTest, WildcardsMatchCaseFreeAndInOrder) {
  Write("a.txt", "1");
  Write("B.TXT", "22");
  Write("c.dat", "333");
  Write("readme", "");
  fs::create_directory(m_root + "/sub");
  // Sorting ignores case: by byte value "B.TXT" (0x42) would come before "a.txt" (0x61).
  EXPECT_EQ(Names("C:\\*.txt"), (std::vector<std::string>{"a.txt", "B.TXT"}));
  EXPECT_EQ(Names("C:\\*.*"),
            (std::vector<std::string>{".", "..", "a.txt", "B.TXT", "c.dat", "readme", "sub"}));
  // The stem must be one character long. ".." matches because ? takes the first dot, the pattern's
  // dot takes the second and * takes nothing; "readme" and "sub" are too long.
  EXPECT_EQ(Names("C:\\?.*"), (std::vector<std::string>{".", "..", "a.txt", "B.TXT", "c.dat"}));
  EXPECT_EQ(Names("C:\\readme.*"), (std::vector<std::string>{"readme"}));  // "x.*" finds "x"
  EXPECT_EQ(Names("C:\\*e*"), (std::vector<std::string>{"readme"}));
  EXPECT_TRUE(Names("C:\\*.bak").empty());
  // A folder that does not exist looks the same to the loop as a folder without matches.
  EXPECT_TRUE(Names("C:\\nowhere\\*.*").empty());
}

TEST_F(FileSystemTest, QuestionMarkTakesOneDoubleByteCharacter) {
  // The disk holds the name in UTF-8 (three bytes), while the API speaks GBK (CA FD, two bytes).
  // The literal is split because a hex escape would otherwise swallow the digit 1.
  Write("\xE6\x95\xB0" "1.txt", "");  // 数1.txt
  EXPECT_EQ(Names("C:\\?1.txt"), (std::vector<std::string>{"\xCA\xFD" "1.txt"}));
  // Here the second ? takes the "1", and the pattern's own 1 then meets the dot. Matching byte by
  // byte would wrongly succeed, with one ? for CA and one for FD.
  EXPECT_TRUE(Names("C:\\??1.txt").empty());
  EXPECT_EQ(Names("C:\\\xCA\xFD*"), (std::vector<std::string>{"\xCA\xFD" "1.txt"}));
}

TEST_F(FileSystemTest, EntryDetails) {
  Write("Data/f.bin", "12345");
  SetMtime("Data/f.bin", 1000000000);
  fs::create_directory(m_root + "/Data/inner");

  CFileFind find;
  ASSERT_TRUE(find.FindFile("C:\\data\\*.*"));
  // The root keeps the caller's spelling, "data", although the folder on disk is "Data".
  EXPECT_EQ(find.GetRoot(), CString("C:\\data\\"));
  int seen = 0;
  bool more = true;
  while (more) {
    more = find.FindNextFile();
    ++seen;
    const CString name = find.GetFileName();
    EXPECT_EQ(find.GetFilePath(), CString("C:\\data\\") + name);
    if (name == "f.bin") {
      EXPECT_FALSE(find.IsDirectory());
      EXPECT_FALSE(find.IsDots());
      EXPECT_EQ(find.GetLength(), 5u);
      EXPECT_EQ(find.GetLastWriteTime(), 1000000000);
    } else if (name == "inner") {
      EXPECT_TRUE(find.IsDirectory());
      EXPECT_FALSE(find.IsDots());
      // A folder reports length 0, whatever size the file system gives for it.
      EXPECT_EQ(find.GetLength(), 0u);
    } else {
      EXPECT_TRUE(find.IsDots()) << name.c_str();
      EXPECT_TRUE(find.IsDirectory());
    }
  }
  // The four are ".", "..", "f.bin" and "inner".
  EXPECT_EQ(seen, 4);
  EXPECT_FALSE(find.FindNextFile());
  find.Close();
  EXPECT_TRUE(find.GetFileName().IsEmpty());
}

TEST_F(FileSystemTest, PatternWithoutWildcardsFindsTheOneEntry) {
  Write("Logs/Today.LOG", "abc");
  CFileFind find;
  ASSERT_TRUE(find.FindFile("C:\\logs\\today.log"));
  EXPECT_FALSE(find.FindNextFile());  // the only entry is now current
  EXPECT_EQ(find.GetFileName(), CString("Today.LOG"));  // as on disk
  // The folder part stays as the caller wrote it; the last name comes from the disk.
  EXPECT_EQ(find.GetFilePath(), CString("C:\\logs\\Today.LOG"));
  EXPECT_EQ(find.GetLength(), 3u);
  ASSERT_TRUE(find.FindFile("C:\\logs\\"));  // a folder, trailing separator and all
  find.FindNextFile();
  EXPECT_TRUE(find.IsDirectory());
  EXPECT_EQ(find.GetFileName(), CString("Logs"));
  EXPECT_FALSE(find.FindFile("C:\\logs\\missing.log"));
  // The bare drive root is not found as an entry, although the folder behind it exists.
  EXPECT_FALSE(find.FindFile("C:\\"));
}

TEST_F(FileSystemTest, ReadRegularFileFindsTheNameInAnyCase) {
  Write("Data/Hist.DAT", "abc");
  // These two names differ only in case, so the test needs a case-sensitive host. An exact
  // spelling must win over a case-free match, or one of the two files could not be reached.
  Write("Data/exact.dat", "exact");
  Write("Data/EXACT.dat", "upper");
  const struct {
    const char* path;
    ReadWholeFileStatus status;
    const char* bytes;
  } cases[] = {
      {"C:\\Data\\Hist.DAT", ReadWholeFileStatus::ok, "abc"},
      {"C:\\data\\hist.dat", ReadWholeFileStatus::ok, "abc"},
      {"C:\\Data\\exact.dat", ReadWholeFileStatus::ok, "exact"},
      {"C:\\Data\\EXACT.dat", ReadWholeFileStatus::ok, "upper"},
      {"C:\\Data\\none.dat", ReadWholeFileStatus::missing, ""},
      {"C:\\Data", ReadWholeFileStatus::notRegular, ""},
  };
  for (const auto& c : cases) {
    // The three old bytes show that the buffer is replaced on success, not appended to, and
    // emptied on failure.
    std::vector<BYTE> out(3, 'x');
    EXPECT_EQ(ReadRegularFile(CString(c.path), 100, out), c.status) << c.path;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.path;
  }
}

TEST_F(FileSystemTest, ExistenceTests) {
  Write("dir/file", "x");
  EXPECT_TRUE(PathExists("C:\\dir"));
  EXPECT_TRUE(PathExists("C:\\DIR\\FILE"));
  EXPECT_FALSE(PathExists("C:\\dir\\none"));
  EXPECT_TRUE(FileExists("C:\\dir\\file"));
  EXPECT_FALSE(FileExists("C:\\dir"));
  EXPECT_TRUE(DirectoryExists("C:\\dir\\"));
  EXPECT_FALSE(DirectoryExists("C:\\dir\\file"));
}

TEST_F(FileSystemTest, CreateRemoveAndDelete) {
  EXPECT_TRUE(CreateDirectory("C:\\new"));
  EXPECT_TRUE(fs::is_directory(m_root + "/new"));
  EXPECT_FALSE(CreateDirectory("C:\\NEW"));  // exists, found case-free
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(CreateDirectory("C:\\a\\b"));  // parent missing
  EXPECT_EQ(errno, ENOENT);

  Write("new/f", "1");
  EXPECT_FALSE(RemoveDirectory("C:\\new"));  // not empty
  EXPECT_FALSE(DeleteFile("C:\\new"));       // a folder is no file
  // Both refusals above must leave the folder in place.
  EXPECT_TRUE(fs::exists(m_root + "/new"));
  EXPECT_TRUE(DeleteFile("C:\\new\\F"));
  EXPECT_FALSE(DeleteFile("C:\\new\\f"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(RemoveDirectory("C:\\new"));
  EXPECT_FALSE(fs::exists(m_root + "/new"));
}

TEST_F(FileSystemTest, MoveFileRefusesToReplace) {
  Write("a", "A");
  Write("b", "B");
  // A plain POSIX rename would silently replace b, so the refusal has to be checked on the
  // contents of both files as well as on the result.
  EXPECT_FALSE(MoveFile("C:\\a", "C:\\b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Contents("a"), "A");
  EXPECT_EQ(Contents("b"), "B");
  EXPECT_TRUE(MoveFile("C:\\a", "C:\\c"));
  EXPECT_FALSE(fs::exists(m_root + "/a"));
  EXPECT_EQ(Contents("c"), "A");
  fs::create_directory(m_root + "/d");
  EXPECT_TRUE(MoveFile("C:\\d", "C:\\e"));
  EXPECT_TRUE(fs::is_directory(m_root + "/e"));
}

TEST_F(FileSystemTest, CopyFileCopiesBytesAndTime) {
  Write("src", std::string(100000, 'q'));
  // An old time, so that a copy stamped with the current time fails the check below.
  SetMtime("src", 1234567890);
  ASSERT_TRUE(CopyFile("C:\\src", "C:\\dst", true));
  EXPECT_EQ(Contents("dst"), std::string(100000, 'q'));
  CFileFind find;
  ASSERT_TRUE(find.FindFile("C:\\dst"));
  find.FindNextFile();
  EXPECT_EQ(find.GetLastWriteTime(), 1234567890);

  Write("other", "o");
  // With true as the last argument an existing target is refused and left untouched; with false it
  // is replaced.
  EXPECT_FALSE(CopyFile("C:\\other", "C:\\dst", true));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Contents("dst"), std::string(100000, 'q'));
  EXPECT_TRUE(CopyFile("C:\\other", "C:\\dst", false));
  // One byte replaces 100000, which shows that no tail of the old target is left behind.
  EXPECT_EQ(Contents("dst"), "o");
}

TEST_F(FileSystemTest, CopyFileNeverCopiesAFileOntoItself) {
  Write("self", "keep me");
  // SELF resolves to self. Opening the target with truncation before reading the source would
  // empty the file.
  EXPECT_FALSE(CopyFile("C:\\self", "C:\\SELF", false));
  EXPECT_EQ(Contents("self"), "keep me");
  fs::create_directory(m_root + "/dir");
  EXPECT_FALSE(CopyFile("C:\\dir", "C:\\dir2", false));
  EXPECT_FALSE(fs::exists(m_root + "/dir2"));
}

TEST_F(FileSystemTest, InjectedDeleteFailureKeepsTheFile) {
  Write("old.000", "x");
  FileFault fault;
  fault.op = FileOp::Delete;
  fault.pathPart = "old.000";
  fault.error = EACCES;
  InjectFileFault(fault);
  EXPECT_FALSE(DeleteFile("C:\\old.000"));
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(fs::exists(m_root + "/old.000"));
  // The fault is spent after one failure, so the same call now reaches the disk.
  EXPECT_TRUE(DeleteFile("C:\\old.000"));
}

TEST_F(FileSystemTest, DiskSpaceFromStatvfs) {
  DiskSpace space;
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", space));
  EXPECT_GT(space.totalBytes, 0u);
  EXPECT_LE(space.totalFreeBytes, space.totalBytes);
  // Space open to ordinary users can be smaller than all free space, because file systems may
  // reserve blocks.
  EXPECT_LE(space.freeBytesAvailable, space.totalFreeBytes);
  // A path that does not exist yet is measured on its nearest existing folder.
  DiskSpace below;
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\Data\\Group\\", below));
  // Just the totals are compared, since free space may change between the two calls.
  EXPECT_EQ(below.totalBytes, space.totalBytes);
}

TEST_F(FileSystemTest, DiskSpaceFromAnInstalledProvider) {
  struct Fake : IDiskSpaceProvider {
    bool Query(const std::string& nativePath, DiskSpace& out) override {
      asked = nativePath;
      out.freeBytesAvailable = out.totalFreeBytes = 400 * 1024;
      out.totalBytes = 2147483647;
      return ok;
    }
    std::string asked;
    bool ok = true;
  } fake;
  // The provider is installed by address and fake is a local, so it is uninstalled below before
  // fake goes away. If an ASSERT leaves early, TearDown does it.
  SetDiskSpaceProvider(&fake);
  DiskSpace space;
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\Data\\", space));
  EXPECT_EQ(space.totalFreeBytes / 1024, 400u);
  EXPECT_EQ(space.totalBytes, 2147483647u);
  // The provider gets the native path without its trailing separator, even though Data does not
  // exist.
  EXPECT_EQ(fake.asked, m_root + "/Data");
  fake.ok = false;
  // A provider's refusal is passed on; the real disk is not asked instead.
  EXPECT_FALSE(GetDiskFreeSpaceEx("C:\\Data\\", space));
  SetDiskSpaceProvider(nullptr);
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", space));
  EXPECT_NE(space.totalBytes, 2147483647u);
}

}  // namespace

// A file replaced for good: its data is synced before the rename names it,
// and the folder after the rename, so a power cut leaves the old file or
// the new one whole.
TEST_F(FileSystemTest, ReplaceFileDurablySyncsTheFileThenRenamesThenSyncsTheFolder) {
  fs::create_directory(m_root + "/cfg");
  Write("cfg/set.ini", "old");
  Write("cfg/set.ini.tmp", "new");
  ScopedFileOpLog log;
  ASSERT_TRUE(ReplaceFileDurably("C:\\cfg\\set.ini.tmp", "C:\\cfg\\set.ini"));
  // Comparing the whole list makes an extra, missing or reordered step fail.
  EXPECT_EQ(DurabilitySteps(log, m_root),
            (std::vector<std::string>{"sync set.ini.tmp", "replace set.ini", "sync folder cfg"}));
  EXPECT_EQ(Contents("cfg/set.ini"), "new");
  EXPECT_FALSE(fs::exists(m_root + "/cfg/set.ini.tmp"));
}

TEST_F(FileSystemTest, ReplaceFileDurablyFailingStepsSayWhatIsInPlace) {
  // False does not mean that the old file is still there: when the folder's sync fails, the rename
  // has already happened and the new contents are in place.
  struct Case {
    const char* name;
    FileOp op;
    const char* pathPart;
    const char* left;  // what the file holds afterwards
  };
  const Case cases[] = {
      {"the file's sync fails: nothing renamed", FileOp::Flush, "set.ini.tmp", "old"},
      {"the rename fails", FileOp::Replace, "set.ini", "old"},
      {"only the folder's sync fails: the new file is in place", FileOp::SyncFolder, "cfg", "new"},
  };
  fs::create_directory(m_root + "/cfg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written anew each round, because the previous round may have replaced or
    // consumed them.
    Write("cfg/set.ini", "old");
    Write("cfg/set.ini.tmp", "new");
    // The numbers make the fault hit the first matching operation, once. Its scope is the round,
    // so it does not leak into the next case.
    ScopedFileFaults fault(FileFault{c.op, c.pathPart, 1, 1, EIO});
    errno = 0;
    EXPECT_FALSE(ReplaceFileDurably("C:\\cfg\\set.ini.tmp", "C:\\cfg\\set.ini"));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(Contents("cfg/set.ini"), c.left);
    // After a completed rename there is no temporary file left; fs::remove then returns false
    // without throwing.
    fs::remove(m_root + "/cfg/set.ini.tmp");
  }
}

TEST_F(FileSystemTest, ReplaceFileDurablyMakesAFileThatWasNotThere) {
  Write("fresh.bin.tmp", "first");
  ASSERT_TRUE(ReplaceFileDurably("C:\\fresh.bin.tmp", "C:\\fresh.bin"));
  EXPECT_EQ(Contents("fresh.bin"), "first");
  // A missing source fails with ENOENT and must not disturb the target.
  EXPECT_FALSE(ReplaceFileDurably("C:\\absent.tmp", "C:\\fresh.bin"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Contents("fresh.bin"), "first");
}
