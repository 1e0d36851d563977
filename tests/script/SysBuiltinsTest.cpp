/*
 * Checks a set of numbered script built-ins by pushing arguments in call order, calling by number
 * and comparing the typed answer. The fixture joins real arrays and a real library table to a fake
 * system and a fake scheduler, so side effects can be read back from those objects, from the
 * recorded window messages and from the data store. State carries over between calls within a
 * test: an array must be sized before it is written, and written before it is read.
 */
#include <stdlib.h>

#include <filesystem>

#include "DataBuiltinsTestSupport.h"
#include "common/MainWindowMessages.h"
#include "os/Path.h"
#include "os/SystemServices.h"
#include "script/LibraryCall.h"
#include "script/ScriptArrays.h"
#include "script/SysBuiltins.h"
#include "support/ScopedTempDir.h"

namespace {

class FakeSystem : public ISystemServices {
public:
  void SendKeyEvent(BYTE, bool, bool) override {}
  bool StartProgram(const CString&, int) override { return false; }
  bool FindWindowProcess(const CString&, DWORD&) override { return false; }
  int CloseProcessGently(DWORD, DWORD) override { return 0; }
  bool GetMemoryStatus(MemoryStatus& out) override {
    // This is 314572805 bytes, which 210 is expected to report as 300. The 5 extra bytes are about
    // 0.000005 of a MiB, too little to show in a float near 300.
    out.availPhys = 300ull * 1024 * 1024 + 5;
    return true;
  }
};

class FakeScheduler : public ISysBuiltinScheduler {
public:
  void LookUpStrategy(int n) override { looked.push_back(n); }
  std::vector<int> looked;
};

class SysBuiltinsTest : public BuiltinCallTest {
public:
  SysBuiltinsTest() : builtins(arrays, libraries, system, mainWindow, scheduler) {
    builtins.Register(table);
    SetProgramDirectoryForTests(ToSystemPath(VEXO_TEST_LIBRARY_DIR));
  }
  // The directory is set through a free function and outlives the fixture, so it is replaced here
  // before another test runs.
  ~SysBuiltinsTest() override { SetProgramDirectoryForTests(CString()); }
  CScriptArrays arrays;
  CDllFuncTable libraries;
  FakeSystem system;
  FakeScheduler scheduler;
  // Declared last, so the members passed to its constructor already exist and are destroyed after
  // it.
  CSysBuiltins builtins;
};

TEST_F(SysBuiltinsTest, ArrayBuiltinsAnswerTheirCodes) {
  EXPECT_EQ(1, Int(2).Int(512000).CallInt(218));
  EXPECT_EQ(0, Int(2).Int(511999).CallInt(218));
  // Resizing to 5 leaves elements 0 to 4. The calls below therefore succeed at index 4 and fail at
  // 5, while array 256 is refused whatever the index.
  EXPECT_EQ(0, Int(2).Int(5).CallInt(218));
  EXPECT_EQ(0, Int(2).Int(4).Float(6.25f).CallInt(220));
  EXPECT_EQ(1, Int(2).Int(5).Float(1.0f).CallInt(220));
  EXPECT_EQ(1, Int(256).Int(0).Float(1.0f).CallInt(220));
  EXPECT_FLOAT_EQ(6.25f, Int(2).Int(4).CallFloat(219));
  EXPECT_FLOAT_EQ(0.0f, Int(2).Int(5).CallFloat(219));
  EXPECT_FLOAT_EQ(0.0f, Int(256).Int(0).CallFloat(219));
}

TEST_F(SysBuiltinsTest, ArraySaveAndLoadRoundTripAndAlwaysAnswerZero) {
  const ScopedTempDir temp("vexo_sysblt_");
  const std::string dir = temp.String();
  const std::string file = std::string(static_cast<const char*>(ToSystemPath(dir + "/a.arr")));
  arrays.SetArraySize(1, 2);
  arrays.SetArrayFloat(1, 1, 3.0f);
  EXPECT_EQ(0, Int(1).Text(file).CallInt(223));
  EXPECT_EQ(0, Int(9).Text(file).CallInt(224));
  EXPECT_EQ(2, arrays.GetArraySize(9));
  EXPECT_FLOAT_EQ(3.0f, arrays.GetArrayFloat(9, 1));
  // The folder does not exist, yet 0 is expected, so a script cannot learn from this answer
  // whether the save worked.
  EXPECT_EQ(0, Int(1).Text(dir + "/no/such/dir/b.arr").CallInt(223));
}

TEST_F(SysBuiltinsTest, AddnumWritesBackOnlyChangedValues) {
  const std::int32_t d1 = data.AddFloat(1.0f);
  const std::int32_t d2 = data.AddInt(10);
  const std::int32_t d3 = data.AddFloat(2.0f);
  const std::int32_t d4 = data.AddString("x");
  EXPECT_EQ(42, Int(d1).Int(d2).Int(d3).Int(d4).CallInt(222));
  EXPECT_FLOAT_EQ(3.5f, data.At(d3).f) << "element 1 of the block is the third object";
  // Four objects go in but only d3 changes, from 2.0 to 3.5, so a single write is expected.
  EXPECT_EQ(1, data.writes);
}

TEST_F(SysBuiltinsTest, AddnumWithoutTheLibraryWritesNothing) {
  SetProgramDirectoryForTests("\\nonexistent-program-dir");
  const std::int32_t d = data.AddFloat(1.0f);
  EXPECT_EQ(CDllFuncTable::kUnresolved, Int(d).Int(d).Int(d).Int(d).CallInt(222));
  EXPECT_EQ(0, data.writes);
}

TEST_F(SysBuiltinsTest, SystemFiguresAndRequests) {
  EXPECT_FLOAT_EQ(300.0f, CallFloat(210));
  EXPECT_GE(CallFloat(211), 0.0f);
  EXPECT_EQ(0, CallInt(225));
  EXPECT_EQ(0, CallInt(183));
  EXPECT_FLOAT_EQ(0.0f, CallFloat(184));
  // The whole list is compared in order, so an extra message from one of the five calls above
  // would fail too.
  const std::vector<RecordedMessage> expected = {{WM_COMMAND, 0xE106, 0, false},
                                                 {WMU_RUN_STARTED, 0, 0, false},
                                                 {WMU_EMPTY_REQUEST, 0, 0, true}};
  EXPECT_EQ(expected, mainWindow.messages);
}

TEST_F(SysBuiltinsTest, ReservedNumbersPopTheirArguments) {
  EXPECT_EQ(0, Text("a").Int(1).Int(2).CallInt(180));
  EXPECT_EQ(0, Text("a").CallInt(182));
  for (int n : {185, 186, 187, 191, 192, 193}) EXPECT_EQ(0, Int(1).Int(2).CallInt(n)) << n;
  for (int n : {188, 189, 190, 194, 195, 196}) EXPECT_EQ(0, Int(1).CallInt(n)) << n;
  EXPECT_EQ(0, Int(12).CallInt(214));
  EXPECT_EQ(std::vector<int>{12}, scheduler.looked);
  EXPECT_EQ(0, CallInt(221)) << "221 pushes the integer 0";
  frame.stack.PushInt(5);
  // Called through the engine rather than CallInt, so that the returned code itself can be
  // compared.
  EXPECT_EQ(BUILTIN_DROP_TWO_PUSH_ONE, engine.CallBuiltin(SCRIPT_BUILTIN_BASE + 217u, frame));
  EXPECT_EQ(1, frame.stack.GetDepth());
}

}  // namespace
