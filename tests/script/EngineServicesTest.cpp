// The data centre's small services behind single built-ins: window
// requests, program start, the 0x8042 notice, file size and line reading,
// and the group history query.
#include <gtest/gtest.h>

#include <memory>

#include "FakeSystemServices.h"
#include "FileBuiltinTestSupport.h"
#include "common/MainWindowMessages.h"
#include "os/File.h"
#include "os/MessageTestSupport.h"
#include "os/OleDateTime.h"
#include "rtdb/CenterData.h"
#include "script/EngineServices.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabaseStorage.h"
#include "support/DataCentreBuilder.h"

namespace {

// Points the main window target at a test window for one scope and puts the former target back at
// the end, so a test leaves no pointer to its own window behind.
class MainWindowScope {
public:
  // The initialiser saves the old target before the body replaces it. Reading it after the set
  // would save `hwnd` itself and restore nothing.
  explicit MainWindowScope(HWND hwnd) : m_previous(GetMainWindowTarget()) { SetMainWindowTarget(hwnd); }
  ~MainWindowScope() { SetMainWindowTarget(m_previous); }

private:
  HWND m_previous;
};

TEST(EngineServicesTest, WindowRequestsPostOrSendToTheMainWindow) {
  testsupport::RecordingTarget main;
  // The scope is declared after the recording window, so it is destroyed first and the old target
  // is back before that window goes.
  MainWindowScope scope(main.Create());
  for (std::int32_t request = 1; request <= 5; ++request) EXPECT_EQ(0, CEngineServices::WindowRequest(7, request));
  // The sent requests were handled at once; the posted ones come with the
  // queue.
  EXPECT_EQ((std::vector<UINT>{WMU_HIDE_WINDOW, WMU_PRINT_WINDOW, WMU_REFRESH_WINDOW}), main.Messages());
  // Open and close appear only once the queue is pumped, so the list shows the order of handling,
  // which need not be the order of the requests.
  PumpMessages(100);
  EXPECT_EQ((std::vector<UINT>{WMU_HIDE_WINDOW, WMU_PRINT_WINDOW, WMU_REFRESH_WINDOW, WMU_OPEN_WINDOW,
                               WMU_CLOSE_WINDOW}),
            main.Messages());
  for (const auto& m : main.seen) {
    EXPECT_EQ(7u, m.wParam);
    EXPECT_EQ(0, m.lParam);
  }
  main.seen.clear();
  // 0 and 6 lie just outside the accepted requests 1 to 5. The third call has a valid request but
  // a negative first argument. Each returns 1.
  EXPECT_EQ(1, CEngineServices::WindowRequest(7, 0));
  EXPECT_EQ(1, CEngineServices::WindowRequest(7, 6));
  EXPECT_EQ(1, CEngineServices::WindowRequest(-1, 1));
  // Without this pump, a wrongly posted message would still sit in the queue and the check for an
  // empty list would pass.
  PumpMessages(100);
  EXPECT_TRUE(main.seen.empty());
}

TEST(EngineServicesTest, TheNoticeTextBelongsToTheMainWindow) {
  testsupport::RecordingTarget main;
  MainWindowScope scope(main.Create());
  CEngineServices::PostSetActiveX(CString("first"), -3, CString("second"));
  PumpMessages(100);
  ASSERT_EQ(1u, main.seen.size());
  EXPECT_EQ(WMU_SET_ACTIVEX, main.seen[0].message);
  EXPECT_EQ(-3, main.seen[0].lParam);
  // wParam carries a pointer to a heap string that the receiver must delete. The test stands in
  // for the main window here, so the unique_ptr takes over that duty.
  std::unique_ptr<CString> text(reinterpret_cast<CString*>(main.seen[0].wParam));
  // Byte 1 separates the two texts. The hex escape ends at the 's' because that is no hex digit; a
  // second text starting with a to f would be swallowed into the escape.
  EXPECT_EQ(CString("first\x01second"), *text);
}

TEST(EngineServicesTest, ExecProgramChecksTheShowModeFirst) {
  RecordingSystemServices services;
  // Show modes 7 and -1 are refused before the services are asked, hence the empty list of started
  // programs.
  EXPECT_EQ(1.0f, CEngineServices::ExecProgram(CString("p.exe"), 7, services));
  EXPECT_EQ(1.0f, CEngineServices::ExecProgram(CString("p.exe"), -1, services));
  EXPECT_TRUE(services.started.empty());
  EXPECT_EQ(0.0f, CEngineServices::ExecProgram(CString("p.exe"), 3, services));
  services.startResult = false;
  // A failed start gives the same 1 as a bad show mode, so the result alone does not tell them
  // apart.
  EXPECT_EQ(1.0f, CEngineServices::ExecProgram(CString("p.exe"), 3, services));
  EXPECT_EQ(0.0f, CEngineServices::ExecProgramReserved(CString("p.exe")));
  // The call without a services argument uses the installed ones. The scope has to be in place
  // before it, and startResult is set back to true after the failure above.
  CSystemServicesScope installed(&services);
  services.startResult = true;
  EXPECT_EQ(0.0f, CEngineServices::ExecProgram(CString("q.exe"), 0));
  EXPECT_EQ("q.exe", services.started.back().commandLine);
}

using FileServicesTest = FileBuiltinTest;

TEST_F(FileServicesTest, TheSizeOfAFileFoundByTheSearch) {
  Write("d/f.bin", "12345");
  std::uint32_t size = 99;
  // The file was written in lower case, so the search must ignore case to find it.
  EXPECT_TRUE(CEngineServices::GetFileSizeByPath(CString("C:\\d\\F.BIN"), size));
  EXPECT_EQ(5u, size);
  size = 99;
  // A directory and a missing file both give false and leave the 99 in `size` as it was.
  EXPECT_FALSE(CEngineServices::GetFileSizeByPath(CString("C:\\d"), size));
  EXPECT_FALSE(CEngineServices::GetFileSizeByPath(CString("C:\\d\\none"), size));
  EXPECT_EQ(99u, size);
}

TEST_F(FileServicesTest, ReadFileLineConsumesTheLineEndsAndGivesBackTheNextByte) {
  Write("l.txt", "ab\r\n\r\nc");
  CFile file;
  ASSERT_TRUE(file.Open(CString("C:\\l.txt"), CFile::modeRead));
  std::int32_t count = 0;
  CString text;
  EXPECT_TRUE(CEngineServices::ReadFileLine(file, count, text));
  EXPECT_EQ(CString("ab"), text);
  // 2 text bytes and 4 line end bytes make 6. The blank line is consumed with the end of the first
  // and never returned as a line; the 'c' that stopped the reading is given back, so the position
  // is 6 too.
  EXPECT_EQ(6, count);
  EXPECT_EQ(6u, file.GetPosition());
  count = 10;  // the count grows from what it was
  // False means the file ended, not that nothing was read: the text still holds the last line. The
  // count goes from 10 to 11 for the one byte.
  EXPECT_FALSE(CEngineServices::ReadFileLine(file, count, text));
  EXPECT_EQ(CString("c"), text);
  EXPECT_EQ(11, count);

  Write("m.txt", "ab");
  CFile short_;
  ASSERT_TRUE(short_.Open(CString("C:\\m.txt"), CFile::modeRead));
  count = 0;
  EXPECT_FALSE(CEngineServices::ReadFileLine(short_, count, text));
  EXPECT_EQ(CString("ab"), text);
  EXPECT_EQ(2, count);
}

// The storage's time-range query, recorded.
class RecordingStorage : public IRunDatabaseStorage {
public:
  int CreateDataStore(const CString&, const CTableDefArray&, std::int32_t, int) override { return 0; }
  int CreateAlarmTable(const CString&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, int) override {
    return 0;
  }
  void CommitAll() override {}
  int WriteRecord(const CString&, std::int32_t&, const CByteArray&, int) override { return 0; }
  int QueryByTime(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                  const COleDateTime& end, CQueryResult& result, QuerySettings&, int diskIndex) override {
    ++queries;
    table = tableName;
    fieldCount = fields.GetSize();
    firstField = fields.GetSize() ? fields[0] : CString();
    from = start;
    to = end;
    disk = diskIndex;
    // Adds one value to the second column only if the caller has already sized the result, which
    // lets a test see that the columns exist before the query runs.
    if (result.GetSize() > 1) result[1].AddTail(COleVariant(static_cast<std::int32_t>(17)));
    return 0;
  }
  int ClearDataTable(const CString&, int) override { return 0; }
  int ReadEntry(const CString&, CByteArray&, int) override { return 2; }

