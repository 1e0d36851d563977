// A script device under a serial port device on a pseudo-terminal pair,
// on a started collection thread: "CollectData" polls a scripted field
// device and writes the decoded value into a data object; a set output
// makes "SingleChanWrite" send its frame; a missing reply gives the
// built-in's code and collecting goes on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/DevTestStreams.h"
#include "devscript/DevScript.h"
#include "os/Clock.h"
#include "os/Path.h"
#include "ports/DevHalComm.h"
#include "ports/PortDevices.h"
#include "ports/PtyPeer.h"
#include "rtdb/CenterData.h"
#include "script/ThreadCollect.h"
#include "support/CollectionThreadTest.h"
#include "support/DataCentreBuilder.h"
#include "support/DevScriptCode.h"
#include "support/ScriptDeviceWriter.h"
#include "support/ThreadSignalHost.h"

using porttest::PtyPeer;

namespace {

enum Global { kResult, kNumber, kPolls };

std::vector<BYTE> Code(const DsCode& c) { return c.Bytes().vec(); }

DsCode& PushText(DsCode& c, const std::string& s) { return c.Text(s).I("MODEF"); }

// r := !SendTextReceiveUntil("R\r", reply, "\r", 2000); when r > 0 the
// reply's number goes to channel 0.
DsCode CollectProcedure() {
  DsCode c = DsCode::Procedure({{DSV_STRING}});
  PushText(c, "R\r");
  c.LDCINT(0).LDCINT(1);  // the local reply, by reference
  PushText(c, "\r");
  c.LDCINT(2000).CALLB(328).I("STGLBI", kResult);
  c.I("MODEF").I("LDGLBI", kResult).LDCF(0.0f).I("GT");
  const std::uint32_t skip = c.JumpForward("JZ");
  c.I("MODES").APPSTR("").I("APPLOC", 0).I("MODEF").CALLB(82).I("STGLBI", kNumber);
  c.LDCINT(0).I("MODEF").I("LDGLBI", kNumber).CALLB(226);
  c.Patch(skip);
  c.I("MODEI").I("LDGLBI", kPolls).LDCI(1).I("ADD").I("STGLBI", kPolls).I("MODEF");
  return c.END();
}

// 'W' by the direct line, then the set point as three digits and "\r"
// through the parent's transaction.
DsCode WriteProcedure() {
  DsCode c = DsCode::Procedure();
  c.I("MODEB").LDCI('W').I("MODEF").CALLB(329);
  c.LDCINT(1).CALLB(231);
  PushText(c, "000");
  c.CALLB(64).CALLB(228);
  PushText(c, "\r");
  c.CALLB(228);
  return c.END();
}

class DevScriptEndToEnd : public CollectionThreadTest {
protected:
  void SetUp() override {
    SetProgramDirectoryForTests(CString(VEXO_FAKE_PORTIO_DIR));
    ASSERT_NO_FATAL_FAILURE(CollectionThreadTest::SetUp());
    EXPECT_TRUE(RegisterScriptDevices(factory));
  }
  void TearDown() override {
    CollectionThreadTest::TearDown();
    SetProgramDirectoryForTests(CString());
  }

  CTestBytes ScriptChild() const {
    TestScriptDevice d;
    d.base.name = "Meter";
    d.base.channelNames = {"level", "setpoint"};
    d.base.channelDataIds = {level, setpoint};
    d.base.channelKinds = {2, -2};
    d.base.setting2 = 2;
    d.classes = {0, 0};
    d.channelNames = {"level", "setpoint"};
    d.multiples = {1, 1};
    d.globals = {{"result", 1, 0}, {"number", 1, 0}, {"polls", 1, 0}};
    d.events = {{"CollectData", Code(CollectProcedure())}, {"SingleChanWrite", Code(WriteProcedure())}};
    return d.Bytes();
  }
  void Start() {
    TestDeviceBase base;
    base.name = "Line";
    base.children = {{40, ScriptChild()}};
    CTestBytes bytes = base.Bytes();
    bytes.I32(0).I32(0);  // no child names or phone numbers
    for (std::int32_t v : {512, 0, 5, 0, 6, 1, 0, 0, 1, 0, 0, 0, 0, 3, 60, 0}) bytes.I32(v);  // 9600 baud
    bytes.Str("").I32(-1);
    ASSERT_NO_FATAL_FAILURE(LoadRoot(bytes, 28));
    script = dynamic_cast<CDevScript*>(root->GetChild(0));
    ASSERT_NE(nullptr, script);
    ASSERT_NO_FATAL_FAILURE(StartThread());
    // The run's initialisation is done on the thread before it takes
    // requests: once a request is handled, it is done and seen here.
    ASSERT_TRUE(DrainRequests(*thread));
    ASSERT_FALSE(script->IsInitPending());
  }
  // One poll, waited for to its end; the script counts its polls.
  void Collect() {
    const std::int32_t polls = Polls();
    ASSERT_TRUE(CollectNowAndWait());
    ASSERT_EQ(polls + 1, Polls());
  }
  std::int32_t Polls() { return script->Globals().Cell(kPolls)->m_nValue; }
  std::int32_t Result() { return script->Globals().Cell(kResult)->m_nValue; }

  CDevScript* script = nullptr;
};

TEST_F(DevScriptEndToEnd, PollsTheFieldDeviceWritesTheValueAndSendsASetOutput) {
  PtyPeer peer("COM5");
  ASSERT_TRUE(peer.IsOk());
  peer.Start();
  Start();
  ASSERT_TRUE(script->IsPrepared());

  peer.Script({{"R\r", "125\r", 0, nullptr}});
  Level();
  Collect();
  EXPECT_EQ(4, Result());
  EXPECT_EQ(125.0f, Level());

  // No reply: the built-in answers 0 after its time-out, the value stays,
  // and the next poll works.
  peer.Script({{"R\r", "", 0, nullptr}});  // heard, not answered
  Collect();
  EXPECT_EQ(0, Result());
  EXPECT_EQ(125.0f, Level());
  peer.Script({{"R\r", "130\r", 0, nullptr}});
  Collect();
  EXPECT_EQ(130.0f, Level());

  // The serial parent's setters: a rate it takes and one it refuses; a
  // parity code outside 0 to 4 changes nothing.
  EXPECT_EQ(1, script->Serial().SetBaudRateText(CString("9600")));
  EXPECT_EQ(0, script->Serial().SetBaudRateText(CString("12345")));
  EXPECT_EQ(0, script->Serial().SetParityText(CString("5")));
  EXPECT_EQ(1, script->Serial().SetParityText(CString("0")));
  EXPECT_EQ(9600, script->Serial().GetSerialBaudRate());

  // A set output runs "SingleChanWrite", whose frame reaches the wire.
  centre.SetFloatValue(setpoint, 42.0f);
  EXPECT_TRUE(WaitUntil([&] { return peer.Received().find("W042\r") != std::string::npos; }))
      << peer.Received();
}

}  // namespace
