// The modem dialogue of the serial transport against a scripted modem on a
// pseudo-terminal: the AT traffic byte for byte and the status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "ports/FakeModem.h"
#include "ports/HalComm.h"
#include "ports/PtyPeer.h"
#include "support/ThreadSignalHost.h"

using porttest::FakeModem;
using porttest::PtyPeer;

namespace {

const std::string kReset("AT\r\0ATH0\r\0AT&F\r\0ATS0=1\r\0", 24);

std::string Cmd(const std::string& c) { return c + std::string("\r\0", 2); }

struct StatusLog final : IPortStatusSink {
  void ShowStatus(const CString& text) override {
    const std::string shown = Utf8FromGbk(text);
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex);
      texts.push_back(shown);
      all.push_back(shown);
      hook = onShow;
    }
    if (hook) hook(shown);
  }
  bool Shown(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    out.swap(texts);
    return out;
  }
  std::mutex mutex;
  std::vector<std::string> texts;
  std::vector<std::string> all;  // every text shown, kept by Take
  std::function<void(const std::string&)> onShow;  // called on the showing thread
};

class HalCommModemTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(peer.IsOk());
    hal = std::make_unique<CHalComm>();
    hal->SetModemLines(std::make_shared<FakeModem::Lines>(modem));
    settings.m_nPort = 5;
    settings.m_nModem = 1;
    settings.m_nRings = 3;
    settings.m_pStatusSink = &log;
    modem.Start();
  }
  void TearDown() override {
    modem.Stop();
    FakeClock clock;  // the settle after the close passes at once
    ScopedClockForTests useClock(clock);
    hal.reset();
  }

  PtyPeer peer{"COM5"};
  FakeModem modem{peer.Master()};
  std::unique_ptr<CHalComm> hal;
  CHalCfgComm settings;
  StatusLog log;
};

}  // namespace

TEST_F(HalCommModemTest, AnswerModeResetThenACallComesAndGoes) {
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_EQ(modem.Wire(), kReset);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"等待电话拨入"}));

  modem.SetCarrier(true);  // a call was answered
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_TRUE(hal->IsConnected());
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Modem正在通讯"}));

  modem.ClearWire();
  modem.SetCarrier(false);  // the caller hung up: answering is armed again
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_EQ(modem.Wire(), Cmd("AT") + Cmd("ATM0") + Cmd("ATS0=3"));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"主叫方已经挂断电话"}));
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"等待电话拨入"}));
}

TEST_F(HalCommModemTest, BusyIsRedialledUpToTheRedialCount) {
  settings.m_strPhone = " 555 ";
  settings.m_nRedialBusy = 1;
  settings.m_nRedialWait = 0;
  modem.DialReplies({"BUSY", "BUSY", "BUSY", "BUSY"});
  EXPECT_EQ(hal->Configure(settings), 0);
  const std::string dial = Cmd("ATDT555");
  EXPECT_EQ(modem.Wire(), kReset + Cmd("AT") + Cmd("ATM0") + dial + dial + dial + dial);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"正在拨号...", "对方电话占线", "对方电话占线，重试拨号第1次",
                                                  "对方电话占线", "对方电话占线，重试拨号第2次", "对方电话占线",
                                                  "对方电话占线，重试拨号第3次", "对方电话占线"}));
  EXPECT_FALSE(hal->IsConnected());
}

TEST_F(HalCommModemTest, ConnectThenCarrierLossDialsAgain) {
  settings.m_strPhone = "555";
  settings.m_nSpeaker = 1;
  modem.DialReplies({"BUSY", "CONNECT 9600"});
  settings.m_nRedialBusy = 1;
  settings.m_nRedialWait = 0;
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_EQ(modem.Wire(), kReset + Cmd("AT") + Cmd("ATM1") + Cmd("ATDT555") + Cmd("ATDT555"));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"正在拨号...", "对方电话占线", "对方电话占线，重试拨号第1次",
                                                  "电话连接已经建立"}));
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_TRUE(hal->IsConnected());
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Modem正在通讯"}));

  modem.ClearWire();
  modem.SetCarrier(false);  // the line dropped
  modem.DialReplies({"CONNECT 9600"});
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_EQ(modem.Wire(), Cmd("AT") + Cmd("ATM1") + Cmd("ATDT555"));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"电话已经挂断", "正在拨号...", "电话连接已经建立"}));
  EXPECT_TRUE(hal->IsConnected());

  // Another number while connected: the reset hangs up first.
  modem.ClearWire();
  settings.m_strPhone = "777";
  modem.DialReplies({"CONNECT 9600"});
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_EQ(modem.Wire(), Cmd("+++ATH0") + Cmd("AT") + Cmd("ATM1") + Cmd("ATDT777"));
}

TEST_F(HalCommModemTest, DialFailuresShowTheirTexts) {
  struct Row {
    const char* reply;
    const char* text;
  };
  const Row rows[] = {
      {"NO DIALTONE", "没有侦测到拨号音，请检查电话线连接是否正确"},
      {"NO CARRIER", "没有侦测到载波，通常因为电话接听方不是Modem"},
  };
  settings.m_strPhone = "1";
  ASSERT_EQ(hal->Configure(settings), 0);  // the dial gets the default "NO CARRIER"
  log.Take();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    modem.DialReplies({row.reply});
    EXPECT_EQ(hal->ModemDial(), -1);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"正在拨号...", row.text}));
  }
}

