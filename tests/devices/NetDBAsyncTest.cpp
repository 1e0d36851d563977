/*
 * Tests a device that exchanges database records with a peer in framed packets, either as the
 * requester that stores answers (role 1) or as the provider that answers requests (role 0). The
 * fixture loads a port with one or more such devices from a byte stream. The fake port carries
 * bytes over a socket pair or an in-memory queue, and the fake storage serves the device through
 * the exchange slot both sides share. A typical fixture test sets its options, calls Start, makes
 * one initialising pass, then repeats PeerSends, Pass and PeerReceives and compares bytes, status
 * text and stored records.
 */
#include "devices/NetDBAsync.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>

#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "devices/DevPortParent.h"
#include "os/Encoding.h"
#include "rtdb/CenterData.h"
#include "storage/RunDatabase.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"

namespace {

constexpr std::int32_t kPortParentType = 94;
constexpr std::int32_t kT0 = 1700000000;

// A port device: serial (a socket pair stands for the line) or TCP/IP (an
// in-memory socket whose received bytes the test queues).
class CFakePortParent final : public CDevObj, public IDevPortParent {
public:
  std::int32_t GetDevType() const override { return kPortParentType; }
  IDevPortParent* GetPortParent() override { return this; }
  std::int32_t OpenPort() override {
    ++opens;
    return 0;
  }
  // The handle's meaning depends on the kind: a file descriptor for a serial port, otherwise the
  // address of the call table below.
  void FillDriverContext(VexoDriverContext& context) override {
    context.portKind = kind;
    context.portHandle = kind == VEXO_PORT_SERIAL ? line : reinterpret_cast<intptr_t>(&calls);
  }
  void UseChildPhone(CDevObj&) override {}
  void Connect() override {}

  std::int32_t kind = VEXO_PORT_SERIAL;
  int line = -1;
  int opens = 0;
  std::deque<BYTE> socketIn;
  CByteArray socketOut;
  bool socketUp = true;
  bool sendRefused = false;
  // The table holds this object's address and is itself handed out by address, so the port must
  // stay alive and unmoved while a device uses it. Start keeps it on the heap for that reason.
  VexoSocketCalls calls{sizeof(VexoSocketCalls), this, &SendBytes, &ReceiveBytes, &IsUp};

private:
  // Takes the whole block at once or, when the test asks for a refusal, nothing at all with -1, so
  // a partial send does not occur here.
  static std::int32_t SendBytes(void* self, const void* data, std::int32_t length) {
    auto* p = static_cast<CFakePortParent*>(self);
    if (p->sendRefused) return -1;
    p->socketOut.Append(static_cast<const BYTE*>(data), length);
    return length;
  }
  // Hands out at most capacity queued bytes and returns 0 at once when the queue is empty. It does
  // not wait, so a pass without input ends by itself.
  static std::int32_t ReceiveBytes(void* self, void* buffer, std::int32_t capacity, std::int32_t) {
    auto* p = static_cast<CFakePortParent*>(self);
    std::int32_t n = 0;
    while (n < capacity && !p->socketIn.empty()) {
      static_cast<BYTE*>(buffer)[n++] = p->socketIn.front();
      p->socketIn.pop_front();
    }
    return n;
  }
  static std::int32_t IsUp(void* self) { return static_cast<CFakePortParent*>(self)->socketUp ? 1 : 0; }

protected:
  // Reports success but delivers nothing. Device passes therefore run only when a test calls
  // Collect.
  bool PostToThread(UINT, WPARAM, LPARAM) override { return true; }
};

// The storage of the test: what the main window would do with the slot.
struct FakeStorage {
  CRunDatabase* database = nullptr;
  std::vector<std::pair<std::string, std::vector<BYTE>>> stored;
  std::vector<UINT> requests;
  COleDateTime newest{2020, 1, 1, 0, 0, 0};
  CByteArray reply;

