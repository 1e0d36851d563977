// Group save records and the save operations: the record of the example
// group byte for byte, the size limit, members that cannot be saved, the
// answers of SaveDataById and SaveDataAtTime with a real run database, the
// private heap's bound, and the history deletion request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/MainWindowMessages.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "rtdb/SaveRecordHeap.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseStorage.h"
#include "support/DataCentreBuilder.h"
#include "support/RecordingRunStorage.h"

using namespace rtdb;
using centre_test::Bytes;
using centre_test::DataCentreEntry;
using centre_test::ObjectRecordSpec;

namespace {

// Builds the save record of a group and returns a copy of its bytes, giving the heap block back so
// that callers can count leftover blocks. The id must name an existing object, since the pointer
// is dereferenced unchecked. The answer goes to result before the early return, so a refusal gives
// empty bytes and a result of 0, with nothing to free.
Bytes RecordBytes(CCenterData& centre, std::int32_t group, int* result = nullptr) {
  CSingleLock lock(&centre.GetDataLock(), TRUE);
  BYTE* record = nullptr;
  std::int32_t size = 0;
  const int built = centre.BuildGroupRecord(*centre.GetDataObj(group), record, size);
  if (result != nullptr) *result = built;
  if (built == 0) return {};
  Bytes bytes(record, record + size);
  centre.GetSaveRecordHeap().Free(record);
  return bytes;
}

// Traces the layout with three members: the count takes 4 bytes, then come all type words and
// after them all offset words, 4 + 3 * 8 = 28 = 0x1C, where the first value starts. The integer
// and the float move the next offsets to 0x20 and 0x24, and "ab" with its zero byte ends the
// record at 36 + 3 = 39.
TEST(GroupSaveRecordTest, ExampleIsByteExact) {
  CCenterData centre;
  DataCentreBuilder b;
  const std::int32_t i = b.AddInteger("I", 7);
  const std::int32_t f = b.AddFloat("F", 1.5f);
  const std::int32_t s = b.AddString("S", "ab");
  const std::int32_t g = b.AddGroup("G", {i, f, s});
  b.Build(centre);

  // Held to the end of the test, because the record is built, read and freed under the data lock.
  CSingleLock lock(&centre.GetDataLock(), TRUE);
  BYTE* record = nullptr;
  std::int32_t size = 0;
  ASSERT_EQ(1, centre.BuildGroupRecord(*centre.GetDataObj(g), record, size));
  const Bytes expected = {0x03, 0x00, 0x00, 0x00,                                      // count
                          0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // types
                          0x1C, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00,  // offsets
                          0x07, 0x00, 0x00, 0x00,                                      // 7
                          0x00, 0x00, 0xC0, 0x3F,                                      // 1.5f
                          'a',  'b',  0x00};
  ASSERT_EQ(39, size);
  EXPECT_EQ(expected, Bytes(record, record + size));
  CSaveRecordHeap& heap = centre.GetSaveRecordHeap();
  EXPECT_EQ(1u, heap.GetBlockCount());
  heap.Free(record);
  EXPECT_EQ(0u, heap.GetBlockCount());
  EXPECT_EQ(0u, heap.GetBytesInUse());
}

TEST(GroupSaveRecordTest, SizeLimitAndMembersThatCannotBeSaved) {
  CCenterData centre;
  DataCentreBuilder b;
  // One text member: 12 bytes of head, the text and its zero byte.
  const std::int32_t fits = b.AddString("Fits", CString(std::string(8191 - 12 - 1, 'x')));
  // 12 + 8179 + 1 = 8192, one byte past the limit, while the text above ends at exactly 8191.
  const std::int32_t over = b.AddString("Over", CString(std::string(8191 - 12, 'x')));
  // Alone it would fit with 12 + 4101 = 4113 bytes. Listed twice in GTwo it counts twice: 4 + 2 *
  // 8 + 2 * 4101 = 8222.
  const std::int32_t half = b.AddEvent("Half", CString(std::string(4100, 'y')));
  const std::int32_t inner = b.AddGroup("Inner", {});
  const std::int32_t gFits = b.AddGroup("GFits", {fits});
  const std::int32_t gOver = b.AddGroup("GOver", {over});
  const std::int32_t gTwo = b.AddGroup("GTwo", {half, half});
  // The valid member comes first and would fit by itself, so the refusal can only come from the id
  // 999.
  const std::int32_t gBad = b.AddGroup("GBad", {fits, 999});
  const std::int32_t gNested = b.AddGroup("GNested", {inner});
  const std::int32_t gEmpty = b.AddGroup("GEmpty", {});
  b.Build(centre);

  // Neither answer of the build, so a result that was not written would show.
  int result = -1;
  EXPECT_EQ(8191u, RecordBytes(centre, gFits, &result).size());
  EXPECT_EQ(1, result);
  const struct {
    std::int32_t group;
    const char* why;
  } refused[] = {{gOver, "one byte too long"}, {gTwo, "two texts beyond the limit"}, {gBad, "a member id not valid"},
                 {gNested, "a member that is a group"}};
  for (const auto& c : refused) {
    RecordBytes(centre, c.group, &result);
    EXPECT_EQ(0, result) << c.why;
  }
  // A group without members is still built: its record is the zero count alone. A refusal would
  // give no bytes at all and fail the comparison.
  EXPECT_EQ(Bytes({0, 0, 0, 0}), RecordBytes(centre, gEmpty, &result));
  // The helper frees what was built, so a block left here would come from a refused build.
  EXPECT_EQ(0u, centre.GetSaveRecordHeap().GetBlockCount());
}

using RecordingStorage = CRecordingRunStorage;

// Members are destroyed in reverse order, so the data centre goes before the run database, the
// storages and the window recorder it works with. Keep it declared last.
class SaveRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    runDatabase.SetStorage(&storage);
    centre.SetStorage(&container.Storage());
    centre.AttachRunDatabase(&runDatabase);
    // 0 the saved group, 1 and 2 its members, 3 an integer of the group's
    // name (it shares the group's table column), 4 a group without saving.
    ObjectRecordSpec group;
    group.dataId = 0;
    group.type = kTypeGroup;
    group.name = "Line1";
    group.saveMode = 1;
    group.savePeriod = 60;
    group.members = {1, 2};
    ObjectRecordSpec level;
    level.dataId = 1;
    level.type = kTypeFloat;
    level.name = "Level";
    level.initialText = "2.25";
    ObjectRecordSpec label;
    label.dataId = 2;
    label.type = kTypeString;
    label.name = "Label";
    label.initialText = "";
    ObjectRecordSpec twin;
    twin.dataId = 3;
    twin.type = kTypeInteger;
    // Differs from the group's name only in case, which is enough to share the column.
    twin.name = "line1";
    ObjectRecordSpec unsaved;
    unsaved.dataId = 4;
    unsaved.type = kTypeGroup;
    unsaved.name = "Line2";
    unsaved.members = {1};
    container.Put("VEXO_DATACENTRE", DataCentreEntry(4, {group, level, label, twin, unsaved}, 1));
    ASSERT_EQ(1, centre.Load());
    // Drops whatever the load posted, so the tests see only their own requests.
    mainWindow.Take();
  }
  void TearDown() override { centre.AttachRunDatabase(nullptr); }

  // Lets the run database process every posted save request, as the main
  // window does.
  int ProcessRequests() {
    int n = 0;
    // Take empties the whole queue, so waiting messages of other numbers are lost here. The count
    // is of requests handed over, whatever came of them.
    for (const PostedMessage& m : mainWindow.Take(WMU_SAVE_REQUEST)) {
      runDatabase.ProcessSaveRequest(static_cast<int>(m.wParam));
      ++n;
    }
    return n;
  }

  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  RecordingStorage storage;
  CRunDatabase runDatabase;
  CCenterData centre;
};