  int queries = 0;
  CString table;
  int fieldCount = 0;
  CString firstField;
  COleDateTime from;
  COleDateTime to;
  int disk = 0;
};

TEST(EngineServicesTest, GroupHistoryHasATimeColumnAndOneColumnPerMember) {
  CCenterData centre;
  DataCentreBuilder build;
  const std::int32_t level = build.AddFloat(CString("Level"), 1.0f);
  const std::int32_t count = build.AddInteger(CString("Count"), 1);
  build.AddGroup(CString("Tank"), {level, count});
  build.Build(centre);
  RecordingStorage storage;
  const COleDateTime start(2020, 1, 1, 0, 0, 0);
  const COleDateTime end(2020, 1, 2, 0, 0, 0);
  // The three outputs start with old contents of other sizes, so the checks below show that they
  // are replaced, not appended to.
  CStringArray names;
  names.Add(CString("stale"));
  std::vector<std::int32_t> types{99};
  CQueryResult values(5);
  // The name is matched without regard to case or outer spaces, while the storage is asked for the
  // group's own spelling, "Tank".
  EXPECT_EQ(1, CEngineServices::QueryGroupHistory(centre, storage, CString(" tank "), start, end, names, types,
                                                  values));
  ASSERT_EQ(3, names.GetSize());
  EXPECT_EQ(CString("VEXO_Time"), names[0]);
  EXPECT_EQ(CString("Level"), names[1]);
  EXPECT_EQ(CString("Count"), names[2]);
  // The types run parallel to the names: 10 for the time column, 2 for the float Level, 1 for the
  // integer Count.
  EXPECT_EQ((std::vector<std::int32_t>{10, 2, 1}), types);
  ASSERT_EQ(3, values.GetSize());
  EXPECT_EQ(1, values[1].GetCount());
  EXPECT_EQ(1, storage.queries);
  EXPECT_EQ(CString("Tank"), storage.table);
  EXPECT_EQ(3, storage.fieldCount);
  EXPECT_EQ(CString("VEXO_Time"), storage.firstField);
  EXPECT_EQ(start, storage.from);
  EXPECT_EQ(end, storage.to);
}

TEST(EngineServicesTest, GroupHistoryOfANonGroupTouchesNothing) {
  CCenterData centre;
  DataCentreBuilder build;
  build.AddInteger(CString("Count"), 1);
  build.Build(centre);
  RecordingStorage storage;
  CStringArray names;
  names.Add(CString("kept"));
  std::vector<std::int32_t> types{5};
  CQueryResult values(2);
  const COleDateTime t(2020, 1, 1, 0, 0, 0);
  // Count exists but is no group, and None does not exist. Both return 0 before an output is
  // cleared or the storage is queried.
  EXPECT_EQ(0, CEngineServices::QueryGroupHistory(centre, storage, CString("Count"), t, t, names, types, values));
  EXPECT_EQ(0, CEngineServices::QueryGroupHistory(centre, storage, CString("None"), t, t, names, types, values));
  EXPECT_EQ(1, names.GetSize());
  EXPECT_EQ(CString("kept"), names[0]);
  EXPECT_EQ(std::vector<std::int32_t>{5}, types);
  EXPECT_EQ(2, values.GetSize());
  EXPECT_EQ(0, storage.queries);
}

}  // namespace