  // Plays the main window synchronously: wParam is the slot index, and the answer is left in that
  // slot before the call returns. A write copies the record out, a last-time request fills
  // slot.time, and a read fills buffer2.
  LRESULT operator()(UINT message, WPARAM wParam, LPARAM) {
    requests.push_back(message);
    CExchangeSlot& slot = database->GetExchangeSlot(static_cast<int>(wParam));
    if (message == WMU_STORAGE_WRITE) {
      stored.emplace_back(slot.tableName.str(), slot.buffer.vec());
      std::int32_t t = 0;
      // A stored record starts with its time in seconds. Keeping it makes the next last-time
      // request return the record just written, which is how the tests can predict the following
      // request packet. The last write wins, not the greatest time.
      std::memcpy(&t, slot.buffer.GetData(), 4);
      newest = COleDateTime(static_cast<std::int64_t>(t));
    } else if (message == WMU_STORAGE_LAST_TIME) {
      slot.time = newest;
    } else if (message == WMU_STORAGE_READ) {
      slot.buffer2 = reply;
    }
    return 1;
  }
};

// The length word counts the whole packet: 3 marker bytes, 4 length bytes, the body and 3 closing
// bytes, hence body + 10. A lengthAdjust other than 0 makes the word disagree with the real size.
CTestBytes Packet(const CTestBytes& body, std::int32_t lengthAdjust = 0) {
  CTestBytes b;
  b.Raw("@@@").I32(static_cast<std::int32_t>(body.size()) + 10 + lengthAdjust).Raw(body).Raw("&&&");
  return b;
}

CTestBytes Time6(const COleDateTime& t) {
  CTestBytes b;
  b.I32(t.GetYear()).I32(t.GetMonth()).I32(t.GetDay()).I32(t.GetHour()).I32(t.GetMinute()).I32(t.GetSecond());
  return b;
}

// A request names one moment as six integers between its two marker texts. The provider compares
// and answers by this time.
CTestBytes RequestBody(const COleDateTime& t) { return CTestBytes().Str("HEAD").Raw(Time6(t)).Str("END"); }

// The stored form of one record of group "G": time, milliseconds, then the
// integer, float and text members.
CTestBytes Record(std::int32_t i) {
  return CTestBytes().I32(kT0 + i).I32(i).I32(100 + i).F32(0.5f * static_cast<float>(i)).Str("t" + std::to_string(i));
}

// The type list comes once, before the records. The default fits group "G": 10 for the time, 1 for
// the milliseconds, then 1, 2 and 3 for the integer, float and text members.
CTestBytes AnswerBody(int records, const std::vector<std::int32_t>& types = {10, 1, 1, 2, 3}) {
  CTestBytes b;
  b.Str("BEGIN").I32(records).Str("HEAD").I32(static_cast<std::int32_t>(types.size()));
  for (std::int32_t t : types) b.I32(t);
  b.Str("HEAD");
  for (int i = 0; i < records; ++i) b.Raw(Record(i));
  b.Str("END");
  return b;
}

class NetDBAsyncTest : public ::testing::Test {
protected:
  CCenterData centre;
  // Object numbers stay -1 until SetUp has built the centre, so they must not be used before it.
  std::int32_t status = -1, stamp = -1, n = -1, f = -1, s = -1, e = -1, group = -1, eventGroup = -1;
  CRunDatabase database;
  FakeStorage storage;
  std::unique_ptr<CFakePortParent> port;
  CDevNetDBAsync* device = nullptr;
  int peer = -1;
  std::vector<std::uint32_t> sleeps;
  // These options are read while Start builds and loads the devices, so a test has to change them
  // before calling it.
  std::string groupName = "G";
  std::int32_t role = 1;
  std::int32_t kind = VEXO_PORT_SERIAL;
  bool withChannels = true;

