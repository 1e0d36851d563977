// The serial, parent-port and I/O-port built-ins over a recording port
// fake: which operation each number calls with which arguments, their own
// failure codes found before the port is touched, the copies into targets,
// and the -1 rules of port I/O through exports of a test library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DsDeviceOwner.h"
#include "devscript/DevScriptPorts.h"
#include "os/DynamicLibrary.h"

namespace {

// The scope word that goes with an index in PushRef; tests that mean a local pass
// DEVSCRIPT_REF_LOCAL instead.
constexpr std::uint32_t kGlobal = 0;

CByteArray Bytes(std::initializer_list<BYTE> b) {
  CByteArray a;
  for (BYTE x : b) a.Add(x);
  return a;
}

// Records each call; answers what the test sets.
class DsFakePorts : public IDevScriptPorts {
public:
  int SerialWrite(const CByteArray& data, std::int32_t length) override {
    Note("SerialWrite");
    sent = data;
    count = length;
    return answer;
  }
  int SerialReadByte(BYTE& byte, std::int32_t ms) override {
    Note("SerialReadByte");
    timeout = ms;
    byte = replyByte;
    return answer;
  }
  // The reply is handed over whatever the answer is, here and in the other reading calls. That
  // lets a test pair a negative answer with data and show that the caller stores none of it.
  int SerialReadCount(CByteArray& out, std::int32_t n, std::int32_t ms) override {
    Note("SerialReadCount");
    count = n;
    timeout = ms;
    out = reply;
    return answer;
  }
  int SerialReadUntil(CByteArray& out, const CByteArray& pattern, std::int32_t length, std::int32_t ms) override {
    Note("SerialReadUntil");
    this->pattern = pattern;
    count = length;
    timeout = ms;
    out = reply;
    return answer;
  }
  // With two lengths in one call, count keeps that of the data sent and count2 that of the
  // pattern, so swapped arguments would show.
  int SerialWriteReadUntil(const CByteArray& data, std::int32_t n, CByteArray& out, const CByteArray& p,
                           std::int32_t length, std::int32_t ms) override {
    Note("SerialWriteReadUntil");
    sent = data;
    count = n;
    pattern = p;
    count2 = length;
    timeout = ms;
    out = reply;
    return answer;
  }
  int SerialWriteReadCount(const CByteArray& data, std::int32_t n, CByteArray& out, std::int32_t r,
                           std::int32_t ms) override {
    Note("SerialWriteReadCount");
    sent = data;
    count = n;
    count2 = r;
    timeout = ms;
    out = reply;
    return answer;
  }
  int ReadSerialText(CString& out, std::int32_t n, std::int32_t ms) override {
    Note("ReadSerialText");
    count = n;
    timeout = ms;
    out = replyText;
    return answer;
  }
  int SerialWriteReadUntilText(const CString& text, CString& out, const CString& term, std::int32_t ms) override {
    Note("SerialWriteReadUntilText");
    sentText = text;
    terminator = term;
    timeout = ms;
    out = replyText;
    return answer;
  }
  int SerialWriteReadCountText(const CString& text, CString& out, std::int32_t n, std::int32_t ms) override {
    Note("SerialWriteReadCountText");
    sentText = text;
    count = n;
    timeout = ms;
    out = replyText;
    return answer;
  }
  int SerialReadUntilText(CString& out, const CString& term, std::int32_t ms) override {
    Note("SerialReadUntilText");
    terminator = term;
    timeout = ms;
    out = replyText;
    return answer;
  }
  // The byte written lands in the field SerialReadByte answers from, so a later read would return
  // it.
  int WriteSerialByte(BYTE b) override {
    Note("WriteSerialByte");
    replyByte = b;
    return answer;
  }
  // The comma operator records the name first and then yields the answer.
  int PurgeSend() override { return Note("PurgeSend"), answer; }
  int PurgeReceive() override { return Note("PurgeReceive"), answer; }
  int PurgeBoth() override { return Note("PurgeBoth"), answer; }
  int GetSerialParity() override { return Note("GetSerialParity"), answer; }
  int GetSerialStopBits() override { return Note("GetSerialStopBits"), answer; }
  int GetSerialByteSize() override { return Note("GetSerialByteSize"), answer; }
  int GetSerialBaudRate() override { return Note("GetSerialBaudRate"), answer; }
  int WriteParent(const CByteArray& data) override {
    Note("WriteParent");
    sent = data;
    // The field sent holds only the last array, so a test that sends twice in one run needs this
    // list.
    sends.push_back(data);
    return answer;
  }
  int WriteParentText(const CString& text) override {
    Note("WriteParentText");
    sentText = text;
    return answer;
  }
  // The result is the size of the reply and not the configured answer, so count and bytes cannot
  // disagree.
  int ReadParent(CByteArray& out) override {
    Note("ReadParent");
    out = reply;
    return out.GetSize();
  }
  int SetParityText(const CString& t) override { return Note("SetParityText"), sentText = t, answer; }
  int SetBaudRateText(const CString& t) override { return Note("SetBaudRateText"), sentText = t, answer; }
  int SetStopBitsText(const CString& t) override { return Note("SetStopBitsText"), sentText = t, answer; }
  std::int32_t GetPortIoHandle() const override { return handle; }
  // The name is noted before the library is consulted, so the look-up can be checked even when it
  // finds nothing.
  void* FindPortIoExport(const char* name) const override {
    looked.push_back(name);
    return library != nullptr ? library->Symbol(name) : nullptr;
  }

