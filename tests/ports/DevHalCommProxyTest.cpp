// The serial port device's automation object through the dispatch layer:
// member ids, the copy rules of the byte arrays, the exchanges against a
// scripted peer, line calls seen in the slave end's termios, and the modem
// lines through a scripted source.
#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/DevTestStreams.h"
#include "os/Clock.h"
#include "ports/DevHalComm.h"
#include "ports/PtyPeer.h"
#include "support/DeviceStreamBuilder.h"

using porttest::PeerStep;
using porttest::PtyPeer;

namespace {

// Modem lines with settable status bits that count the calls that change
// RTS and DTR; `fail` makes every change fail.
struct ScriptedLines final : IModemLines {
  // The bits are handed out even when readable is false, so a caller has to go by the result and
  // not by the value.
  bool GetModemStatus(CSerialPort&, std::uint32_t& out) override {
    out = bits;
    return readable;
  }
  bool SetRts(CSerialPort&, bool on) override {
    // Logged before the outcome is decided, so failed tries show up in calls as well; the retry
    // count relies on this.
    calls.push_back(on ? "RTS+" : "RTS-");
    return !fail;
  }
  bool SetDtr(CSerialPort&, bool on) override {
    calls.push_back(on ? "DTR+" : "DTR-");
    return !fail;
  }
  std::uint32_t bits = 0;
  bool readable = true;
  bool fail = false;
  std::vector<std::string> calls;
};

// Opens a device on a pseudo-terminal whose far end is the scripted peer, and reaches it through
// its dispatch object. SetUp checks that the port is open, so each test starts on a live line.
class DevHalCommProxyTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(peer.IsOk());
    // The number has to match the peer's name, COM5, and both it and the registry must be in place
    // before InitPort opens the port.
    device.m_nPort = 5;
    device.SetPortRegistry(&registry);
    device.InitPort();
    ASSERT_NE(device.GetTransport(), nullptr);
    ASSERT_TRUE(device.GetTransport()->IsOpen());
    // Installed after the port is open, so line changes made during opening are not in calls.
    device.GetTransport()->SetModemLines(lines);
    proxy = device.GetIDispatch();
    ASSERT_NE(proxy, nullptr);
  }
  void TearDown() override {
    peer.Stop();
    // The fake clock covers just the close. The exchanges in the tests run without it, since they
    // wait for a real peer.
    FakeClock clock;
    ScopedClockForTests useClock(clock);
    device.ClosePort();
  }

  // Calls a member by name with the arguments; the I4 (or R4) result.
  std::int32_t Call(const char* name, std::vector<CDispVariant> args) {
    CDispVariant result;
    // A failed invoke is reported but does not stop the test; the caller still gets whatever the
    // result holds.
    EXPECT_EQ(InvokeByName(*proxy, name, DISPATCH_METHOD, args, &result), S_OK) << name;
    return result.l;
  }
  static std::shared_ptr<CSafeArray> Array(const std::string& bytes, int size) {
    // The array size is independent of the text: longer text is cut, and a larger array leaves
    // room for a reply. Array("R1", 8) holds a two-byte request in an eight-byte buffer.
    auto a = std::make_shared<CSafeArray>(VT_UI1, size);
    for (int i = 0; i < size && i < static_cast<int>(bytes.size()); ++i) a->Bytes()[i] = static_cast<BYTE>(bytes[static_cast<size_t>(i)]);
    return a;
  }
  // The caller must keep n within the array's size; nothing here checks it.
  static std::string Head(CSafeArray& a, int n) { return std::string(reinterpret_cast<char*>(a.Bytes()), static_cast<size_t>(n)); }
  static CDispVariant L(std::int32_t v) { return CDispVariant::Long(v); }
  termios Line() const {
    // Zeroed first, so a failed tcgetattr yields an empty state instead of stray values.
    termios tio{};
    ::tcgetattr(peer.Observer(), &tio);
    return tio;
  }
  speed_t LineSpeed() const {
    termios tio = Line();
    return cfgetospeed(&tio);
  }

  PtyPeer peer{"COM5"};
  // Declared before the device, which is given its address, so that the registry is destroyed
  // after it.
  CComPortRegistry registry;
  CDevHalComm device;
  std::shared_ptr<ScriptedLines> lines = std::make_shared<ScriptedLines>();
  IDispatchObject* proxy = nullptr;
};

}  // namespace

