/*
 * Exercises the disk set from outside, over an in-memory container with disks 0 and 1, by writing
 * entries and checking the bytes, result codes and disk read counts that come back. Reads pass
 * through a cache shared by both disks, which unpacks packed entries before keeping them and is
 * emptied by writes, deletes and formats. Further cases cover the packing helpers on their own and
 * the sector room reported inside and after a batch. The last ones make disk writes fail and check
 * on which thread, and with the container free, the damage message is shown.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <future>

#include "ContainerTestSupport.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "storage/PackedEntry.h"

namespace {

using namespace container_test;

class StorageDiskSets : public ::testing::Test {
protected:
  // Each test starts from fresh disks and cleared message boxes, so read counts and box counts
  // cannot carry over from an earlier test.
  void SetUp() override {
    c = MemoryContainer::Fresh(512, 256);
    GetHeadlessMessageBoxes().Reset();
  }
  // With no disk given the index is -1, which the set takes as disk 0.
  int Write(const char* name, const Bytes& data, int disk = -1) {
    return c.set->WriteEntry(CString(name), ToArray(data), disk);
  }
  MemoryContainer c;
};

// A packed entry built here with zlib, in the stored form.
Bytes Packed(const Bytes& plain, std::uint32_t declared1, std::uint32_t declared2) {
  // compressBound gives the worst-case size, so compress cannot run out of room; compress then
  // sets size to the real length and the buffer is cut to it.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes z(size);
  EXPECT_EQ(compress(z.data(), &size, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
  z.resize(size);
  // The 8-byte mark and two 4-byte lengths make a 16-byte header, so the zlib stream starts at
  // offset 16. The lengths come from the caller and may disagree with the plain bytes on purpose.
  return Cat({Text("VEXOZIPE"), I32s({declared1, declared2}), z});
}

TEST_F(StorageDiskSets, DiskIndexRules) {
  ASSERT_EQ(Write("E", Text("zero"), 0), 0);
  EXPECT_EQ(ReadBack(*c.set, "E", -1), Text("zero"));  // -1 is disk 0
  CByteArray out;
  const CByteArray data = ToArray(Text("x"));
  // 2 is one past the last disk and -2 one below the -1 alias. The index is judged before the
  // entry: the alarm calls answer 1 here, although on a valid disk an ordinary entry makes them
  // answer 4.
  for (int bad : {2, -2, 100}) {
    EXPECT_EQ(c.set->ReadEntry(CString("E"), out, bad), 1) << bad;
    EXPECT_EQ(c.set->WriteEntry(CString("E"), data, bad), 1) << bad;
    EXPECT_EQ(c.set->DeleteEntry(CString("E"), bad), 1) << bad;
    EXPECT_EQ(c.set->FormatDisk(bad), 1) << bad;
    EXPECT_EQ(c.set->FlushDisk(bad), 1) << bad;
    EXPECT_EQ(c.set->ReadAlarmRecord(CString("E"), 0, out, bad), 1) << bad;
    EXPECT_EQ(c.set->ModifyAlarmRecord(CString("E"), 0, data, bad), 1) << bad;
  }
  // FormatDisk and DeleteEntry were among the refused calls, so disk 0 must still hold the entry.
  EXPECT_EQ(ReadBack(*c.set, "E", 0), Text("zero"));
}

TEST_F(StorageDiskSets, CacheHitNeedsNoDiskAndIgnoresCase) {
  ASSERT_EQ(Write("ABC", Pattern(3000, 1)), 0);
  EXPECT_EQ(ReadBack(*c.set, "ABC", 0), Pattern(3000, 1));
  // The read count is the witness: a cache hit leaves it unchanged, a miss raises it.
  const long reads = c.disk0->reads;
  EXPECT_EQ(ReadBack(*c.set, "abc", 0), Pattern(3000, 1));
  EXPECT_EQ(c.disk0->reads, reads);
  // Any write empties the cache: the next read goes to the disk.
  ASSERT_EQ(Write("OTHER", Text("o"), 1), 0);
  // The write went to disk 1, yet the entry cached from disk 0 is gone too: the whole cache is
  // dropped, not just one disk's part.
  EXPECT_EQ(c.set->GetCachedEntryCount(), 0);
  EXPECT_EQ(ReadBack(*c.set, "abc", 0), Pattern(3000, 1));
  EXPECT_GT(c.disk0->reads, reads);
}

TEST_F(StorageDiskSets, CacheIsKeyedByDiskAndName) {
  ASSERT_EQ(Write("SAME", Text("on disk 0"), 0), 0);
  ASSERT_EQ(Write("SAME", Text("on disk 1"), 1), 0);
  // Keyed by name alone, the second read would return disk 0's bytes for disk 1.
  EXPECT_EQ(ReadBack(*c.set, "SAME", 0), Text("on disk 0"));
  EXPECT_EQ(ReadBack(*c.set, "SAME", 1), Text("on disk 1"));
  EXPECT_EQ(ReadBack(*c.set, "same", -1), Text("on disk 0"));
  int result = -1;
  ASSERT_EQ(Write("ONLY0", Text("x"), 0), 0);
  EXPECT_EQ(ReadBack(*c.set, "ONLY0", 0), Text("x"));
  // ONLY0 is cached from disk 0 at this point. Asking disk 1 must still answer 2, not found,
  // instead of hitting that cached copy.
  ReadBack(*c.set, "ONLY0", 1, &result);
  EXPECT_EQ(result, 2);
}

TEST_F(StorageDiskSets, CacheDropsTheOldestAfter25Entries) {
  // All 26 writes come before the first read, because a write between the reads would empty the
  // cache being filled.
  for (int i = 0; i < 26; ++i) ASSERT_EQ(Write(("N" + std::to_string(i)).c_str(), Pattern(10, i)), 0);
  // Reads N0 to N24, which fills the cache to exactly its limit of 25 with N0 as the oldest.
  for (int i = 0; i < 25; ++i) ReadBack(*c.set, ("N" + std::to_string(i)).c_str(), 0);
  EXPECT_EQ(c.set->GetCachedEntryCount(), 25);
  long reads = c.disk0->reads;
  ReadBack(*c.set, "N1", 0);  // still cached
  EXPECT_EQ(c.disk0->reads, reads);
  ReadBack(*c.set, "N25", 0);  // the 26th drops N0
  EXPECT_EQ(c.set->GetCachedEntryCount(), 25);
  // Reading N25 went to the disk, so the baseline is taken again before checking that N1 survived.
  reads = c.disk0->reads;
  ReadBack(*c.set, "N1", 0);
  EXPECT_EQ(c.disk0->reads, reads);
  // N0 was the one dropped: its bytes are still right, but they have to come from the disk again.
  EXPECT_EQ(ReadBack(*c.set, "N0", 0), Pattern(10, 0));
  EXPECT_GT(c.disk0->reads, reads);
}

TEST_F(StorageDiskSets, FailedReadsLeaveTheCacheAlone) {
  ASSERT_EQ(Write("A", Text("a")), 0);
  ReadBack(*c.set, "A", 0);
  int result = -1;
  ReadBack(*c.set, "MISSING", 0, &result);
  EXPECT_EQ(result, 2);
  // The one cached entry is A: a missing name adds nothing and does not push A out.
  EXPECT_EQ(c.set->GetCachedEntryCount(), 1);
}

TEST_F(StorageDiskSets, DeleteAndFormatEmptyTheCache) {
  ASSERT_EQ(Write("A", Text("a")), 0);
  ReadBack(*c.set, "A", 0);
  // Even a delete that finds nothing and answers 2 empties the cache.
  EXPECT_EQ(c.set->DeleteEntry(CString("UNKNOWN")), 2);
  EXPECT_EQ(c.set->GetCachedEntryCount(), 0);
  // Fills the cache again, so that the read after the format would find A there if formatting did
  // not empty it.
  ReadBack(*c.set, "A", 0);
  EXPECT_EQ(c.set->FormatDisk(0), 0);
  int result = -1;
  ReadBack(*c.set, "A", 0, &result);
  EXPECT_EQ(result, 2);
}

TEST_F(StorageDiskSets, PackedEntriesReadBackUnpacked) {
  const Bytes plain = Pattern(50000, 4);
  // The set stores the packed bytes as given; unpacking happens on the read.
  ASSERT_EQ(Write("P", Packed(plain, 50000, 50000)), 0);
  int result = -1;
  EXPECT_EQ(ReadBack(*c.set, "P", 0, &result), plain);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBack(*c.set, "P", 0), plain);  // the cache holds the unpacked bytes
}

TEST_F(StorageDiskSets, OnlyWellFormedPackedEntriesAreUnpacked) {
  const Bytes plain = Pattern(3000, 4);
  // Three near misses: lengths that differ by one, a length of 0x9C4000 (10240000) that is at the
  // limit, and a 16-byte header with no stream behind it. Each reads back byte for byte as stored,
  // with no error.
  const Bytes differing = Packed(plain, 3000, 3001);
  const Bytes tooLarge = Packed(plain, 0x9C4000, 0x9C4000);
  const Bytes headerOnly = Cat({Text("VEXOZIPE"), I32s({0, 0})});
  for (const Bytes& stored : {differing, tooLarge, headerOnly}) {
    ASSERT_EQ(Write("Q", stored), 0);
    EXPECT_EQ(ReadBack(*c.set, "Q", 0), stored);
  }
}

TEST_F(StorageDiskSets, PackedEntryThatDoesNotUnpackAnswers6AndIsNotCached) {
  const Bytes plain = Pattern(3000, 4);
  Bytes broken = Packed(plain, 3000, 3000);
  // Offset 20 is the fifth byte of the stream, past the 16-byte header, so the entry still looks
  // packed and fails only when it is inflated.
  broken[20] ^= 0xFF;
  const Bytes shortOne = Packed(plain, 4000, 4000);       // zlib gives fewer bytes
  // Keeps the header and the first 24 bytes of the stream.
  const Bytes truncated(broken.begin(), broken.begin() + 40);
  for (const Bytes& stored : {broken, shortOne, truncated}) {
    ASSERT_EQ(Write("BAD", stored), 0);
    int result = -1;
    EXPECT_TRUE(ReadBack(*c.set, "BAD", 0, &result).empty());
    EXPECT_EQ(result, 6);
    // The write at the top of each round emptied the cache, so a count of 0 shows that the failed
    // read added nothing.
    EXPECT_EQ(c.set->GetCachedEntryCount(), 0);
  }
}

// What a reader gets back from bytes as they would be stored: a packed
// entry whose length is not below 10240000 (0x9C4000) is read as its packed
// bytes, one that does not unpack as nothing; both are told apart from the
// bytes that read back as meant.
TEST(CheckStoredEntry, TellsWhichBytesReadBackAsMeant) {
  const Bytes plain = Pattern(3000, 4);
  Bytes broken = Packed(plain, 3000, 3000);
  broken[20] ^= 0xFF;
  // The case with the largest length has a one-byte stream that could not inflate. PastLimit
  // instead of Corrupt shows that the length is judged first, and as unsigned: read as signed,
  // 0xFFFFFFFF would be -1 and fall below the limit.
  const struct {
    const char* what;
    Bytes bytes;
    StoredEntryForm form;
  } cases[] = {
      {"plain bytes", Text("plain"), StoredEntryForm::Plain},
      {"the header alone", Cat({Text("VEXOZIPE"), I32s({0, 0})}), StoredEntryForm::Plain},
      {"two lengths that differ", Packed(plain, 3000, 3001), StoredEntryForm::Plain},
      {"a packed entry", Packed(plain, 3000, 3000), StoredEntryForm::Packed},
      {"the limit itself", Packed(plain, 0x9C4000, 0x9C4000), StoredEntryForm::PastLimit},
      {"the largest length", Cat({Text("VEXOZIPE"), I32s({0xFFFFFFFFu, 0xFFFFFFFFu}), Bytes{0x78}}),
       StoredEntryForm::PastLimit},
      {"a stream that does not inflate", broken, StoredEntryForm::Corrupt},
      {"fewer bytes than declared", Packed(plain, 3001, 3001), StoredEntryForm::Corrupt},
      {"more bytes than declared", Packed(plain, 2999, 2999), StoredEntryForm::Corrupt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckStoredEntry(ToArray(c.bytes)), c.form) << c.what;
  }
  // The last length below the limit still unpacks.
  const Bytes zeros(0x9C3FFF, 0);
  // 0x9C3FFF is 10239999, one below the limit.
  EXPECT_EQ(CheckStoredEntry(ToArray(Packed(zeros, 0x9C3FFF, 0x9C3FFF))), StoredEntryForm::Packed);
}

// Sectors let go inside a batch (a download's clear) are not free until
// its end; the room tells them apart.
TEST_F(StorageDiskSets, TheRoomOfADiskCountsTheSectorsReleasedUntilTheNextCommit) {
  ASSERT_EQ(Write("OLD", Pattern(3000, 1), 0), 0);  // 3000 / 1008 + 1 = 3 sectors
  CStorageDiskSet::DiskRoom before;
  ASSERT_EQ(c.set->GetDiskRoom(before, 0), 0);
  EXPECT_EQ(before.freeSectors, CountSectors(c.set->GetDisk(0)->GetFreeList()));
  EXPECT_EQ(before.releasedSectors, 0u);
  {
    // Clearing lets go of OLD's 3 sectors, but until Commit they count as released, not free, so
    // the free count must not move inside this scope.
    CStorageBatch batch(*c.set);
    ASSERT_EQ(c.set->ClearProjectItems(0), 0);
    CStorageDiskSet::DiskRoom held;
    ASSERT_EQ(c.set->GetDiskRoom(held, 0), 0);
    EXPECT_EQ(held.freeSectors, before.freeSectors);
    EXPECT_EQ(held.releasedSectors, 3u);
    ASSERT_EQ(batch.Commit(), 0);
  }
  CStorageDiskSet::DiskRoom after;
  ASSERT_EQ(c.set->GetDiskRoom(after, -1), 0);
  EXPECT_EQ(after.releasedSectors, 0u);
  EXPECT_EQ(after.freeSectors, CountSectors(c.set->GetDisk(0)->GetFreeList()));
  EXPECT_GT(after.freeSectors, before.freeSectors);
  EXPECT_EQ(c.set->GetDiskRoom(after, 2), 1);
}

TEST(PackPayload, PacksLongEntriesIntoTheStoredForm) {
  // 1000 patterned bytes and 4000 equal ones give the 5000 expected in both length fields; the
  // long run makes the payload shrink well.
  const Bytes plain = Cat({Pattern(1000, 1), Bytes(4000, 0x20)});
  CByteArray entry = ToArray(plain);
  ASSERT_TRUE(PackPayload(entry));
  const Bytes& packed = entry.vec();
  ASSERT_GT(packed.size(), 16u);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 16), Cat({Text("VEXOZIPE"), I32s({5000, 5000})}));
  Bytes back(5000);
  uLongf size = 5000;
  ASSERT_EQ(uncompress(back.data(), &size, packed.data() + 16, static_cast<uLong>(packed.size() - 16)), Z_OK);
  EXPECT_EQ(back, plain);

  // Payloads of 0, 100 and 2048 bytes are left as they are, and the false result tells the caller
  // so.
  for (size_t n : {0u, 100u, 2048u}) {
    CByteArray small = ToArray(Pattern(n, 2));
    EXPECT_FALSE(PackPayload(small));
    EXPECT_EQ(small.vec(), Pattern(n, 2));
  }
}

TEST_F(StorageDiskSets, PackedPayloadRoundTripsThroughTheContainer) {
  const Bytes plain = Pattern(9000, 8);
  CByteArray entry = ToArray(plain);
  // The result is not checked: the read must return the plain bytes whether or not the payload was
  // packed.
  PackPayload(entry);
  ASSERT_EQ(c.set->WriteEntry(CString("VEXO_WND_1"), entry), 0);
  EXPECT_EQ(ReadBack(*c.set, "VEXO_WND_1", -1), plain);
}

TEST_F(StorageDiskSets, WrongKindOperationsAnswer4) {
  ASSERT_EQ(Write("E", Text("e")), 0);
  CByteArray rec;
  // The entry exists but holds no alarm records, so the answer is 4 and not the 2 of a missing
  // name.
  EXPECT_EQ(c.set->ReadAlarmRecord(CString("E"), 1, rec), 4);
  EXPECT_EQ(c.set->FlushDisk(0), 0);
}

// --- messages for the user ----------------------------------------------------------

// Shows nothing; while a box is up it checks that another thread can use
// the container.
class LockProbe : public IMessageBoxBackend {
public:
  explicit LockProbe(CStorageDiskSet& set) : m_set(set) {}
  int Show(const MessageBoxRequest& request) override {
    texts.push_back(request.text);
    shownOn.push_back(GetCurrentThreadId());
    // The read runs on another thread because a lock that its owner may take again would let the
    // showing thread through and hide the problem. PROBE need not exist; only the return of the
    // call counts.
    auto other = std::async(std::launch::async, [this] {
      CByteArray out;
      return m_set.ReadEntry(CString("PROBE"), out, 0);
    });
    containerFree.push_back(other.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    return IDOK;
  }
  // The three lists grow together, one element per box, so the same index describes the same box.
  std::vector<CString> texts;
  std::vector<DWORD> shownOn;
  std::vector<bool> containerFree;

private:
  CStorageDiskSet& m_set;
};

// Declared after the probe in each test, so it is destroyed first and the registered pointer never
// outlives the probe.
class ScopedBackend {
public:
  explicit ScopedBackend(IMessageBoxBackend* b) { SetMessageBoxBackend(b); }
  ~ScopedBackend() { SetMessageBoxBackend(nullptr); }
};

TEST_F(StorageDiskSets, DamageIsShownAfterTheLockIsReleased) {
  LockProbe probe(*c.set);
  ScopedBackend backend(&probe);
  // 0 lets no write through: the very first one to disk 1 fails.
  c.disk1->failWritesAfter = 0;
  EXPECT_EQ(Write("E", Text("data"), 1), 7);
  ASSERT_EQ(probe.texts.size(), 1u);  // one box for the operation, however many writes failed
  EXPECT_EQ(probe.texts[0], GbkFromUtf8("磁盘1中出现物理损伤，请检查磁盘"));
  EXPECT_TRUE(probe.containerFree[0]);
}

class StorageWorker : public CWinThread {
public:
  // The object lives on the test's stack, so the thread must not delete it when it ends.
  StorageWorker(CStorageDiskSet& set, CEvent& done) : m_set(set), m_done(done) { m_bAutoDelete = FALSE; }
  BOOL InitInstance() override {
    // The result is stored before the event is set, so the waiting thread can read it afterwards.
    // Returning FALSE ends the thread without a message loop.
    result = m_set.WriteEntry(CString("W"), ToArray(Text("worker")), 1);
    m_done.SetEvent();
    return FALSE;
  }
  int result = -1;

private:
  CStorageDiskSet& m_set;
  CEvent& m_done;
};

TEST_F(StorageDiskSets, DamageSeenOnAWorkerIsShownOnTheUiThread) {
  InitUiThread();
  LockProbe probe(*c.set);
  ScopedBackend backend(&probe);
  c.disk1->failWritesAfter = 0;
  // Starts unsignalled and is reset by hand, so it stays set once the worker is done.
  CEvent done(FALSE, TRUE);
  StorageWorker worker(*c.set, done);
  ASSERT_TRUE(worker.CreateThread());
  // This thread has to show the worker's box, so it must keep handling messages while it waits.
  ASSERT_EQ(WaitWithPump(done, 10000), WAIT_OBJECT_0);
  // The event is set before the thread has ended; this second wait keeps worker and done alive
  // until it has.
  worker.WaitForEnd(10000);
  EXPECT_EQ(worker.result, 7);
  ASSERT_EQ(probe.shownOn.size(), 1u);
  EXPECT_EQ(probe.shownOn[0], GetCurrentThreadId());
  EXPECT_TRUE(probe.containerFree[0]);
}

}  // namespace