  void Note(const char* what) { calls.push_back(what); }

  // Look-ups and handle queries are left out of this list, so an empty list means that no serial
  // or parent operation ran.
  std::vector<std::string> calls;
  std::vector<CByteArray> sends;
  // Mutable because the look-up that fills it is a const method.
  mutable std::vector<std::string> looked;
  int answer = 0;
  CByteArray reply, sent, pattern;
  CString replyText, sentText, terminator;
  BYTE replyByte = 0;
  std::int32_t count = 0, count2 = 0, timeout = 0, handle = 0;
  // Not owned: a test points it at its own local library, which must stay loaded for as long as
  // look-ups are made.
  const CDynamicLibrary* library = nullptr;
};

class DsPortOwner : public DsDeviceOwner {
public:
  // Clearing withPorts gives the built-ins a null interface, which is how the tests reach the
  // answers for a run without ports.
  IDevScriptPorts* Ports() override { return withPorts ? &ports : nullptr; }
  DsFakePorts ports;
  bool withPorts = true;
};

class DevScriptPortBuiltinTest : public ::testing::Test {
protected:
  DevScriptPortBuiltinTest() {
    owner.globals.Add("text", DSV_STRING);        // 0
    owner.globals.Add("int", DSV_INT);            // 1
    owner.globals.Add("bytes4", DSV_BYTE_ARRAY, 4);  // 2
    owner.globals.Add("bytes8", DSV_BYTE_ARRAY, 8);  // 3
    owner.globals.Add("end", DSV_BYTE_ARRAY, 2);     // 4
    owner.globals.Add("b", DSV_BYTE);             // 5
    owner.globals.Add("ints", DSV_INT_ARRAY, 4);     // 6
    // The sizes come from the bounds given above, so this has to run before the loops below fill
    // the elements.
    owner.globals.InitGlobals();
    // The fill values differ from array to array, so an untouched byte can be told from a received
    // one. Global 4 serves as the pattern to wait for.
    for (int i = 0; i < 4; ++i) owner.G(2).m_arrBytes[i] = static_cast<BYTE>(0x10 + i);
    for (int i = 0; i < 8; ++i) owner.G(3).m_arrBytes[i] = 0xEE;
    owner.G(4).m_arrBytes[0] = 0x0D;
    owner.G(4).m_arrBytes[1] = 0x0A;
  }

  // Runs built-in n after the argument code: its integer result (or the
  // depth when nothing was pushed, as -1000 - depth).
  std::int32_t Call(std::uint32_t n, const DsCode& args) {
    const DsProbe::Seen seen = owner.CallAndPeek(n, args);
    // Exactly one cell counts as a result. Other depths are moved to -1000 and below, out of the
    // way of the small negative codes the built-ins return.
    if (seen.depth != 1) return -1000 - seen.depth;
    EXPECT_EQ(SCRIPT_VT_INT, seen.top.GetType()) << n;
    return seen.top.AsInt();
  }
  static DsCode P() { return DsCode::Procedure(); }
  // The cell is appended to c itself, which is also returned: Int(Int(code, 2), 10) pushes 2 and
  // then 10. A sequence filled this way already holds its arguments and can be passed to Call
  // again.
  static DsCode& Int(DsCode& c, std::int32_t v) { return c.LDCINT(v); }