TEST_F(DevHalCommProxyTest, MembersAreNumberedFromOneInTableOrder) {
  const char* names[] = {"ListenPhone",     "ComOutInDatModem", "ComOutDat",      "ComInDat",        "ComAllInDat",
                         "ComOutInDat",     "ComWrite",         "ComRead",        "ComSetParity",    "ComSetBaudRate",
                         "ComSetDTR",       "ComSetRTS",        "ComWRwaitLen",   "ComWRwaitChar",   "GetComHandle",
                         "ComWriteAndRead", "ComMarkWrite",     "ComWRSmart",     "EditProperties",  "funcSetParity",
                         "funcSetStopBit",  "funcSetBaudRate",  "funcSetByteSize", "funcSetRTS",     "funcResetRTS",
                         "funcSetDTR",      "funcResetDTR",     "funcGetCD",      "funcGetCTS",      "funcGetSendTime",
                         "funcSetCommPara", "funcGetDSR",       "ResetPort",      "InitDevRun"};
  // Ids start at one, so the name at index 6, ComWrite, has id 7. Inserting a name in the middle
  // would shift the id of each later member and break callers that stored the numbers.
  for (DISPID i = 0; i < 34; ++i) {
    DISPID id = 0;
    EXPECT_EQ(proxy->GetIDsOfNames(names[i], id), S_OK) << names[i];
    EXPECT_EQ(id, i + 1) << names[i];
  }
  DISPID id = 0;
  // Name lookup ignores case.
  EXPECT_EQ(proxy->GetIDsOfNames("comwrite", id), S_OK);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(proxy->GetIDsOfNames("NoSuchMember", id), DISP_E_UNKNOWNNAME);
  std::vector<CDispVariant> none;
  EXPECT_EQ(proxy->Invoke(7, DISPATCH_METHOD, none, nullptr), DISP_E_BADPARAMCOUNT);
  // 35 is one past the last id.
  EXPECT_EQ(proxy->Invoke(35, DISPATCH_METHOD, none, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DevHalCommProxyTest, WritesTakeTheFirstLengthBytesOfTheArray) {
  auto data = Array("0123456789", 10);
  EXPECT_EQ(Call("ComWrite", {L(3), CDispVariant::RefArray(&data)}), 0);
  EXPECT_EQ(peer.Drain(), "012");
  // A length of 20 on a ten-byte array is cut to the array's size, so ten bytes go out and the
  // call still succeeds.
  EXPECT_EQ(Call("ComOutInDat", {CDispVariant::RefArray(&data), L(20), L(4), L(0), L(0), L(0)}), 0);
  EXPECT_EQ(peer.Drain(), "0123456789");
  EXPECT_EQ(Call("ComOutDat", {L(0), CDispVariant::RefArray(&data)}), 0);
  EXPECT_EQ(Call("ComWrite", {L(5), L(7)}), 0);  // no array: no data
  EXPECT_EQ(peer.Drain(), "");
  // One byte over the limit is refused with -1006 although the array holds only ten bytes: the
  // length is judged as passed, before it is cut to the array.
  EXPECT_EQ(Call("ComWrite", {L(CHalComm::kMaxTransfer + 1), CDispVariant::RefArray(&data)}), -1006);
}

TEST_F(DevHalCommProxyTest, RepliesAreCopiedIntoTheArrayUpToItsSize) {
  // Each step pairs the request the peer waits for with the reply it sends, so the calls below
  // must follow this order.
  peer.Script({{"R1", "AB\rCD", 0, nullptr}, {"R2", "WXYZ", 0, nullptr}, {"R3", "ABCDEFG", 0, nullptr}});
  peer.Start();
  auto data = Array("R1", 8);
  // 13 is the carriage return that ends the reply. The result 3 counts "AB" and the return itself;
  // the "CD" behind it is not delivered, nor does it turn up in the next exchange.
  EXPECT_EQ(Call("ComWRwaitChar", {CDispVariant::RefArray(&data), L(2), L(13), L(1000)}), 3);
  EXPECT_EQ(Head(*data, 3), "AB\r");
  auto shortArray = Array("R2", 2);
  // The result is the number of bytes received, not copied: four arrive but the array takes two. A
  // caller must not use the result as an index bound for its array.
  EXPECT_EQ(Call("ComWRwaitLen", {CDispVariant::RefArray(&shortArray), L(2), L(4), L(1000)}), 4);
  EXPECT_EQ(Head(*shortArray, 2), "WX");
  auto smart = Array("R3", 16);
  EXPECT_EQ(Call("ComWRSmart", {CDispVariant::RefArray(&smart), L(2), L(0), L(0)}), 7);
  EXPECT_EQ(Head(*smart, 7), "ABCDEFG");
}

TEST_F(DevHalCommProxyTest, LineCallsChangeTheOpenLine) {
  EXPECT_EQ(Call("ComSetBaudRate", {L(19200)}), 0);
  EXPECT_EQ(LineSpeed(), static_cast<speed_t>(B19200));
  EXPECT_EQ(Call("funcSetBaudRate", {L(38400)}), 0);
  EXPECT_EQ(LineSpeed(), static_cast<speed_t>(B38400));
  EXPECT_EQ(Call("funcSetStopBit", {L(2)}), 0);
  EXPECT_NE(Line().c_cflag & CSTOPB, 0u);
  // A pseudo-terminal carries eight bits without parity: the state write fails.
  EXPECT_EQ(Call("funcSetByteSize", {L(7)}), -2);
  EXPECT_EQ(Call("ComSetParity", {L(2)}), -2);
  CDispVariant result;
  std::vector<CDispVariant> none;
  // Invoked directly because Call returns the integer member, while this result is a VT_R4 read
  // from f.
  ASSERT_EQ(InvokeByName(*proxy, "funcGetSendTime", DISPATCH_METHOD, none, &result), S_OK);
  EXPECT_EQ(result.GetType(), VT_R4);
  // Eleven bit times in milliseconds, matching one start, eight data and two stop bits: 11000 /
  // 38400 is about 0.286.
  EXPECT_FLOAT_EQ(result.f, 11.0f * 1000.0f / 38400.0f);
  // The registered settings still say 9600: the next re-open restores it.
  EXPECT_EQ(Call("funcSetCommPara", {L(5), L(57600)}), 0);
  EXPECT_EQ(device.GetRegisteredSettings()->m_nBaudIndex, 11);
  EXPECT_EQ(Call("funcSetCommPara", {L(5), L(12345)}), 0);
  // A rate of 12345 is not refused: the call returns 0 and the registered index becomes 6.
  EXPECT_EQ(device.GetRegisteredSettings()->m_nBaudIndex, 6);
}

TEST_F(DevHalCommProxyTest, ModemLinesAndEscapeFunctions) {
  // Drops anything logged earlier, since the whole list is compared below.
  lines->calls.clear();
  EXPECT_EQ(Call("funcSetRTS", {}), 0);
  EXPECT_EQ(Call("funcResetRTS", {}), 0);
  EXPECT_EQ(Call("funcSetDTR", {}), 0);
  EXPECT_EQ(Call("funcResetDTR", {}), 0);
  EXPECT_EQ(lines->calls, (std::vector<std::string>{"RTS+", "RTS-", "DTR+", "DTR-"}));
  lines->calls.clear();
  lines->fail = true;
  EXPECT_EQ(Call("funcSetRTS", {}), -1);
  EXPECT_EQ(lines->calls.size(), 51u);  // the first try and 50 retries
  lines->fail = false;

  // A status member answers 0 when its bit is set and -1 when it is not. CTS is left out of the
  // mask, so funcGetCTS gives -1.
  lines->bits = CSerialPort::kRlsdOn | CSerialPort::kDsrOn;
  EXPECT_EQ(Call("funcGetCD", {}), 0);
  EXPECT_EQ(Call("funcGetDSR", {}), 0);
  EXPECT_EQ(Call("funcGetCTS", {}), -1);
  // The carrier bit is still set here, yet the answer is -1: an unreadable status looks the same
  // to the caller as a line that is off.
  lines->readable = false;
  EXPECT_EQ(Call("funcGetCD", {}), -1);

  // The mark write raises RTS around the write and leaves it down.
  lines->readable = true;
  lines->calls.clear();
  auto data = Array("MARK", 4);
  EXPECT_EQ(Call("ComMarkWrite", {CDispVariant::RefArray(&data), L(4)}), 0);
  EXPECT_EQ(lines->calls, (std::vector<std::string>{"RTS+", "RTS-", "RTS-"}));
  // The toggle setting must be off again afterwards, or it would carry over to later writes.
  EXPECT_FALSE(device.GetTransport()->GetRtsToggle());
  EXPECT_EQ(peer.Drain(), "MARK");
}

TEST_F(DevHalCommProxyTest, HandlePhoneAndReset) {
  EXPECT_EQ(Call("GetComHandle", {}), static_cast<std::int32_t>(device.GetTransport()->GetPortHandle()));
  EXPECT_NE(Call("GetComHandle", {}), 0);
  auto data = Array("", 1);
  // With a length of 0 the call is made for its last argument: the phone text is stored trimmed in
  // the registered settings, and ListenPhone then clears it.
  EXPECT_EQ(Call("ComOutInDatModem", {CDispVariant::RefArray(&data), L(0), L(5), L(0), L(0), L(0),
                                      CDispVariant::Text(" 42 ")}),
            0);
  EXPECT_EQ(device.GetRegisteredSettings()->m_strPhone, "42");
  EXPECT_EQ(Call("ListenPhone", {}), 0);
  EXPECT_EQ(device.GetRegisteredSettings()->m_strPhone, "");
  {
    // Limited to this block, so that only the reset runs on the fake clock.
    FakeClock clock;
    ScopedClockForTests useClock(clock);
    EXPECT_EQ(Call("ResetPort", {}), 0);
  }
  EXPECT_TRUE(device.GetTransport()->IsOpen());
  EXPECT_EQ(Call("InitDevRun", {CDispVariant(), CDispVariant()}), 0);
  EXPECT_EQ(Call("EditProperties", {}), 0);
}

// Stands outside the fixture because SetUp would open a port. The dispatch itself succeeds with
// S_OK; the closed port shows only in the member's own result, -1.
TEST(DevHalCommProxyClosed, LineMembersOnAClosedPortFail) {
  CDevHalComm device;  // never registered
  IDispatchObject* proxy = device.GetIDispatch();
  for (const char* name : {"funcGetCD", "funcGetCTS", "funcGetDSR", "funcSetRTS", "ComSetParity"}) {
    std::vector<CDispVariant> args;
    // This member takes an argument. Without one the invoke would fail on the parameter count and
    // the closed port would not be reached.
    if (std::string(name) == "ComSetParity") args.push_back(CDispVariant::Long(0));
    CDispVariant result;
    ASSERT_EQ(InvokeByName(*proxy, name, DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(result.l, -1) << name;
  }
}
