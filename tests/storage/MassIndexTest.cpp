// The index entry of a table: its plain and packed forms, reading it back,
// damaged entries, the import of a legacy index file, and names that must
// not lead out of the table's folder.
#include <gtest/gtest.h>

#include <zlib.h>

#include "MassTestHelpers.h"
#include "storage/MassFile.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"

using namespace masstest;

namespace {

// Feeds hand-built index entries and legacy index files to a table and checks what LoadIndex makes
// of them, what SaveIndex puts back, and which names are refused. PlainIndex builds the bytes of
// an entry, Packed wraps them in a zlib stream behind an 8-byte header, and Store places the
// result in the fake store that the table reads from. A second table on the same store shows what
// a later load would find.
class MassIndexTest : public MassDiskTest {
protected:
  // An index with n references named "<k>.000" padded to nameLength.
  static Bytes PlainIndex(int n, size_t nameLength = 18) {
    Bytes b;
    b.I32(900).I32(100).I32(n);
    for (int k = 0; k < n; ++k) {
      std::string name = std::to_string(k) + ".000";
      // Zeros go in front, so k = 2 with length 18 gives 00000000000002.000. The length must not
      // be below the name's own size, because the unsigned difference would wrap to a huge count.
      name.insert(0, nameLength - name.size(), '0');
      b.Str(name).I32(100 + k).I32(101 + k);
    }
    return b;
  }
  static Bytes Packed(const Bytes& plain) {
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    std::vector<BYTE> out(length);
    EXPECT_EQ(compress2(out.data(), &length, plain.vec().data(), static_cast<uLong>(plain.size()), 6), Z_OK);
    // The leading 0 stands where a plain entry has its latest time and marks the entry as packed;
    // the plain size follows. compress2 has lowered length to the bytes it wrote, so the unused
    // rest of the buffer is cut off.
    return Bytes().I32(0).I32(static_cast<std::int32_t>(plain.size())).Raw(std::string(out.begin(), out.begin() + static_cast<long>(length)));
  }
  void Store(const Bytes& entry) { m_store.entries[FakeIndexStore::Key(CString("G.inf"))] = entry.Array(); }