  DsPortOwner owner;
};

TEST_F(DevScriptPortBuiltinTest, ByteArrayReceiversFindTheirOwnCodesBeforeThePort) {
  // Only 331 tells the two failures apart, -3 for a missing variable and -2 for one of another
  // type. The others use one code for both, and that code differs by built-in.
  struct Case {
    std::uint32_t n;
    std::int32_t index;  // the array variable (the first array argument)
    std::int32_t expected;
  };
  // Missing variable, a variable that is no byte array.
  const Case cases[] = {
      {331, 99, -3}, {331, 1, -2}, {332, 99, -3}, {332, 1, -3}, {333, 99, -3}, {333, 1, -3},
      {334, 99, -5}, {334, 1, -5}, {335, 99, -4}, {335, 1, -4},
  };
  for (const Case& c : cases) {
    DsCode code = P();
    PushRef(code, c.index, kGlobal);
    // Each number gets its full argument list with usable later arguments, so the first array
    // alone can cause the failure.
    switch (c.n) {
      case 331: Int(code, 2); break;
      case 332: Int(Int(code, 2), 10); break;
      case 333: PushRef(code, 4, kGlobal); Int(Int(code, 2), 10); break;
      case 334: Int(code, 2); PushRef(code, 3, kGlobal); Int(Int(code, 2), 10); break;
      default: Int(code, 2); PushRef(code, 3, kGlobal); PushRef(code, 4, kGlobal); Int(Int(code, 2), 10); break;
    }
    EXPECT_EQ(c.expected, Call(c.n, code)) << c.n << " variable " << c.index;
  }
  EXPECT_TRUE(owner.ports.calls.empty()) << "no failure touched the port";
  owner.withPorts = false;
  DsCode code = P();
  PushRef(code, 2, kGlobal);
  // With a usable variable but no port 331 answers -1, which differs from its two codes for a bad
  // variable.
  EXPECT_EQ(-1, Call(331, Int(code, 2)));
}

TEST_F(DevScriptPortBuiltinTest, ReceiveBytesRefusesACountAboveTheTargetsBound) {
  DsCode code = P();
  PushRef(code, 2, kGlobal);
  // Eight bytes are asked for and global 2 holds 4, so the call ends before the port is read.
  EXPECT_EQ(-4, Call(332, Int(Int(code, 8), 100)));
  EXPECT_TRUE(owner.ports.calls.empty());
  // Within the bound: the bytes received go to the start, the rest stays.
  owner.ports.reply = Bytes({1, 2});
  owner.ports.answer = 2;
  DsCode ok = P();
  PushRef(ok, 2, kGlobal);
  // Three bytes were asked for and two came: the result is the port's 2, and bytes 2 and 3 of the
  // global keep 0x12 and 0x13.
  EXPECT_EQ(2, Call(332, Int(Int(ok, 3), 100)));
  EXPECT_EQ(3, owner.ports.count);
  EXPECT_EQ(100, owner.ports.timeout);
  EXPECT_EQ(Bytes({1, 2, 0x12, 0x13}), owner.G(2).m_arrBytes);
  // A negative answer is passed on and nothing is copied.
  owner.ports.reply = Bytes({9, 9, 9});
  owner.ports.answer = -2;
  EXPECT_EQ(-2, Call(332, ok));
  EXPECT_EQ(Bytes({1, 2, 0x12, 0x13}), owner.G(2).m_arrBytes);
}

TEST_F(DevScriptPortBuiltinTest, SendReceiveUntilCopiesAtMostTheTargetAndAnswersTheCopiedCount) {
  // Twelve bytes for a target of eight: the four left over are dropped and the result is 8, not
  // the port's 12.
  owner.ports.reply.SetSize(12);
  for (int i = 0; i < 12; ++i) owner.ports.reply[i] = static_cast<BYTE>(i + 1);
  owner.ports.answer = 12;
  DsCode code = P();
  // The order on the stack is source, send count, target, pattern, pattern length and time-out.
  PushRef(code, 2, kGlobal);
  Int(code, 3);
  PushRef(code, 3, kGlobal);
  PushRef(code, 4, kGlobal);
  Int(Int(code, 2), 500);
  EXPECT_EQ(8, Call(335, code));
  // The port gets all four source bytes although 3 are to be sent; the length travels as an
  // argument of its own.
  EXPECT_EQ(Bytes({0x10, 0x11, 0x12, 0x13}), owner.ports.sent);
  EXPECT_EQ(3, owner.ports.count);
  EXPECT_EQ(Bytes({0x0D, 0x0A}), owner.ports.pattern);
  EXPECT_EQ(2, owner.ports.count2);
  EXPECT_EQ(500, owner.ports.timeout);
  EXPECT_EQ(8, owner.G(3).m_arrBytes.GetSize()) << "the target keeps its length";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(i + 1, owner.G(3).m_arrBytes[i]);
}

TEST_F(DevScriptPortBuiltinTest, SendReceiveBytesChecksTheReceiveCountAndPassesTheResult) {
  DsCode code = P();
  PushRef(code, 2, kGlobal);
  Int(code, 4);
  // The same global is source and target here; its 4 bytes are enough to send from but too few to
  // receive 5.
  PushRef(code, 2, kGlobal);
  Int(Int(code, 5), 100);
  EXPECT_EQ(-5, Call(334, code)) << "5 bytes into a target of 4";
  EXPECT_TRUE(owner.ports.calls.empty());
  owner.ports.reply = Bytes({7, 7});
  owner.ports.answer = 2;
  DsCode ok = P();
  PushRef(ok, 2, kGlobal);
  Int(ok, 4);
  PushRef(ok, 3, kGlobal);
  Int(Int(ok, 2), 100);
  EXPECT_EQ(2, Call(334, ok));
  EXPECT_EQ(2, owner.ports.count2);
  EXPECT_EQ(7, owner.G(3).m_arrBytes[1]);
  // Two bytes came, so index 2 still has its fill value.
  EXPECT_EQ(0xEE, owner.G(3).m_arrBytes[2]);
}

TEST_F(DevScriptPortBuiltinTest, ParentBytesReplaceTheTargetAndSendTheSource) {
  // Nothing received: 0 and the target as it was.
  DsCode code = P();
  PushRef(code, 2, kGlobal);
  // The reply is empty at first, and an empty reply must not shrink the global to nothing.
  EXPECT_EQ(0, Call(246, code));
  EXPECT_EQ(4, owner.G(2).m_arrBytes.GetSize());
  // Ten bytes into a global of bound 4: the global becomes 10 bytes long.
  owner.ports.reply.SetSize(10);
  // Unlike the serial receivers, which keep the target's length, this one replaces the array, and
  // the bound follows.
  EXPECT_EQ(10, Call(246, code));
  EXPECT_EQ(10, owner.G(2).m_arrBytes.GetSize());
  EXPECT_EQ(10, owner.G(2).m_nBound);
  // A byte-array local of 5 bytes is sent whole; a local receives exactly
  // what came (seen by sending it back).
  owner.ports.reply = Bytes({1, 2, 3, 4, 5, 6});
  owner.ports.answer = 0;
  // Type 15 with bound 5 is a byte array of five elements. A local exists only during its run, so
  // sending, receiving and sending back have to share one code sequence.
  DsCode local = DsCode::Procedure({{15, 5}});
  PushRef(local, 0, DEVSCRIPT_REF_LOCAL);
  local.CALLB(247);
  PushRef(local, 0, DEVSCRIPT_REF_LOCAL);
  local.CALLB(246);
  PushRef(local, 0, DEVSCRIPT_REF_LOCAL);
  const DsProbe::Seen seen = owner.CallAndPeek(247, local);
  ASSERT_EQ(3, seen.depth);
  // The three results stay on the stack with the last one first: cell 0 belongs to the second 247
  // and cell 1 to 246.
  EXPECT_EQ(0, seen.cells[0].AsInt());
  EXPECT_EQ(6, seen.cells[1].AsInt()) << "246 answers the count received";
  ASSERT_EQ(2u, owner.ports.sends.size());
  EXPECT_EQ(5, owner.ports.sends[0].GetSize()) << "the local's five bytes";
  EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6}), owner.ports.sends[1]);
  owner.withPorts = false;
  EXPECT_EQ(0, Call(246, code));
  EXPECT_EQ(0, Call(247, code));
}

