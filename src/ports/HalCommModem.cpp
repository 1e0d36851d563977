// The modem dialogue of the serial transport: AT commands with their reply
// keywords, the reset that probes and initialises the modem, dialling with
// redial when busy, and the carrier check before every exchange.
#include <algorithm>
#include <cstring>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "ports/HalComm.h"

namespace {

constexpr int kPassMs = 10;

const char* const kReplyKeywords[] = {"OK", "NO", "DIALTONE", "CONNECT", "CARRIER", "BUSY"};

// The status texts of the dialogue, in GBK.
struct ModemTexts {
  CString communicating = GbkFromUtf8("Modem正在通讯");
  CString waitingForCall = GbkFromUtf8("等待电话拨入");
  CString callerHungUp = GbkFromUtf8("主叫方已经挂断电话");
  CString hungUp = GbkFromUtf8("电话已经挂断");
  CString noModem = GbkFromUtf8("在指定的串口上侦测不到Modem");
  CString dialling = GbkFromUtf8("正在拨号...");
  CString connected = GbkFromUtf8("电话连接已经建立");
  CString busy = GbkFromUtf8("对方电话占线");
  CString redialFormat = GbkFromUtf8("对方电话占线，重试拨号第%d次");
  CString noCarrier = GbkFromUtf8("没有侦测到载波，通常因为电话接听方不是Modem");
  CString noDialTone = GbkFromUtf8("没有侦测到拨号音，请检查电话线连接是否正确");
};

const ModemTexts& Texts() {
  static const ModemTexts texts;
  return texts;
}

bool HasKeyword(const std::vector<BYTE>& pass) {
  CString text(reinterpret_cast<const char*>(pass.data()), static_cast<int>(pass.size()));
  text.Remove('\0');
  text.MakeUpper();
  return std::any_of(std::begin(kReplyKeywords), std::end(kReplyKeywords),
                     [&text](const char* keyword) { return text.Find(keyword) >= 0; });
}

}  // namespace

void CHalComm::CollectModemReply(std::vector<BYTE>& pass) {
  // Bounded: one pass never takes more than the transport's buffer limit.
  while (pass.size() < static_cast<size_t>(kMaxTransfer)) {
    const int queued = m_port.GetQueuedInput();
    if (queued <= 0) return;
    std::vector<BYTE> got;
    if (!TakeQueued(got) || static_cast<int>(got.size()) < queued) return;
    pass.insert(pass.end(), got.begin(), got.end());
    // Gives further bytes time to arrive, so a reply that trickles in lands in one pass;
    // HasKeyword looks at a single pass and would not see a word split over two.
    Sleep(kPassMs);
  }
}

// True once a pass brings a reply keyword, false on a stop or timeout. The uppercased text of the
// passes gathers in reply either way.
bool CHalComm::SendModemCommand(const char* command, int timeoutMs, CString& reply) {
  reply.Empty();
  CString text(command);
  // The bare escape sequence goes out without a carriage return; "+++ATH0" differs from it and
  // does get one.
  if (text.CompareNoCase("+++") != 0) text += '\r';
  CByteArray request;
  request.Append(reinterpret_cast<const BYTE*>(text.c_str()), text.GetLength());
  request.Add(0);
  WriteRequest(request);
  int remaining = timeoutMs;
  for (;;) {
    if (IsStopped()) return false;
    Sleep(kPassMs);
    std::vector<BYTE> pass;
    CollectModemReply(pass);
    const auto zero = std::find(pass.begin(), pass.end(), BYTE{0});
    reply += CString(reinterpret_cast<const char*>(pass.data()), static_cast<int>(zero - pass.begin()));
    reply.MakeUpper();
    if (HasKeyword(pass)) {
      reply.Trim();
      return true;
    }
    // Charges 10 ms per pass, whatever the pass really took. At 200 ms the count reaches 0 after
    // 20 passes and -10 on the 21st, which gives up.
    remaining -= kPassMs;
    if (remaining < 0) {
      reply.Trim();
      return false;
    }
  }
}

// Returns 0 on each path, so the result does not tell whether a modem answered; ModemDial sends
// its own AT to find out. A port already open is at most hung up, not initialised again.
int CHalComm::ModemReset() {
  CString reply;
  if (m_port.IsOpen()) {
    std::uint32_t bits = 0;
    if (ReadModemStatus(bits) && (bits & CSerialPort::kRlsdOn) != 0) SendModemCommand("+++ATH0", 5000, reply);
    return 0;
  }
  // Nothing to talk to on a port that does not open.
  if (Open() != 0) return 0;
  // A modem still in data mode takes AT as data, so silence is followed by the escape sequence and
  // a second probe.
  if (!SendModemCommand("AT", 200, reply)) {
    if (!SendModemCommand("+++", 2000, reply)) {
      Sleep(500);
      SendModemCommand("+++", 5000, reply);
    }
    if (!SendModemCommand("AT", 200, reply)) {
      ShowStatus(Texts().noModem);
      return 0;
    }
  }
  // AT&F restores the factory profile, so the auto-answer setting ATS0=1 has to come after it.
  for (const char* command : {"ATH0", "AT&F", "ATS0=1"}) {
    if (IsStopped()) return 0;
    SendModemCommand(command, 200, reply);
  }
  return 0;
}