TEST_F(HalCommModemTest, EscapeGoesOutWithoutCarriageReturn) {
  ASSERT_EQ(hal->Configure(settings), 0);
  modem.ClearWire();
  CString reply;
  EXPECT_TRUE(hal->SendModemCommand("+++", 200, reply));
  EXPECT_EQ(reply, "OK");
  EXPECT_EQ(modem.Wire(), std::string("+++\0", 4));
}

// The stop comes once the busy reply is in: from another thread (mostly
// while the pause runs), or on the dialling thread itself as the busy
// status shows, before the pause has begun.
TEST_F(HalCommModemTest, TheStopEndsARedialPause) {
  const std::string busy = "对方电话占线";
  for (const bool beforeThePause : {false, true}) {
    SCOPED_TRACE(beforeThePause ? "stop before the pause" : "stop from another thread");
    settings.m_strPhone = "555";
    settings.m_nRedialBusy = 1;  // the default pause of 60 s
    hal->SetStopFlag(0);
    modem.ClearWire();
    modem.DialReplies({"BUSY"});
    log.onShow = nullptr;
    if (beforeThePause) {
      log.onShow = [&](const std::string& text) {
        if (text != busy) return;
        hal->SetStopFlag(1);
        hal->GetWakeUpEvent().SetEvent();
      };
    }
    auto dialling = std::async(std::launch::async, [this] { return hal->Configure(settings); });
    if (!beforeThePause) {
      ASSERT_TRUE(WaitUntil([&] { return log.Shown(busy); }));
      hal->SetStopFlag(1);
      hal->GetWakeUpEvent().SetEvent();
    }
    ASSERT_EQ(dialling.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(dialling.get(), 0);
    const std::string wire = modem.Wire();
    EXPECT_EQ(wire.find("ATDT"), wire.rfind("ATDT"));  // one attempt only
    log.onShow = nullptr;
    log.all.clear();
  }
}

TEST_F(HalCommModemTest, NoModemOnThePortIsReported) {
  modem.SetSilent(true);
  FakeClock clock;  // the polling passes run without waiting: nobody answers anyway
  ScopedClockForTests useClock(clock);
  EXPECT_EQ(hal->Configure(settings), 0);
  EXPECT_EQ(modem.WaitForWire(16), std::string("AT\r\0+++\0+++\0AT\r\0", 16));
  const std::vector<std::string> texts = log.Take();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "在指定的串口上侦测不到Modem");
}

TEST_F(HalCommModemTest, ACharacterGapReplyIsReadWithTheLineSetUpOnce) {
  ASSERT_EQ(hal->Configure(settings), 0);
  modem.SetCarrier(true);  // a call is up
  ASSERT_EQ(hal->Configure(settings), 0);
  ASSERT_TRUE(hal->IsConnected());
  // The far side's reply is queued before each transaction, which writes no request.
  auto transact = [this](int mode, std::vector<std::string>& texts) {
    peer.Send("ABCDEFG");
    WaitUntil([&] { return hal->GetPort().GetQueuedInput() >= 7; });
    (void)log.Take();
    modem.ClearWire();
    CByteArray data;
    const int got = hal->Transact(settings, data, mode, 500, 10, 0);
    texts = log.Take();
    EXPECT_EQ(std::string(data.vec().begin(), data.vec().end()), "ABCDEFG");
    return got;
  };
  std::vector<std::string> queuedTexts;
  ASSERT_EQ(transact(5, queuedTexts), 7);
  ASSERT_FALSE(queuedTexts.empty());
  // The reply comes in over several gaps; the set-up and its carrier check
  // ran once, as for the transaction that reads what is queued, and nothing
  // went to the modem in between.
  std::vector<std::string> gapTexts;
  EXPECT_EQ(transact(6, gapTexts), 7);
  EXPECT_EQ(gapTexts, queuedTexts);
  EXPECT_EQ(modem.Wire(), "");
  EXPECT_TRUE(modem.Carrier());
}

// RTS around writes with no lead or tail: the write raises the transport's
// own lead and tail to 1 ms. The next transaction's set-up must not take that
// for a change of the settings, whose modem reset would hang up the call.
TEST_F(HalCommModemTest, RtsAroundWritesWithNoLeadKeepsTheCallUpOverTransactions) {
  settings.m_nRtsAroundWrites = 1;
  settings.m_nRtsLead = 0;
  settings.m_nRtsTail = 0;
  ASSERT_EQ(hal->Configure(settings), 0);
  modem.SetCarrier(true);  // a call is up
  ASSERT_EQ(hal->Configure(settings), 0);
  ASSERT_TRUE(hal->IsConnected());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    modem.ClearWire();
    CByteArray request;
    request.Add('Q');
    EXPECT_EQ(hal->Transact(settings, request, 4, 0, 0, 0), 0);
    EXPECT_EQ(modem.WaitForWire(1), "Q");
    EXPECT_TRUE(modem.Carrier());
    EXPECT_TRUE(hal->IsConnected());
  }
  EXPECT_EQ(hal->GetOwnSettings().m_nRtsLead, 1);
}