TEST_F(DevScriptPortBuiltinTest, TextReadersStoreOnlyIntoTextsAndOnlyOnSuccess) {
  owner.ports.replyText = "reply";
  owner.ports.answer = 5;
  DsCode code = P();
  PushRef(code, 0, kGlobal);
  // The arguments are target, count and time-out.
  EXPECT_EQ(5, Call(227, Int(Int(code, 5), 300)));
  EXPECT_EQ(CString("reply"), owner.G(0).m_strValue);
  EXPECT_EQ(300, owner.ports.timeout);
  // Into an integer: -1 after the bytes were taken.
  DsCode toInt = P();
  PushRef(toInt, 1, kGlobal);
  owner.ports.calls.clear();
  EXPECT_EQ(-1, Call(227, Int(Int(toInt, 5), 300)));
  EXPECT_EQ(1u, owner.ports.calls.size()) << "the port was read first";
  // A negative answer stores nothing.
  owner.ports.answer = -2;
  owner.ports.replyText = "lost";
  // The sequence still names global 0, and the "lost" handed over with the -2 must not replace the
  // earlier "reply".
  EXPECT_EQ(-2, Call(227, code));
  EXPECT_EQ(CString("reply"), owner.G(0).m_strValue);
  // 328: text, target, terminator, time-out in that order.
  owner.ports.answer = 3;
  owner.ports.replyText = "abc";
  DsCode until = P();
  PushT(until, "ask");
  PushRef(until, 0, kGlobal);
  PushT(until, "\r");
  EXPECT_EQ(3, Call(328, Int(until, 40)));
  EXPECT_EQ(CString("ask"), owner.ports.sentText);
  EXPECT_EQ(CString("\r"), owner.ports.terminator);
  EXPECT_EQ(CString("abc"), owner.G(0).m_strValue);
  // 330 into a byte variable, and into a text (-1).
  owner.ports.answer = 0;
  owner.ports.replyByte = 0x5A;
  DsCode byte = P();
  PushRef(byte, 5, kGlobal);
  EXPECT_EQ(0, Call(330, Int(byte, 10)));
  EXPECT_EQ(0x5A, owner.G(5).m_byValue);
  DsCode wrong = P();
  PushRef(wrong, 0, kGlobal);
  EXPECT_EQ(-1, Call(330, Int(wrong, 10)));
  owner.withPorts = false;
  // The lambda is called on the spot and returns its sequence by value, so nothing refers to its
  // local c afterwards. The arguments are target, terminator and time-out, and without a port the
  // answer is -1.
  EXPECT_EQ(-1, Call(326, [] {
              DsCode c = P();
              PushRef(c, 0, kGlobal);
              PushT(c, "x");
              return c.LDCINT(1);
            }()));
}