  void SetUp() override {
    DataCentreBuilder b;
    status = b.AddString("status", "");
    stamp = b.AddString("stamp", "");
    n = b.AddInteger("n", 0);
    f = b.AddFloat("f", 0.0f);
    s = b.AddString("s", "");
    e = b.AddEvent("e", "");
    group = b.AddGroup("G", {n, f, s});
    // Has an event member, which the type check must refuse even when the answer's type list has a
    // matching length.
    eventGroup = b.AddGroup("GE", {n, e});
    b.Build(centre);
    SetCenterData(&centre);
    storage.database = &database;
  }
  // Also called by tests in a loop before anything was started, so it must cope with a null port
  // and a peer of -1, and must leave both that way.
  void TearDown() override {
    // The run stop gives the exchange slots back.
    if (port) port->StopRun();
    port.reset();
    if (peer >= 0) ::close(peer);
    peer = -1;
    SetCenterData(nullptr);
  }
  CTestBytes DeviceBytes(const std::string& name) const {
    TestDriverDevice d;
    d.base.name = name;
    if (withChannels) {
      d.base.channelNames = {"status", "time"};
      d.base.channelDataIds = {status, stamp};
      d.base.channelKinds = {3, 3};
      d.channelMultiples = {1, 1};
      d.channelEndMarks = {0, 0, 1};
    }
    d.driverName = "editor";
    CTestBytes bytes = d.Bytes();
    // The group name and role follow the common driver part. StreamFormRoundTrips compares against
    // exactly this order.
    bytes.Str(groupName).I32(role);
    return bytes;
  }
  // Writes the port with its children into a stream, switches the stream to reading and loads a
  // fresh port from it, so each test also goes through the real load path.
  void Start(int devices = 1) {
    TestDeviceBase base;
    base.name = "port";
    for (int i = 0; i < devices; ++i) base.children.emplace_back(CDevNetDBAsync::kTypeId, DeviceBytes("db" + std::to_string(i)));
    CDevFactory factory;
    EXPECT_EQ(factory.Register(kPortParentType, [] { return std::make_unique<CFakePortParent>(); }), CDevFactory::RegisterResult::added);
    EXPECT_EQ(factory.Register(CDevNetDBAsync::kTypeId, [] { return std::make_unique<CDevNetDBAsync>(); }), CDevFactory::RegisterResult::added);
    CDevLoadContext context(factory);
    port = std::make_unique<CFakePortParent>();
    CByteStream stream(1);
    const CTestBytes bytes = base.Bytes();
    for (BYTE byte : bytes.vec()) stream.WriteByte(byte);
    stream.Finish();
    stream.SetMode(0);
    ASSERT_TRUE(port->LoadStream(stream, context));
    port->kind = kind;
    int fds[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    port->line = fds[0];
    peer = fds[1];
    for (int i = 0; i < port->GetChildCount(); ++i) {
      auto* d = dynamic_cast<CDevNetDBAsync*>(port->GetChild(i));
      ASSERT_NE(nullptr, d);
      // Database, sender and sleeper have to be in place before AttachThread: a device already
      // holds its exchange slot when Start returns, and the sleeper only records the waits so the
      // tests do not really pause.
      d->SetRunDatabase(&database);
      d->SetSender([this](UINT m, WPARAM w, LPARAM l) { return storage(m, w, l); });
      d->SetSleeper([this](std::uint32_t ms) { sleeps.push_back(ms); });
    }
    device = dynamic_cast<CDevNetDBAsync*>(port->GetChild(0));
    port->AttachThread(nullptr);
  }
  // The storage's answer: the body behind a length word of the whole block.
  void StoreAnswerBlock(const CTestBytes& body) {
    CTestBytes block;
    // The length word is written as 0 first and patched once the size is known. It includes its
    // own four bytes, unlike the body that later goes out in a packet.
    block.I32(0).Raw(body);
    storage.reply = block.Array();
    const std::int32_t total = static_cast<std::int32_t>(block.size());
    std::memcpy(storage.reply.GetData(), &total, 4);
  }
  void PeerSends(const CTestBytes& bytes) {
    if (kind == VEXO_PORT_SERIAL) {
      ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(peer, bytes.vec().data(), bytes.size()));
    } else {
      port->socketIn.insert(port->socketIn.end(), bytes.vec().begin(), bytes.vec().end());
    }
  }
  // Returns and removes what the device has sent so far, so a second call shows only newer bytes.
  std::vector<BYTE> PeerReceives() {
    if (kind != VEXO_PORT_SERIAL) {
      std::vector<BYTE> out = port->socketOut.vec();
      port->socketOut.RemoveAll();
      return out;
    }
    std::vector<BYTE> out;
    BYTE buffer[8192];
    pollfd p{peer, POLLIN, 0};
    // A timeout of 0 keeps this from blocking: with nothing sent the loop ends at once and the
    // result is empty, which many tests check for.
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t got = ::read(peer, buffer, sizeof buffer);
      if (got <= 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }
  CString Text(std::int32_t id) {
    CString v;
    centre.GetStringValue(id, v);
    return v;
  }
  void Pass() { device->Collect(0); }
};

TEST(NetDBPackets, TakesWholePacketsByTheirLengthAndDropsTheRest) {
  const CTestBytes first = Packet(CTestBytes().Raw("abc"));
  const CTestBytes second = Packet(CTestBytes().Raw("xy"));
  std::int32_t dropped = 0;
  CByteArray body;
  // Garbage, a whole packet, the start of the next.
  CTestBytes bytes;
  // The two '@' of the garbage join the packet's own three into a run of five. The extractor has
  // to settle on the last three, and the false starts must not count as dropped packets.
  bytes.Raw("zz@@").Raw(first).Raw(std::vector<BYTE>(second.vec().begin(), second.vec().begin() + 5));
  CByteArray buffer = bytes.Array();
  ASSERT_TRUE(CDevNetDBAsync::ExtractPacket(buffer, body, dropped));
  EXPECT_EQ(CTestBytes().Raw("abc").vec(), body.vec());
  EXPECT_EQ(std::vector<BYTE>(second.vec().begin(), second.vec().begin() + 5), buffer.vec());
  // Only the marker and two of the four length bytes are there. The call must fail without
  // consuming them, because the rest is appended next.
  EXPECT_FALSE(CDevNetDBAsync::ExtractPacket(buffer, body, dropped));
  buffer.Append(second.vec().data() + 5, static_cast<int>(second.size()) - 5);
  ASSERT_TRUE(CDevNetDBAsync::ExtractPacket(buffer, body, dropped));
  EXPECT_EQ(CTestBytes().Raw("xy").vec(), body.vec());
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(0, dropped);
  // Length words one off either way, and one beyond every packet, are
  // dropped; the good packet after them is taken.
  for (std::int32_t adjust : {-1, 1, 1 << 30}) {
    SCOPED_TRACE(adjust);
    // "bad!" makes a 14-byte packet, so its length word reads 13, 15 or 14 + 2^30. The last one
    // must not make the extractor wait for bytes that will not come.
    CByteArray b = CTestBytes().Raw(Packet(CTestBytes().Raw("bad!"), adjust)).Raw(first).Array();
    dropped = 0;
    ASSERT_TRUE(CDevNetDBAsync::ExtractPacket(b, body, dropped));
    EXPECT_EQ(CTestBytes().Raw("abc").vec(), body.vec());
    EXPECT_EQ(1, dropped);
    EXPECT_TRUE(b.IsEmpty());
  }
  // Garbage alone does not pile up.
  CByteArray junk = CTestBytes().Fill('x', 5000).Array();
  EXPECT_FALSE(CDevNetDBAsync::ExtractPacket(junk, body, dropped));
  // Two bytes may stay, since they could be the start of a three-byte marker that arrives in
  // pieces.
  EXPECT_LE(junk.GetSize(), 2);
}

TEST(NetDBPackets, FrameIsMarkersLengthBodyMarkers) {
  const CByteArray framed = CDevNetDBAsync::FramePacket(CTestBytes().Raw("hi").Array());
  // 12 is 3 + 4 + 2 + 3, the size of the whole packet.
  EXPECT_EQ(CTestBytes().Raw("@@@").I32(12).Raw("hi").Raw("&&&").vec(), framed.vec());
}

TEST_F(NetDBAsyncTest, RequesterStoresTheAnswerAndAsksFromItsNewestRecord) {
  Start();
  // The slot is already taken before the first pass.
  EXPECT_EQ(0, device->GetExchangeSlot());
  Pass();  // the first pass of a run only initialises
  EXPECT_TRUE(PeerReceives().empty());
  PeerSends(Packet(AnswerBody(3)));
  Pass();
  ASSERT_EQ(3u, storage.stored.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("G", storage.stored[static_cast<size_t>(i)].first);
    EXPECT_EQ(Record(i).vec(), storage.stored[static_cast<size_t>(i)].second);
  }
  // One wait of 20 ms per stored record.
  EXPECT_EQ((std::vector<std::uint32_t>{20, 20, 20}), sleeps);
  const COleDateTime newest(static_cast<std::int64_t>(kT0 + 2));
  // In the same pass that stores the answer, the device asks storage for its newest time, here
  // that of record 2, and requests from there.
  EXPECT_EQ(Packet(RequestBody(newest)).vec(), PeerReceives());
  EXPECT_EQ(GbkFromUtf8("成功"), Text(status));
  CString when;
  when.Format("%04d-%02d-%02d %02d:%02d:%02d", newest.GetYear(), newest.GetMonth(), newest.GetDay(),
              newest.GetHour(), newest.GetMinute(), newest.GetSecond());
  EXPECT_EQ(when, Text(stamp));
  EXPECT_TRUE(device->IsRunning());
}

TEST_F(NetDBAsyncTest, ThirtyRecordsAreStoredTwentyMillisecondsApart) {
  Start();
  Pass();
  PeerSends(Packet(AnswerBody(30)));
  Pass();
  EXPECT_EQ(30u, storage.stored.size());
  EXPECT_EQ(std::vector<std::uint32_t>(30, 20), sleeps);
  EXPECT_EQ(Packet(RequestBody(COleDateTime(static_cast<std::int64_t>(kT0 + 29)))).vec(), PeerReceives());
}

struct MismatchCase {
  std::string group;
  std::vector<std::int32_t> types;
  bool fits;
};

TEST_F(NetDBAsyncTest, FieldTypesMustFitTheGroup) {
  // In turn: a fit, float and integer swapped, one type short, an object that is not a group, a
  // group with an event, and a name that does not exist.
  const MismatchCase cases[] = {{"G", {10, 1, 1, 2, 3}, true},   {"G", {10, 1, 2, 1, 3}, false},
                                {"G", {10, 1, 1, 2}, false},     {"n", {10, 1, 1, 2, 3}, false},
                                {"GE", {10, 1, 1, 4}, false},    {"none", {10, 1}, false}};
  for (const MismatchCase& c : cases) {
    SCOPED_TRACE(c.group);
    // Each case needs a fresh centre and device. TearDown also returns the exchange slot; there
    // are six cases, but only five slots to hand out.
    TearDown();
    SetUp();
    storage.stored.clear();
    groupName = c.group;
    Start();
    Pass();
    CTestBytes body;
    body.Str("BEGIN").I32(0).Str("HEAD").I32(static_cast<std::int32_t>(c.types.size()));
    for (std::int32_t t : c.types) body.I32(t);
    // Zero records are enough, because the type list is checked on its own.
    body.Str("HEAD").Str("END");
    PeerSends(Packet(body));
    Pass();
    EXPECT_EQ(c.fits, device->IsRunning());
    EXPECT_EQ(GbkFromUtf8(c.fits ? "成功" : "组对象类型不匹配"), Text(status));
    // After a mismatch the device stops running and sends no further request.
    EXPECT_EQ(c.fits ? 1u : 0u, PeerReceives().empty() ? 0u : 1u);
  }
}

TEST_F(NetDBAsyncTest, DamagedAnswersAreCountedAndTheExchangeGoesOn) {
  Start();
  Pass();
  // Announces more records than it holds.
  CTestBytes inflated = AnswerBody(2);
  std::vector<BYTE> bytes = inflated.vec();
  // Index 9 lies just behind the length word and the five letters of "BEGIN". Counts are stored
  // low byte first, so the 2 becomes 0x40 and the answer claims 64 records while holding two.
  bytes[4 + 5] = 0x40;  // the record count's high byte
  PeerSends(Packet(CTestBytes().Raw(bytes)));
  Pass();
  EXPECT_TRUE(storage.stored.empty());
  EXPECT_EQ(1, device->GetBadPackets());
  EXPECT_FALSE(PeerReceives().empty());  // the request goes out all the same
  // A text that runs past the end, then a whole answer.
  CTestBytes cut;
  cut.Str("BEGIN").I32(1).Str("HEAD").I32(5).I32(10).I32(1).I32(1).I32(2).I32(3).Str("HEAD");
  // The record is whole up to its text, which announces 1000 characters and brings none.
  cut.I32(kT0).I32(0).I32(1).F32(1.0f).I32(1000);
  PeerSends(Packet(cut));
  Pass();
  EXPECT_EQ(2, device->GetBadPackets());
  PeerSends(Packet(AnswerBody(1)));
  Pass();
  EXPECT_EQ(1u, storage.stored.size());
}

TEST_F(NetDBAsyncTest, ProviderAnswersTheFirstRequestAndTheThirtyFirstRepeat) {
  role = 0;
  Start();
  // The reply stays in storage through all the repeats below, so silence there comes from the
  // repeat rule and not from missing data.
  StoreAnswerBlock(AnswerBody(2));
  Pass();
  const COleDateTime initial(1900, 1, 1, 0, 0, 0);
  PeerSends(Packet(RequestBody(initial)));
  Pass();
  // The packet carries the stored body without the block's own length word.
  EXPECT_EQ(Packet(AnswerBody(2)).vec(), PeerReceives());
  EXPECT_EQ(GbkFromUtf8("数据发送成功"), Text(status));
  // A request for the same time as the last one is counted and left unanswered up to 30 times. The
  // 31st repeat is answered and sets the count back to 0.
  for (int repeat = 1; repeat <= 30; ++repeat) {
    PeerSends(Packet(RequestBody(initial)));
    Pass();
    ASSERT_TRUE(PeerReceives().empty()) << repeat;
  }
  EXPECT_EQ(30, device->GetRepeatCount());
  PeerSends(Packet(RequestBody(initial)));
  Pass();
  // Answered: the repeat's status gives way to the answer's in the same pass.
  EXPECT_EQ(Packet(AnswerBody(2)).vec(), PeerReceives());
  EXPECT_EQ(GbkFromUtf8("数据发送成功"), Text(status));
  EXPECT_EQ(0, device->GetRepeatCount());
  // Nothing newer in storage.
  storage.reply.RemoveAll();
  // A different time is not a repeat, so the device does ask storage, and the empty reply leads to
  // the "no data" status and a stopped device.
  PeerSends(Packet(RequestBody(COleDateTime(2021, 1, 1, 0, 0, 0))));
  Pass();
  EXPECT_TRUE(PeerReceives().empty());
  EXPECT_EQ(GbkFromUtf8("没有需要的数据"), Text(status));
  EXPECT_FALSE(device->IsRunning());
}

TEST_F(NetDBAsyncTest, AnAnswerTheSocketRefusesIsReportedAsNotSent) {
  role = 0;
  kind = VEXO_PORT_TCPIP;
  Start();
  StoreAnswerBlock(AnswerBody(2));
  Pass();
  // Set after the initialising pass, so only the answer itself meets the refusal.
  port->sendRefused = true;
  PeerSends(Packet(RequestBody(COleDateTime(1900, 1, 1, 0, 0, 0))));
  Pass();
  EXPECT_TRUE(PeerReceives().empty());
  EXPECT_EQ(GbkFromUtf8("发送数据失败"), Text(status));
}

TEST_F(NetDBAsyncTest, OverATcpParentPacketsAreTakenOnceAndLeaveTheBuffer) {
  kind = VEXO_PORT_TCPIP;
  Start();
  Pass();
  PeerSends(Packet(AnswerBody(2)));
  Pass();
  EXPECT_EQ(2u, storage.stored.size());
  EXPECT_TRUE(device->GetReceiveBuffer().IsEmpty());
  Pass();  // nothing new arrived: nothing stored again
  EXPECT_EQ(2u, storage.stored.size());
  // Both passes after the first send a request, and the time asked for is the same since nothing
  // new was stored.
  EXPECT_EQ(Packet(RequestBody(COleDateTime(static_cast<std::int64_t>(kT0 + 1)))).vec().size() * 2,
            PeerReceives().size());
}

TEST_F(NetDBAsyncTest, ASixthDeviceHasNoSlotAndDoesNotRun) {
  // Five devices take slots 0 to 4, which leaves none for the sixth.
  Start(6);
  auto* sixth = dynamic_cast<CDevNetDBAsync*>(port->GetChild(5));
  ASSERT_NE(nullptr, sixth);
  EXPECT_EQ(-1, sixth->GetExchangeSlot());
  // Several calls, because a single pass would prove little: the first one of a run only
  // initialises anyway.
  sixth->Collect(0);
  sixth->Collect(0);
  sixth->Collect(0);
  EXPECT_FALSE(sixth->IsRunning());
  EXPECT_TRUE(PeerReceives().empty());
  // The run stop gives the slots back for the next run.
  port->StopRun();
  // Getting slot 0 again shows that the whole range was released.
  EXPECT_EQ(0, database.AllocExchangeSlot());
}

TEST_F(NetDBAsyncTest, ADeviceWithoutChannelsStillExchanges) {
  withChannels = false;
  Start();
  Pass();
  PeerSends(Packet(AnswerBody(1)));
  Pass();
  EXPECT_EQ(1u, storage.stored.size());
  EXPECT_FALSE(PeerReceives().empty());
  // Without channels there is nowhere to show status or time, yet records are still stored and
  // requests sent.
  EXPECT_EQ(0, device->GetExchangeChannelCount());
}

TEST_F(NetDBAsyncTest, WritesChangeNothing) {
  Start();
  // The command is accepted with 0 but reaches neither storage nor the peer.
  EXPECT_EQ(0, device->WriteChannel(std::make_unique<CString>("VEXO_WRITE(0=5)")));
  EXPECT_TRUE(storage.requests.empty());
  EXPECT_TRUE(PeerReceives().empty());
}

TEST_F(NetDBAsyncTest, StreamFormRoundTrips) {
  Start();
  CByteStream out(1);
  device->StoreStream(out);
  out.Finish();
  EXPECT_EQ(DeviceBytes("db0").vec(), out.GetDataOrNull()->vec());
  EXPECT_EQ(CString("G"), device->GetGroupName());
  EXPECT_EQ(1, device->GetRole());
}

}  // namespace