// Follows a save from end to end: the record waits in the centre's heap while its request is
// queued, and its block is released once the run database has processed the request.
TEST_F(SaveRecordTest, GroupSaveReachesItsTable) {
  ASSERT_EQ(1, runDatabase.IsIndexValid(0));
  ASSERT_EQ(1u, centre.SaveDataAtTime(1700000000, 250, 0));
  EXPECT_EQ(1u, centre.GetSaveRecordHeap().GetBlockCount());
  ASSERT_EQ(1, ProcessRequests());
  ASSERT_EQ(1u, storage.records.size());
  EXPECT_EQ("Line1", storage.tables[0]);
  // The save record: time, milliseconds, the float, the empty text as " ".
  centre_test::EntryBytes expected;
  expected.I32(1700000000).I32(250).F32(2.25f).Str(" ");
  EXPECT_EQ(expected.vec(), storage.records[0]);
  EXPECT_EQ(0u, centre.GetSaveRecordHeap().GetBlockCount());

  ASSERT_EQ(kResultOk, centre.SetStringValue(2, CString("batch 7")));
  ASSERT_EQ(1u, centre.SaveDataById(0));
  ASSERT_EQ(1, ProcessRequests());
  ASSERT_EQ(2u, storage.records.size());
  // Bytes 8 to 11 hold the float, compared as a bit pattern. This save was given no time, so the
  // first eight bytes are left out.
  EXPECT_EQ(centre_test::I32At(storage.records[1], 8), centre_test::I32At(expected.vec(), 8));
  // The text's length word: "batch 7" has seven characters, and no zero byte is counted.
  EXPECT_EQ(7, centre_test::I32At(storage.records[1], 12));
}