TEST_F(DevScriptPortBuiltinTest, SettersFormatTheNumberAndTurnTheAnswerIntoZeroOrMinusOne) {
  struct Case {
    std::uint32_t n;
    const char* op;
  };
  // All three turn the integer into decimal text before the port sees it, so 9600 arrives as
  // "9600".
  for (const Case& c : {Case{248, "SetParityText"}, Case{265, "SetBaudRateText"}, Case{267, "SetStopBitsText"}}) {
    owner.ports.calls.clear();
    DsCode code = P();
    owner.ports.answer = 1;
    // The port's answer is turned round: its 1 becomes 0 for the script and its 0 becomes -1.
    EXPECT_EQ(0, Call(c.n, Int(code, 9600))) << c.n;
    ASSERT_EQ(1u, owner.ports.calls.size());
    EXPECT_EQ(c.op, owner.ports.calls[0]);
    EXPECT_EQ(CString("9600"), owner.ports.sentText);
    owner.ports.answer = 0;
    EXPECT_EQ(-1, Call(c.n, code)) << c.n;
  }
  // Getters and purges pass the operation's answer.
  owner.ports.answer = 7;
  // Four getters and three purges take no arguments and hand the port's 7 through unchanged.
  for (std::uint32_t n : {301u, 320u, 321u, 322u, 323u, 324u, 325u}) EXPECT_EQ(7, Call(n, P())) << n;
  // 228 with an integer cell pops it and pushes nothing.
  DsCode notText = P();
  Int(notText, 3);
  // -1000 stands for a depth of 0: the integer was taken and no result was pushed.
  EXPECT_EQ(-1000, Call(228, notText));
  DsCode text = P();
  PushT(text, "hello");
  owner.ports.answer = 4;
  EXPECT_EQ(4, Call(228, text));
  EXPECT_EQ(CString("hello"), owner.ports.sentText);
  owner.withPorts = false;
  // Without a port 228 answers 0, whereas the setter below answers -1.
  EXPECT_EQ(0, Call(228, text));
  DsCode rate = P();
  EXPECT_EQ(-1, Call(265, Int(rate, 9600)));
}