// Returns 0 when connected, or when no phone number is set and the modem was told to answer calls;
// otherwise -1.
int CHalComm::ModemDial() {
  ModemReset();
  CString reply;
  if (!SendModemCommand("AT", 200, reply)) return -1;
  const CHalCfgComm& own = *m_pOwn;
  SendModemCommand(own.m_nSpeaker != 0 ? "ATM1" : "ATM0", 200, reply);
  CString phone = own.m_strPhone;
  phone.Trim();
  if (phone.IsEmpty()) {
    CString answer;
    // ATS0=0 would switch auto-answer off, hence at least one ring.
    answer.Format("ATS0=%d", std::max(own.m_nRings, 1));
    SendModemCommand(answer, 200, reply);
    m_bConnected = 0;
    return 0;
  }
  ShowStatus(Texts().dialling);
  CString dial;
  dial.Format("ATDT%s", phone.c_str());
  int result = -1;
  for (int attempts = 0;;) {
    if (!SendModemCommand(dial, 60000, reply)) break;
    reply.MakeUpper();
    if (reply.Find("CONNECT") >= 0) {
      ShowStatus(Texts().connected);
      result = 0;
      break;
    }
    if (reply.Find("BUSY") >= 0) {
      ShowStatus(Texts().busy);
      // The counter holds redials, not calls: a redial count of 3 allows four calls in all.
      if (own.m_nRedialBusy == 0 || attempts >= own.m_nRedialCount) break;
      // A stop that came with the busy reply set the event before this
      // reset: look at the flag once more, or the pause would run its whole
      // length before the stop is seen.
      m_waitEvent.ResetEvent();
      if (IsStopped()) return -1;
      // Computed in 64 bits and capped: 3,000,000 s would be 3,000,000,000 ms and is cut to
      // 2,147,483,647, which also stays clear of INFINITE.
      const std::int64_t waitMs = static_cast<std::int64_t>(std::max(own.m_nRedialWait, 0)) * 1000;
      const DWORD wait = static_cast<DWORD>(std::min<std::int64_t>(waitMs, 0x7FFFFFFF));
      if (m_waitEvent.Wait(wait) == WAIT_OBJECT_0 || IsStopped()) return -1;
      ++attempts;
      CString retry;
      retry.Format(Texts().redialFormat.c_str(), attempts);
      ShowStatus(retry);
      continue;
    }
    if (reply.Find("CARRIER") >= 0) {
      ShowStatus(Texts().noCarrier);
      return -1;
    }
    if (reply.Find("DIALTONE") >= 0) {
      ShowStatus(Texts().noDialTone);
      return -1;
    }
    break;
  }
  if (result == 0) {
    std::uint32_t bits = 0;
    // Gives the carrier signal about a second to rise, as a CheckModemLink that finds none would
    // dial again. The result stays 0 even if it does not rise.
    for (int i = 0; i < 1000; ++i) {
      Sleep(1);
      if (ReadModemStatus(bits) && (bits & CSerialPort::kRlsdOn) != 0) break;
    }
  }
  return result;
}

// -1 means only that the modem status could not be read; 0 does not promise a carrier, which
// m_bConnected tells.
int CHalComm::CheckModemLink() {
  std::uint32_t bits = 0;
  if (!ReadModemStatus(bits)) return -1;
  if ((bits & CSerialPort::kRlsdOn) != 0) {
    m_bConnected = 1;
    ShowStatus(Texts().communicating);
    return 0;
  }
  CString phone = m_pOwn->m_strPhone;
  phone.Trim();
  if (phone.IsEmpty()) {
    if (m_bConnected == 1) {
      // Without a phone number ModemDial places no call but sets auto-answer again for the next
      // caller.
      ModemDial();
      m_bConnected = 0;
      ShowStatus(Texts().callerHungUp);
    } else {
      m_bConnected = 0;
      ShowStatus(Texts().waitingForCall);
    }
    return 0;
  }
  if (m_bConnected == 1) {
    ShowStatus(Texts().hungUp);
    ModemDial();
    if (!ReadModemStatus(bits)) return -1;
    m_bConnected = (bits & CSerialPort::kRlsdOn) != 0 ? 1 : 0;
    return 0;
  }
  // Stays 0 even after a successful dial; the next check that sees the carrier sets it to 1.
  m_bConnected = 0;
  ModemDial();
  return 0;
}
