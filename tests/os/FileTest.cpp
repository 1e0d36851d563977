#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "os/CString.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileFaults.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_file_");
    m_root = m_temp->String();
    SetDriveRoot(m_root);
  }
  // Clears faults a test left armed, so they cannot strike in the next one. The CFile objects are
  // locals of the test body and are closed before this runs.
  void TearDown() override {
    ClearFileFaults();
    SetDriveRoot("");
    m_temp.reset();
  }
  std::string Contents(const std::string& rel) {
    std::ifstream in(m_root + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteRaw(const std::string& rel, const std::string& bytes) {
    std::ofstream(m_root + "/" + rel, std::ios::binary) << bytes;
  }
  // Expects fn to throw a CFileException with the given cause and errno.
  template <typename Fn>
  void ExpectFileError(Fn fn, int cause, long osError) {
    try {
      fn();
      ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, cause);
      EXPECT_EQ(e.m_lOsError, osError);
    }
  }
  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

// Counts the entries of /proc/self/fd, which exists on Linux. The result includes ".", ".." and
// the descriptor opendir itself holds, so it is not an exact count; these extras cancel out when
// two results are compared.
int OpenDescriptors() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (::readdir(d)) ++n;
  ::closedir(d);
  return n;
}

TEST_F(FileTest, WriteReadSeekAndLength) {
  CFile f;
  ASSERT_TRUE(f.Open("C:\\disk.dat", CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite));
  f.Write("hello world", 11);
  EXPECT_EQ(f.GetLength(), 11u);
  EXPECT_EQ(f.GetPosition(), 11u);
  // Five back from the end of 11 bytes is offset 6, where "world" starts.
  EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
  // The zero fill terminates the five bytes read, which the string comparison below relies on.
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 5), 5u);
  EXPECT_STREQ(buf, "world");
  // The read moved the position from 6 to 11, so going back 11 reaches the start.
  EXPECT_EQ(f.Seek(-11, CFile::current), 0u);
  f.SeekToBegin();
  EXPECT_EQ(f.Read(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(f.SeekToEnd(), 11u);
  f.Flush();
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(Contents("disk.dat"), "hello world");
}

TEST_F(FileTest, ShortReadAtEndReturnsTheCount) {
  WriteRaw("short.bin", "abc");
  CFile f("C:\\short.bin", CFile::modeRead);
  char buf[10];
  EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
  // The end of the file is reported as a count of 0, not as an exception.
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  // Seeking past the end is allowed; reading there gives nothing.
  EXPECT_EQ(f.Seek(100, CFile::begin), 100u);
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
}

TEST_F(FileTest, PositionedTransfersLeaveThePositionAlone) {
  WriteRaw("p.bin", "0123456789");
  CFile f("C:\\p.bin", CFile::modeReadWrite);
  f.Seek(3, CFile::begin);
  f.WriteAt(6, "AB", 2);
  char buf[8] = {};
  // After the write the file is "012345AB89", so four bytes from offset 5 are 5, A, B and 8.
  EXPECT_EQ(f.ReadAt(5, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "5AB8");
  EXPECT_EQ(f.GetPosition(), 3u);
  // At the end a positioned read gives what is there; a write there grows the file.
  EXPECT_EQ(f.ReadAt(8, buf, 8), 2u);
  // The file has 10 bytes, so writing at 12 leaves a gap at 10 and 11 that reads as zeros, and the
  // length becomes 13.
  f.WriteAt(12, "Z", 1);
  EXPECT_EQ(f.GetLength(), 13u);
  f.Close();
  // The length is given explicitly because the literal contains zero bytes, at which the string
  // would otherwise end.
  EXPECT_EQ(Contents("p.bin"), std::string("012345AB89\0\0Z", 13));
}

TEST_F(FileTest, PositionedTransfersCountAgainstInjectedFaults) {
  WriteRaw("q.bin", "abcdef");
  CFile f("C:\\q.bin", CFile::modeReadWrite);
  // The second write stores one byte, then fails.
  InjectFileFault(FileFault{FileOp::Write, "", 2, 1, EIO, 1});
  // This is the first matching write and passes. The empty path part in the fault matches any
  // file.
  f.WriteAt(0, "X", 1);
  ExpectFileError([&] { f.WriteAt(2, "YZ", 2); }, CFileException::hardIO, EIO);
  // A short count of -1 asks for a plain failure, with no bytes transferred first.
  InjectFileFault(FileFault{FileOp::Read, "q.bin", 1, 1, EIO, -1});
  char buf[4];
  ExpectFileError([&] { f.ReadAt(0, buf, 4); }, CFileException::hardIO, EIO);
  f.Close();
  // X came from the write that passed and Y from the one that failed after a byte; Z was not
  // stored, so d is still there.
  EXPECT_EQ(Contents("q.bin"), "XbYdef");
}

TEST_F(FileTest, SetLengthGrowsWithZerosAndCuts) {
  CFile f("C:\\len.bin", CFile::modeCreate | CFile::modeWrite);
  f.Write("AB", 2);
  f.SetLength(1 << 20);
  // 1 << 20 is 1048576 bytes, of which the two written ones are the start.
  EXPECT_EQ(f.GetLength(), 1u << 20);
  EXPECT_EQ(f.GetPosition(), 2u);  // the position is not moved
  f.Close();
  const std::string bytes = Contents("len.bin");
  ASSERT_EQ(bytes.size(), 1u << 20);
  EXPECT_EQ(bytes.substr(0, 2), "AB");
  // Searches from offset 2 for a byte that is not zero; npos means that the grown part is all
  // zeros.
  EXPECT_EQ(bytes.find_first_not_of('\0', 2), std::string::npos);

  CFile g("C:\\len.bin", CFile::modeReadWrite);
  g.SetLength(1);
  g.Close();
  EXPECT_EQ(Contents("len.bin"), "A");
}

TEST_F(FileTest, ReserveGrowsWithZerosKeepsTheBytesAndAllocates) {
  WriteRaw("res.bin", "ABCDE");
  CFile f("C:\\res.bin", CFile::modeReadWrite);
  f.Seek(2, CFile::begin);
  f.Reserve(1 << 20);
  EXPECT_EQ(f.GetLength(), 1u << 20);
  EXPECT_EQ(f.GetPosition(), 2u);  // the position is not moved
  // A shorter reservation never cuts the file.
  f.Reserve(10);
  EXPECT_EQ(f.GetLength(), 1u << 20);
  f.Close();
  const std::string bytes = Contents("res.bin");
  ASSERT_EQ(bytes.size(), 1u << 20);
  EXPECT_EQ(bytes.substr(0, 5), "ABCDE");
  EXPECT_EQ(bytes.find_first_not_of('\0', 5), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((m_root + "/res.bin").c_str(), &st), 0);
  // st_blocks counts units of 512 bytes, so at least 2048 of them are needed. A file that was
  // merely lengthened could be sparse and show far fewer, which is what separates Reserve from
  // SetLength.
  EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512u, 1u << 20);

  CFile r("C:\\res.bin", CFile::modeRead);
  // Reserving changes the file, so a handle opened for reading is refused with accessDenied.
  ExpectFileError([&] { r.Reserve(2 << 20); }, CFileException::accessDenied, EACCES);
  ScopedFileFaults fault(FileFault{FileOp::Reserve, "res.bin", 1, 1, ENOSPC, -1});
  // The armed fault counts Reserve operations, so this open goes through. r is still open, which
  // two opens without share flags allow.
  CFile w("C:\\res.bin", CFile::modeReadWrite);
  ExpectFileError([&] { w.Reserve(2 << 20); }, CFileException::diskFull, ENOSPC);
}

// Which second open of a file the sharing of the first one lets through.
TEST_F(FileTest, SharingIsKeptBetweenOpeners) {
  WriteRaw("shared.bin", "x");
  constexpr unsigned R = CFile::modeRead;
  constexpr unsigned RW = CFile::modeReadWrite;
  // The check works in both directions: the second opener must accept what the first may do, and
  // the first what the second asks for. In the fourth row a reader that denies writing is refused
  // because the first opener can already write. shareExclusive is weaker than its name: a reader
  // with shareDenyNone still gets in.
  struct Case {
    unsigned first;
    unsigned second;
    bool allowed;
  } cases[] = {
      {RW | CFile::shareDenyWrite, RW | CFile::shareDenyWrite, false},
      {RW | CFile::shareDenyWrite, RW | CFile::shareDenyNone, false},
      {RW | CFile::shareDenyWrite, RW | CFile::shareCompat, false},
      {RW | CFile::shareDenyWrite, R | CFile::shareDenyWrite, false},
      {RW | CFile::shareDenyWrite, R | CFile::shareDenyNone, true},
      {R | CFile::shareDenyWrite, R | CFile::shareDenyWrite, true},
      {R | CFile::shareDenyWrite, RW | CFile::shareDenyWrite, false},
      {R | CFile::shareExclusive, R | CFile::shareDenyNone, true},
      {R | CFile::shareExclusive, R | CFile::shareDenyWrite, false},
      {R | CFile::shareDenyRead, RW | CFile::shareDenyNone, false},
      {RW | CFile::shareDenyNone, RW | CFile::shareDenyNone, true},
      {RW | CFile::shareDenyNone, RW | CFile::shareDenyWrite, false},
      {R | CFile::shareDenyNone, RW | CFile::shareExclusive, true},
  };
  for (const Case& c : cases) {
    CFile first;
    ASSERT_TRUE(first.Open("C:\\shared.bin", c.first));
    CFile second;
    CFileException e;
    // Given an exception object, Open fills it in and returns false instead of throwing.
    EXPECT_EQ(second.Open("C:\\shared.bin", c.second, &e), c.allowed) << std::hex << c.first << " " << c.second;
    if (!c.allowed) {
      EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
      EXPECT_EQ(e.m_strFileName, "C:\\shared.bin");
    }
    // Closing the first open ends its lock.
    first.Close();
    // Depending on the row, second is open or was refused; Abort leaves it closed in both cases.
    // The open below must then succeed for every row, since no other opener is left.
    second.Abort();
    EXPECT_TRUE(second.Open("C:\\shared.bin", c.second)) << std::hex << c.first << " " << c.second;
  }
}

TEST_F(FileTest, SharingBindsOtherProcesses) {
  WriteRaw("held.bin", "x");
  // Two pipes keep the processes in step. The child sends a byte on ready once it has tried its
  // open, and holds the file until a byte arrives on release.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it runs no destructors or exit handlers: it does not delete
  // the folder the parent still uses, and the kernel alone closes the file.
  if (child == 0) {
    CFile held;
    const char ok = held.Open("C:\\held.bin", CFile::modeReadWrite | CFile::shareDenyWrite) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char go = 0;
    (void)!::read(release[0], &go, 1);
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has made its attempt; without this the open below could come first and
  // succeed.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  CFile mine;
  CFileException e;
  EXPECT_FALSE(mine.Open("C:\\held.bin", CFile::modeReadWrite | CFile::shareDenyWrite, &e));
  EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
  const char go = 'g';
  EXPECT_EQ(::write(release[1], &go, 1), 1);
  int status = 0;
  // The child must have ended before the last open, or its lock might still be held.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  // The lock ended with the process.
  EXPECT_TRUE(mine.Open("C:\\held.bin", CFile::modeReadWrite | CFile::shareDenyWrite));
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncate) {
  WriteRaw("keep.bin", "12345");
  {
    CFile f("C:\\keep.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    // The five old bytes are kept and writing starts at offset 0, so "ab" turns "12345" into
    // "ab345".
    EXPECT_EQ(f.GetLength(), 5u);
    f.Write("ab", 2);
  }
  EXPECT_EQ(Contents("keep.bin"), "ab345");
  { CFile f("C:\\keep.bin", CFile::modeCreate | CFile::modeWrite); }
  EXPECT_EQ(Contents("keep.bin"), "");
  // modeCreate | modeNoTruncate also creates a missing file.
  { CFile f("C:\\new.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite); }
  EXPECT_TRUE(fs::exists(m_root + "/new.bin"));
}

TEST_F(FileTest, OpenFailuresReportCauseErrnoAndPath) {
  WriteRaw("plain", "x");
  fs::create_directory(m_root + "/folder");
  // A missing folder counts as fileNotFound, while a plain file used as a folder is badPath. The
  // name of 300 characters exceeds the usual limit of 255 bytes. Opening a folder read-only
  // succeeds at the system call level on Linux, so CFile has to turn it down itself.
  struct Case {
    CString path;
    unsigned flags;
    int cause;
    long error;
  } cases[] = {
      {"C:\\missing.dat", CFile::modeRead, CFileException::fileNotFound, ENOENT},
      {"C:\\nodir\\x.dat", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound, ENOENT},
      {"C:\\plain\\x.dat", CFile::modeRead, CFileException::badPath, ENOTDIR},
      {CString("C:\\") + CString(std::string(300, 'n')), CFile::modeRead, CFileException::badPath, ENAMETOOLONG},
      {"C:\\folder", CFile::modeRead, CFileException::accessDenied, EISDIR},
      {"C:\\folder", CFile::modeReadWrite, CFileException::accessDenied, EISDIR},
  };
  for (const Case& c : cases) {
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(c.path, c.flags, &e)) << c.path.c_str();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(e.m_cause, c.cause) << c.path.c_str();
    EXPECT_EQ(e.m_lOsError, c.error) << c.path.c_str();
    EXPECT_EQ(e.m_strFileName, c.path.str());
  }
  // The constructor takes no exception object here, so the same failure is thrown.
  ExpectFileError([] { CFile f("C:\\missing.dat", CFile::modeRead); }, CFileException::fileNotFound, ENOENT);
}

TEST_F(FileTest, ErrnoMapsToCauses) {
  // Several errno values share a cause, 0 means none, and EAGAIN shows a value without a specific
  // cause ending up as genericException.
  struct Case {
    int err;
    int cause;
  } cases[] = {
      {0, CFileException::none},
      {ENOENT, CFileException::fileNotFound},
      {EACCES, CFileException::accessDenied},
      {EPERM, CFileException::accessDenied},
      {EROFS, CFileException::accessDenied},
      {ENOSPC, CFileException::diskFull},
      {EDQUOT, CFileException::diskFull},
      {EIO, CFileException::hardIO},
      {EMFILE, CFileException::tooManyOpenFiles},
      {ENFILE, CFileException::tooManyOpenFiles},
      {ENOTDIR, CFileException::badPath},
      {ENAMETOOLONG, CFileException::badPath},
      {EBADF, CFileException::invalidFile},
      {ESPIPE, CFileException::badSeek},
      {EAGAIN, CFileException::genericException},
  };
  for (const Case& c : cases) EXPECT_EQ(FileErrorCause(c.err), c.cause) << std::strerror(c.err);
}

TEST_F(FileTest, MisuseThrowsFileErrors) {
  CFile closed;
  char buf[4];
  // A closed file throws on operations that need a descriptor, but Flush and Close on it do
  // nothing.
  ExpectFileError([&] { closed.Read(buf, 1); }, CFileException::invalidFile, EBADF);
  ExpectFileError([&] { closed.GetLength(); }, CFileException::invalidFile, EBADF);
  closed.Flush();  // nothing to flush: no error
  closed.Close();

  CFile w("C:\\w.bin", CFile::modeCreate | CFile::modeWrite);
  // The system reports EBADF for reading a write-only descriptor, which would map to invalidFile.
  // The expected result is accessDenied, so the open mode must be taken into account.
  ExpectFileError([&] { w.Read(buf, 1); }, CFileException::accessDenied, EACCES);
  ExpectFileError([&] { w.Seek(-1, CFile::begin); }, CFileException::badSeek, EINVAL);
  CFile r("C:\\w.bin", CFile::modeRead);
  ExpectFileError([&] { r.Write("x", 1); }, CFileException::accessDenied, EACCES);
  ExpectFileError([&] { r.SetLength(0); }, CFileException::accessDenied, EACCES);
}

TEST_F(FileTest, DestructorAndReopenCloseTheDescriptor) {
  const int before = OpenDescriptors();
  {
    CFile f("C:\\raii.bin", CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    // Opening an object that is already open must release its old descriptor, so the count stays
    // at one more than before.
    ASSERT_TRUE(f.Open("C:\\raii.bin", CFile::modeRead));  // the first one is closed
    EXPECT_EQ(OpenDescriptors(), before + 1);
    // The move hands over the descriptor: f no longer counts as open, and moved closes it at the
    // end of the block.
    CFile moved(std::move(f));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FileTest, GbkNameIsUtf8OnDiskAndFoundCaseFree) {
  {
    // The name is passed as GBK bytes; on disk it is UTF-8, as the native read below shows.
    CFile f("C:\\\xCA\xFD\xBE\xDD.Dat", CFile::modeCreate | CFile::modeWrite);
    f.Write("z", 1);
    EXPECT_EQ(f.GetFileName(), CString("\xCA\xFD\xBE\xDD.Dat"));
  }
  EXPECT_EQ(Contents("\xE6\x95\xB0\xE6\x8D\xAE.Dat"), "z");
  CFile g;
  EXPECT_TRUE(g.Open("c:\\\xCA\xFD\xBE\xDD.DAT", CFile::modeRead));
  // The native path carries the spelling found on disk, ".Dat", not the ".DAT" that was asked for.
  EXPECT_EQ(g.GetNativePath(), m_root + "/\xE6\x95\xB0\xE6\x8D\xAE.Dat");
}

// ---- injected faults

TEST_F(FileTest, InjectedHardIoErrorFailsTheNthMatchingWriteOnly) {
  CFile disk("C:\\VexoE.Dat", CFile::modeCreate | CFile::modeReadWrite);
  CFile other("C:\\Other.Dat", CFile::modeCreate | CFile::modeReadWrite);
  // Only writes to a path containing VexoE.Dat count. "1" is the first and passes, "2" is the
  // second and fails without storing anything, and "3" passes, which gives "13".
  FileFault fault;
  fault.op = FileOp::Write;
  fault.pathPart = "VexoE.Dat";
  fault.nth = 2;
  fault.error = EIO;
  InjectFileFault(fault);

  disk.Write("1", 1);
  other.Write("x", 1);  // another file does not count
  other.Write("y", 1);
  ExpectFileError([&] { disk.Write("2", 1); }, CFileException::hardIO, EIO);
  disk.Write("3", 1);  // fired once: the seam is spent
  EXPECT_FALSE(file_faults::Armed());
  disk.Close();
  EXPECT_EQ(Contents("VexoE.Dat"), "13");
  other.Close();
  EXPECT_EQ(Contents("Other.Dat"), "xy");
}

TEST_F(FileTest, InjectedFaultCanKeepFailing) {
  WriteRaw("d.bin", "abcdef");
  ScopedFileFaults faults;
  FileFault fault;
  fault.op = FileOp::Read;
  fault.times = 0;  // every read from the first on
  fault.error = EIO;
  faults.Add(fault);
  CFile f("C:\\d.bin", CFile::modeRead);
  char buf[4];
  for (int i = 0; i < 3; ++i) ExpectFileError([&] { f.Read(buf, 1); }, CFileException::hardIO, EIO);
  ClearFileFaults();
  // The failed reads left the handle usable, so reading works again once the faults are cleared.
  EXPECT_EQ(f.Read(buf, 1), 1u);
}

TEST_F(FileTest, InjectedShortReadAndShortWrite) {
  WriteRaw("s.bin", "abcdef");
  CFile f("C:\\s.bin", CFile::modeReadWrite);
  FileFault shortRead;
  shortRead.op = FileOp::Read;
  shortRead.shortCount = 2;
  InjectFileFault(shortRead);
  char buf[6];
  // A short read is a normal result: two bytes are returned, nothing is thrown, and the position
  // moves by those two.
  EXPECT_EQ(f.Read(buf, 6), 2u);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(f.GetPosition(), 2u);

  FileFault shortWrite;
  shortWrite.op = FileOp::Write;
  shortWrite.shortCount = 1;
  shortWrite.error = 0;  // the failure after the short write defaults to a full disk
  InjectFileFault(shortWrite);
  f.SeekToBegin();
  // A write that stores fewer bytes than asked must throw, because Write returns no count to the
  // caller. X is already on disk by then, hence "Xbcdef".
  ExpectFileError([&] { f.Write("XYZ", 3); }, CFileException::diskFull, ENOSPC);
  f.Close();
  EXPECT_EQ(Contents("s.bin"), "Xbcdef");
}

TEST_F(FileTest, InjectedOpenSeekLengthAndFlushFailures) {
  ScopedFileFaults faults;
  FileFault open;
  open.op = FileOp::Open;
  open.pathPart = "a.bin";
  open.error = EMFILE;
  faults.Add(open);
  CFile f;
  CFileException e;
  EXPECT_FALSE(f.Open("C:\\a.bin", CFile::modeCreate | CFile::modeReadWrite, &e));
  EXPECT_EQ(e.m_cause, CFileException::tooManyOpenFiles);
  EXPECT_FALSE(fs::exists(m_root + "/a.bin"));  // nothing was created
  // The open fault was spent on the first attempt, so this one creates the file.
  ASSERT_TRUE(f.Open("C:\\a.bin", CFile::modeCreate | CFile::modeReadWrite, &e));

  const FileOp ops[] = {FileOp::Seek, FileOp::GetLength, FileOp::SetLength, FileOp::Flush};
  for (FileOp op : ops) {
    FileFault fault;
    fault.op = op;
    // ESPIPE is the errno that maps to badSeek; EIO would be reported as hardIO.
    fault.error = op == FileOp::Seek ? ESPIPE : EIO;
    faults.Add(fault);
  }
  ExpectFileError([&] { f.Seek(0, CFile::begin); }, CFileException::badSeek, ESPIPE);
  ExpectFileError([&] { f.GetLength(); }, CFileException::hardIO, EIO);
  ExpectFileError([&] { f.SetLength(10); }, CFileException::hardIO, EIO);
  ExpectFileError([&] { f.Flush(); }, CFileException::hardIO, EIO);
  // The GetLength fault has fired already, so this call gives the real length.
  EXPECT_EQ(f.GetLength(), 0u);  // the failed SetLength changed nothing
}

}  // namespace