TEST_F(DevScriptPortBuiltinTest, PortIoKeepsTheMinusOneRules) {
  // Handle 0: -1 and nothing looked up.
  DsCode in = P();
  Int(in, 0x378);
  DsCode out = P();
  Int(Int(out, 0x378), 5);
  EXPECT_EQ(-1, Call(261, in));
  EXPECT_EQ(-1, Call(263, out));
  EXPECT_TRUE(owner.ports.looked.empty());
  // A handle but no export: -1 after the look-up of each name.
  owner.ports.handle = 1;
  // The built-in number decides the export's name: 262 asks for "Inpw" and 336 for "Outpd", with
  // one look-up each.
  EXPECT_EQ(-1, Call(262, in));
  EXPECT_EQ(-1, Call(336, out));
  EXPECT_EQ((std::vector<std::string>{"Inpw", "Outpd"}), owner.ports.looked);
  // Through a library: negative inputs and non-zero output answers give -1.
  CDynamicLibrary library;
  ASSERT_TRUE(library.Load(CString(VEXO_FAKE_PORTIO)));
  owner.ports.library = &library;
  struct Case {
    std::uint32_t n;
    std::int32_t port;
    std::int32_t value;
    std::int32_t expected;
  };
  // The fake answers port - 1000 to reads and the value to writes, and
  // records the handle it was given.
  const Case cases[] = {
      {261, 1005, 0, 5},  {262, 1300, 0, 300}, {337, 999, 0, -1}, {261, 0, 0, -1},
      {263, 1000, 0, 0},  {264, 1000, 1, -1},  {336, 1000, -7, -1}, {336, 1000, 0, 0},
  };
  // Reading port 1005 gives 5 and port 1300 gives 300, both passed on. Port 999 gives -1 and port
  // 0 gives -1000, and both are reported as -1. For writes only an answer of 0 is success, so 1
  // and -7 both become -1.
  for (const Case& c : cases) {
    DsCode code = P();
    Int(code, c.port);
    // Output built-ins take a port and a value, input built-ins the port alone.
    const bool output = c.n == 263 || c.n == 264 || c.n == 336;
    if (output) Int(code, c.value);
    EXPECT_EQ(c.expected, Call(c.n, code)) << c.n << " " << c.port;
  }
  auto lastHandle = reinterpret_cast<std::int32_t (*)()>(library.Symbol("LastHandle"));
  ASSERT_NE(nullptr, lastHandle);
  // The 1 is the handle set in the fake ports above; had the port number come first, 1000 would be
  // recorded here.
  EXPECT_EQ(1, lastHandle()) << "the handle goes first";
}

TEST(DevScriptPortIoLibraryTest, TheShippedLibraryRefusesWhatItCannotServe) {
  CDynamicLibrary library;
  ASSERT_TRUE(library.Load(CString(VEXO_PORTIO_DIR "/vexoext.so")));
  using Open = std::int32_t (*)(std::int32_t*);
  using In = std::int32_t (*)(std::int32_t, std::int32_t);
  using Out = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
  // The exports are found by name at run time, so a renamed one would show up only as a failed
  // look-up.
  for (const char* name : {"OpenPort", "ClosePort", "Inp", "Inpw", "Inpd", "Outp", "Outpw", "Outpd"}) {
    EXPECT_NE(nullptr, library.Symbol(name)) << name;
  }
  // The cast is not checked by the compiler, so the signatures declared above have to match the
  // library's own.
  auto open = reinterpret_cast<Open>(library.Symbol("OpenPort"));
  EXPECT_EQ(-1, open(nullptr));
  // Only its own handle, and only the legacy ports; nothing here touches a
  // port.
  EXPECT_EQ(-1, reinterpret_cast<In>(library.Symbol("Inp"))(0, 0x378));
  // 0x3FE lies below the refused 0x400, so it is the width of this read that carries it past the
  // last port served.
  EXPECT_EQ(-1, reinterpret_cast<In>(library.Symbol("Inpd"))(1, 0x3FE));
  EXPECT_EQ(-1, reinterpret_cast<Out>(library.Symbol("Outp"))(1, 0x400, 0));
  EXPECT_EQ(-1, reinterpret_cast<Out>(library.Symbol("Outpw"))(1, -1, 0));
}

}  // namespace