TEST_F(SaveRecordTest, AnswersOfTheSaveOperations) {
  EXPECT_EQ(kResultBadId, centre.SaveDataById(5));
  EXPECT_EQ(kResultBadId, centre.SaveDataById(-1));
  // An integer with a table column: answered 1, nothing stored.
  EXPECT_EQ(1u, centre.SaveDataById(3));
  // Objects without a table column: 0.
  EXPECT_EQ(0u, centre.SaveDataById(4));
  EXPECT_EQ(0u, centre.SaveDataById(1));
  // Even the save answered with 1 queued nothing.
  EXPECT_EQ(0, ProcessRequests());
  EXPECT_EQ(0u, centre.GetSaveRecordHeap().GetBlockCount());

  // A centre with no run database attached answers 0 for an existing group.
  CCenterData alone;
  DataCentreBuilder b;
  b.AddGroup("G", {});
  b.Build(alone);
  EXPECT_EQ(0u, alone.SaveDataById(0));
}

TEST_F(SaveRecordTest, RefusedRequestGivesItsRecordBack) {
  // No main window to take the request: the run database refuses it.
  SetMainWindowTarget(nullptr);
  // The answer is still 1, so it does not prove that a record was queued; the refusal shows in the
  // run database's count, and the block is freed at once.
  EXPECT_EQ(1u, centre.SaveDataById(0));
  EXPECT_EQ(0u, centre.GetSaveRecordHeap().GetBlockCount());
  EXPECT_EQ(1, runDatabase.GetRefusedRequestCount());
  SetMainWindowTarget(mainWindow.GetSafeHwnd());
}

TEST_F(SaveRecordTest, HeapStaysWithinItsBound) {
  // Records of about 4 KiB queued faster than they are written: when the
  // heap is full the pending records make room for the new one.
  ASSERT_EQ(kResultOk, centre.SetStringValue(2, CString(std::string(4000, 'z'))));
  // Each record takes 4 + 2 * 8 + 4 + 4001 = 4025 bytes, and no request is processed during the
  // loop. The bound is checked after every save, not only at the end.
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(1u, centre.SaveDataById(0)) << i;
    ASSERT_LE(centre.GetSaveRecordHeap().GetBytesInUse(), CSaveRecordHeap::kMaximumSize);
  }
  EXPECT_GT(centre.GetSaveRecordHeap().GetBlockCount(), 0u);
  // Fewer blocks than saves shows that earlier records gave theirs up before their requests were
  // processed.
  EXPECT_LT(centre.GetSaveRecordHeap().GetBlockCount(), 400u);
  ProcessRequests();
  EXPECT_EQ(0u, centre.GetSaveRecordHeap().GetBlockCount());
}

TEST_F(SaveRecordTest, HistoryDeletionRequest) {
  EXPECT_EQ(0.0f, centre.RequestHistoryDelete(0, 24.0f));
  const std::vector<PostedMessage> posted = mainWindow.Take(WMU_READ_REQUEST);
  ASSERT_EQ(1u, posted.size());
  // The message carries the request as a pointer in wParam, and whoever takes the message must
  // delete it.
  std::unique_ptr<CReadRequest> request(reinterpret_cast<CReadRequest*>(posted[0].wParam));
  EXPECT_EQ(0, request->m_nDataId);
  EXPECT_EQ(24.0f, request->m_fValue);
  // An accepted request answers 0. A group without a table column and a negative value are both
  // answered with 1.
  EXPECT_EQ(1.0f, centre.RequestHistoryDelete(4, 0.0f));
  EXPECT_EQ(1.0f, centre.RequestHistoryDelete(0, -1.0f));
}

}  // namespace