  FakeIndexStore m_store;
};

TEST_F(MassIndexTest, AnIndexReadsIntoReferencesUnderTheTablesFolder) {
  Store(Bytes().I32(500).I32(100).I32(2).Str("a.000").I32(100).I32(199).Str("b.000").I32(200).I32(500));
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  ASSERT_EQ(table.GetFileRefs().size(), 2u);
  const CStoreFileRef& b = table.GetFileRefs()[1];
  EXPECT_EQ(b.fullPath, CString("C:\\Data\\G\\b.000"));
  EXPECT_EQ(b.folderTitle, CString("G"));
  EXPECT_EQ(b.baseDirectory, CString("C:\\Data"));
  EXPECT_EQ(b.earliest, 200);
  EXPECT_EQ(b.latest, 500);
  EXPECT_EQ(b.valid, 1);
  EXPECT_EQ(table.GetLatestTimeValue(), 500);
  EXPECT_EQ(table.GetEarliestTime(), 100);
  // The last file (missing on the disk) is the writer: it is made at its
  // first write.
  ASSERT_NE(table.GetWriter(), nullptr);
  EXPECT_EQ(table.GetWriter()->GetPath(), CString("C:\\Data\\G\\b.000"));
}

TEST_F(MassIndexTest, FromTwoThousandFortyEightBytesTheIndexIsStoredPacked) {
  struct Case {
    size_t nameLength;
    std::int32_t plainSize;
    bool packed;
  };
  // One reference: 12 + 4 + name + 8 bytes.
  for (const Case& c : {Case{2023, 2047, false}, Case{2024, 2048, true}, Case{18, 12 + 100 * 30, true}}) {
    // Length 18 selects the case with 100 references of 4 + 18 + 8 = 30 bytes each, 3012 bytes in
    // all; the other two lengths sit one byte below the limit and exactly on it.
    const int n = c.nameLength == 18 ? 100 : 1;
    const Bytes plain = PlainIndex(n, c.nameLength);
    ASSERT_EQ(static_cast<std::int32_t>(plain.size()), c.plainSize);
    Store(plain);
    CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    ASSERT_EQ(table.SaveIndex(), kMassOk);
    const CByteArray& entry = m_store.Get("G.inf");
    if (!c.packed) {
      // The latest time 900 must come back although the reference ends at 101, so a save keeps the
      // header times that were loaded and does not work them out from the references.
      EXPECT_EQ(entry.vec(), plain.vec());
      continue;
    }
    ASSERT_GE(entry.GetSize(), 8);
    EXPECT_EQ(std::vector<BYTE>(entry.vec().begin(), entry.vec().begin() + 8), Bytes().I32(0).I32(c.plainSize).vec());
    std::vector<BYTE> unpacked(static_cast<size_t>(c.plainSize));
    uLongf length = unpacked.size();
    ASSERT_EQ(uncompress(unpacked.data(), &length, entry.GetData() + 8, static_cast<uLong>(entry.GetSize() - 8)), Z_OK);
    EXPECT_EQ(unpacked, plain.vec());

    // ...and reads back as the same references.
    CMassTable again(CString("C:\\Data\\G.inf"), &m_store);
    ASSERT_EQ(again.LoadIndex(), kMassOk);
    ASSERT_EQ(again.GetFileRefs().size(), static_cast<size_t>(n));
    EXPECT_EQ(again.GetFileRefs().back().latest, table.GetFileRefs().back().latest);
    EXPECT_EQ(again.GetFileRefs().back().fullPath, table.GetFileRefs().back().fullPath);
  }
}

TEST_F(MassIndexTest, APackedEntryMadeElsewhereIsUnpacked) {
  Store(Packed(PlainIndex(3)));
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  ASSERT_EQ(table.GetFileRefs().size(), 3u);
  EXPECT_EQ(table.GetFileRefs()[2].fullPath, CString("C:\\Data\\G\\00000000000002.000"));
  EXPECT_EQ(table.GetFileRefs()[2].earliest, 102);
}

TEST_F(MassIndexTest, DamagedEntriesAnswer6AndLeaveTheTableEmpty) {
  const Bytes packed = Packed(PlainIndex(3));
  // The header gives the true plain size, 12 + 3 * 30 = 102, so that the failure comes from the
  // stream itself: a zlib stream has 8 in the low four bits of its first byte, and 0xAB has 11.
  Bytes corrupt = Bytes().I32(0).I32(static_cast<std::int32_t>(PlainIndex(3).size())).Fill(0xAB, 40);
  const struct {
    const char* what;
    Bytes entry;
  } cases[] = {
      {"packed size 0", Bytes().I32(0).I32(0).Raw(std::string(packed.vec().begin() + 8, packed.vec().end()))},
      {"packed size negative", Bytes().I32(0).I32(-5).Raw(std::string(packed.vec().begin() + 8, packed.vec().end()))},
      {"packed size beyond any index", Bytes().I32(0).I32(0x7FFFFFFF).Raw(std::string(packed.vec().begin() + 8, packed.vec().end()))},
      {"not zlib data", corrupt},
      {"count beyond the bytes", Bytes().I32(900).I32(100).I32(5).Str("a.000").I32(1).I32(2)},
      {"negative count", Bytes().I32(900).I32(100).I32(-1)},
      {"name length beyond the bytes", Bytes().I32(900).I32(100).I32(1).I32(1000).Raw("a.000").I32(1).I32(2)},
      {"cut in a reference", Bytes().I32(900).I32(100).I32(1).Str("a.000").I32(1)},
      {"cut in the header", Bytes().I32(900).I32(100)},
  };
  // The plain entries break one bound each: a count of 5 with one reference behind it, a count
  // below zero, a name length of 1000 with 13 bytes left, a reference without its last time, and a
  // header of 8 bytes instead of 12.
  for (const auto& c : cases) {
    Store(c.entry);
    CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
    EXPECT_EQ(table.LoadIndex(), kMassReadFailed) << c.what;
    EXPECT_TRUE(table.GetFileRefs().empty()) << c.what;
    // A load that fails must leave the stored entry as it was, byte for byte.
    EXPECT_EQ(m_store.Get("G.inf").vec(), c.entry.vec()) << c.what;
  }
}

TEST_F(MassIndexTest, ALegacyIndexIsTakenFromTheLongerFileAndStoredInTheContainer) {
  // The two files are 12 + 2 * 30 = 72 and 42 bytes long, so the reference count of the table
  // tells which one was taken.
  const Bytes longer = PlainIndex(2);
  const Bytes shorter = PlainIndex(1);
  WriteNative("Data/G.inf", longer.vec());
  WriteNative("Data/G/G.inf", shorter.vec());
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  EXPECT_EQ(table.GetFileRefs().size(), 2u);
  ASSERT_TRUE(m_store.Has("G.inf"));
  EXPECT_EQ(m_store.Get("G.inf").vec(), longer.vec());
  // The shorter copy now starts with the longer one's bytes.
  EXPECT_EQ(ReadNative("Data/G/G.inf"), longer.vec());

  // From then on the container entry is what counts.
  WriteNative("Data/G.inf", PlainIndex(5).vec());
  CMassTable again(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(again.LoadIndex(), kMassOk);
  EXPECT_EQ(again.GetFileRefs().size(), 2u);
}

TEST_F(MassIndexTest, ALegacyIndexInOnlyOneOfItsTwoPlacesIsImported) {
  WriteNative("Data/G/G.inf", PlainIndex(3).vec());
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  EXPECT_EQ(table.GetFileRefs().size(), 3u);
  EXPECT_TRUE(m_store.Has("G.inf"));
  // The import does not create the file that was absent; a legacy copy is rewritten just where one
  // already lies.
  EXPECT_FALSE(fs::exists(Native("Data/G.inf")));
}

TEST_F(MassIndexTest, NoIndexAnywhereGivesAnEmptyTable) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  EXPECT_EQ(table.LoadIndex(), kMassOk);
  EXPECT_TRUE(table.GetFileRefs().empty());
  EXPECT_EQ(table.GetWriter(), nullptr);
  // Loading alone stores nothing: a table without any index leaves the container without an entry.
  EXPECT_FALSE(m_store.Has("G.inf"));
}

TEST_F(MassIndexTest, StoredPathsAreTakenByTheirFileNameInsideTheTablesFolder) {
  // A stored path counts by what follows its last backslash, so the first gives a.000 and the
  // third gives etc, both placed in the table's own folder. Nothing usable is left of "..", the
  // empty name and the name with a control byte; those three are dropped and the load still
  // succeeds with the other two.
  Store(Bytes()
            .I32(900)
            .I32(100)
            .I32(5)
            .Str("D:\\Old\\Place\\G\\a.000").I32(1).I32(2)
            .Str("..").I32(3).I32(4)
            .Str("..\\..\\..\\etc").I32(5).I32(6)
            .Str("").I32(7).I32(8)
            .Str("b\x01.000").I32(9).I32(10));
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  ASSERT_EQ(table.GetFileRefs().size(), 2u);
  EXPECT_EQ(table.GetFileRefs()[0].fullPath, CString("C:\\Data\\G\\a.000"));
  EXPECT_EQ(table.GetFileRefs()[1].fullPath, CString("C:\\Data\\G\\etc"));
}

TEST_F(MassIndexTest, ATableWhoseNameLeavesTheMassStorageFolderTouchesNothing) {
  // This is a readable index at the very place the first path below resolves to, so a table that
  // followed the path would load a reference instead of failing.
  WriteNative("victim.inf", PlainIndex(1).vec());
  // The refused names hold a parent folder step, a colon, a control byte, and nothing at all
  // before the extension.
  for (const char* path : {"C:\\Data\\..\\victim.inf", "C:\\Data\\a:b.inf", "C:\\Data\\x\x02y.inf", "C:\\Data\\.inf"}) {
    CMassTable table{CString(path), &m_store};
    EXPECT_FALSE(table.UsesSafePaths()) << path;
    EXPECT_EQ(table.LoadIndex(), kMassReadFailed) << path;
    // Adding a record to a refused table answers kMassFull, not a write error, so callers cannot
    // tell the two conditions apart by this code.
    EXPECT_EQ(table.AddRecord(100, IntRecord(100, 0, 1).Array()), kMassFull) << path;
    EXPECT_EQ(table.DeleteOldestFraction(1.0f), kMassNothingDeleted) << path;
  }
  EXPECT_TRUE(fs::exists(Native("victim.inf")));
  EXPECT_EQ(FilesIn(""), std::vector<std::string>{"victim.inf"});
  // A name with a double-byte character whose trail byte is "\" is one name.
  CMassTable gbk(CString("C:\\Data\\\xCA\x5C.inf"), &m_store);
  EXPECT_TRUE(gbk.UsesSafePaths());
}

TEST_F(MassIndexTest, AnIndexThatCannotBeWrittenAnswers7) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  m_store.failWrites = true;
  EXPECT_EQ(table.SaveIndex(), kMassWriteFailed);
  // A table may be built without a store; saving it then gives the same answer as a store that
  // refuses the write.
  CMassTable noStore(CString("C:\\Data\\G.inf"), nullptr);
  EXPECT_EQ(noStore.SaveIndex(), kMassWriteFailed);
}

}  // namespace
