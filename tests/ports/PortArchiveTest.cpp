// The archive form of the port and link devices, read from hand-written
// archive bytes and compared with the same device read from its stream form.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "devices/DevObj.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "ports/DevCommBase.h"
#include "ports/DevCommModem.h"
#include "ports/DevCommMoxa.h"
#include "ports/DevCommTcpip.h"
#include "ports/DevHalComm.h"
#include "ports/DevHalTcpip.h"
#include "ports/LinkDevices.h"
#include "ports/PortDevices.h"
#include "support/ArchiveBytes.h"
#include "support/ArchiveObjects.h"
#include "support/ByteBuilder.h"

namespace {

namespace ab = archive_bytes;
using ab::Bytes;
using ab::Cat;
using ab::Count;
using ab::Long;
using ab::ShortText;

// The device base with no channels and no children.
Bytes Base(const std::string& name) {
  // The fourth count is that of the children: the damaged-archive test writes these same fields by
  // hand with a 1 there and puts a child object right after it.
  return Cat({Count(0), Count(0), Count(0), Count(0), ShortText(name), ShortText("desc"), Long(11), Long(12), Long(0),
              Long(1), Long(500), Long(0), Long(1), Long(0)});
}
// Holds the same values in the same order as Base, with the counts written as 32-bit integers. The
// two must change together, since devices loaded from Base bytes are compared with this stream.
CTestBytes StreamBase(const std::string& name) {
  return CTestBytes().I32(0).I32(0).I32(0).I32(0).Str(name).Str("desc").I32(11).I32(12).I32(0).I32(1).I32(500).I32(0)
      .I32(1).I32(0);
}

template <class T>
std::unique_ptr<T> Load(const Bytes& bytes, CObject* document = nullptr) {
  return ab::LoadObject<T>(bytes, document);
}

Bytes Stored(const CObject& object) { return ab::StoredObject(object); }

std::vector<BYTE> StreamOf(const CDevObj& device) {
  CByteStream out(1);
  device.StoreStream(out);
  out.Finish();
  // A stream without a data object gives an empty vector, so the caller's comparison reports a
  // mismatch instead of a null being dereferenced.
  return out.GetDataOrNull() ? out.GetDataOrNull()->vec() : std::vector<BYTE>{};
}

class PortArchive : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test works with a half-filled
  // factory.
  void SetUp() override {
    ASSERT_TRUE(RegisterPortDevices(factory));
    ASSERT_TRUE(RegisterLinkDevices(factory));
  }
  CDevFactory factory;
};

// A stored compiled-code block that is not empty: read and dropped.
const Bytes kCodeBlock = Cat({Count(3), {0x01, 0xFF, 0x00}});

TEST_F(PortArchive, SerialPortDeviceIgnoresStoredCodeBlocks) {
  Bytes fields;
  // Mostly distinct values make two swapped fields show up. The eighth is 0x13 in place of 8, and
  // the loop that builds the twin must make the same substitution.
  for (std::uint32_t v = 1; v <= 16; ++v) fields = Cat({fields, Long(v == 8 ? 0x13 : v)});
  // The head stops just before the three code blocks and the tail starts just after them, so the
  // same pieces build both the input and the expected output.
  const Bytes head = Cat({ab::NewClass("CDevHalComm"), Base("COM"), Count(1), ShortText("kid"), Count(1),
                          ShortText("123")});
  const Bytes tail = Cat({fields, ShortText("r"), Long(77)});
  // Two filled blocks and an empty one. If loading took a block's count but not its bytes, 01 FF
  // 00 would be read as the next fields and everything in the tail would shift.
  auto device = Load<CDevHalComm>(Cat({head, kCodeBlock, kCodeBlock, Count(0), tail}));
  ASSERT_NE(device, nullptr);
  // The stream form has no place for the code blocks: the sixteen numbers follow the second text
  // array directly.
  CTestBytes twin = StreamBase("COM").I32(1).Str("kid").I32(1).Str("123");
  for (std::int32_t v = 1; v <= 16; ++v) twin.I32(v == 8 ? 0x13 : v);
  twin.Str("r").I32(77);
  EXPECT_EQ(StreamOf(*device), twin.vec());
  // Storing writes the three blocks empty.
  EXPECT_EQ(Stored(*device), Cat({head, Count(0), Count(0), Count(0), tail}));
}

TEST_F(PortArchive, TcpipPortDeviceIgnoresStoredCodeBlocks) {
  const Bytes tail = Cat({ShortText("10.0.0.1"), ShortText("10.0.0.2"), Long(502), Long(503), Long(1), Long(0)});
  const Bytes head = Cat({ab::NewClass("CDevHalTcpip"), Base("TCP")});
  // The filled blocks are the first and the third here, so an empty block between two filled ones
  // is covered as well.
  auto device = Load<CDevHalTcpip>(Cat({head, kCodeBlock, Count(0), kCodeBlock, tail}));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(StreamOf(*device),
            StreamBase("TCP").Str("10.0.0.1").Str("10.0.0.2").I32(502).I32(503).I32(1).I32(0).vec());
  EXPECT_EQ(Stored(*device), Cat({head, Count(0), Count(0), Count(0), tail}));
  // A block count past the bytes is refused.
  const Bytes cut = Cat({head, Count(0x4000)});
  // The count announces 16384 bytes, but the archive ends right after it.
  CArchive ar(cut.data(), cut.size());
  EXPECT_THROW(ReadObjectAs<CDevObj>(ar), CArchiveException);
}

TEST_F(PortArchive, LinkDevicesCarryTheirPropertiesAsThreeTextArrays) {
  struct Case {
    const char* name;
    std::int32_t typeId;
  };
  // The three classes share one layout, so the bytes differ only in the class name and the results
  // only in type id and class.
  for (const Case& c : {Case{"CDevCommTcpip", 33}, Case{"CDevCommMoxa", 36}, Case{"CDevCommModem", 37}}) {
    // The arrays hold names, values and options, each with its own count. The option literal is
    // split after \x01 because a hex escape takes in every hex digit that follows: unsplit, \x012
    // would be the single character 0x12.
    const Bytes bytes = Cat({ab::NewClass(c.name), Base("link"), Count(2), ShortText("n1"), ShortText("n2"), Count(2),
                             ShortText("1 - a"), ShortText("2"), Count(2), ShortText("1 - a\x01" "2 - b"),
                             ShortText("")});
    auto device = Load<CDevCommBase>(bytes);
    ASSERT_NE(device, nullptr) << c.name;
    EXPECT_EQ(device->GetDevType(), c.typeId);
    // The device is held through its base class, so the runtime class shows which derived class
    // the archive really created.
    EXPECT_STREQ(device->GetRuntimeClass()->m_lpszClassName, c.name);
    EXPECT_EQ(device->GetPropertyNames().vec(), (std::vector<CString>{"n1", "n2"}));
    EXPECT_EQ(device->GetPropertyValues().vec(), (std::vector<CString>{"1 - a", "2"}));
    EXPECT_EQ(device->GetPropertyOptions().vec(), (std::vector<CString>{"1 - a\x01" "2 - b", ""}));
    EXPECT_EQ(StreamOf(*device), StreamBase("link").I32(2).Str("n1").Str("n2").I32(2).Str("1 - a").Str("2").I32(2)
                                     .Str("1 - a\x01" "2 - b").Str("").vec());
    // No code blocks are dropped in this layout, so storing has to give back the input bytes
    // unchanged.
    EXPECT_EQ(Stored(*device), bytes);
  }
}

TEST_F(PortArchive, TheClassNamesCreateTheRightClasses) {
  // The cast gives null both for a name that creates nothing and for an object of another class,
  // so one check covers both. The device itself is dropped at the end of the statement.
  EXPECT_NE(dynamic_cast<CDevCommTcpip*>(factory.CreateDeviceByClass("CDevCommTcpip").get()), nullptr);
  EXPECT_NE(dynamic_cast<CDevCommMoxa*>(factory.CreateDeviceByClass("CDevCommMoxa").get()), nullptr);
  EXPECT_NE(dynamic_cast<CDevCommModem*>(factory.CreateDeviceByClass("CDevCommModem").get()), nullptr);
  EXPECT_NE(dynamic_cast<CDevHalComm*>(factory.CreateDeviceByClass("CDevHalComm").get()), nullptr);
  EXPECT_NE(dynamic_cast<CDevHalTcpip*>(factory.CreateDeviceByClass("CDevHalTcpip").get()), nullptr);
  // The link base is no device of its own.
  EXPECT_EQ(factory.CreateDeviceByClass("CDevCommBase"), nullptr);
  const Bytes base = Cat({ab::NewClass("CDevCommBase"), Base("link")});
  CArchive ar(base.data(), base.size());
  // An archive that names the link base must throw, whereas the factory answers the same name with
  // null.
  EXPECT_THROW(ar.ReadObject(), CArchiveException);
  for (const char* name : {"CDevCommTcpip", "CDevCommMoxa", "CDevCommModem"}) {
    const CRuntimeClass* record = RuntimeClasses().Find(name);
    // Must be fatal, as the record is dereferenced next.
    ASSERT_NE(record, nullptr) << name;
    EXPECT_TRUE(record->IsDerivedFrom(&CDevCommBase::kClass));
    EXPECT_EQ(record->m_wSchema, 0);
  }
}

// Random bytes changed and random cuts of the port and link archives: each
// load throws the archive's error or takes a device that writes back what
// it reads again.
TEST_F(PortArchive, DamagedArchivesLoadWholeOrThrow) {
  Bytes fields;
  for (std::uint32_t v = 1; v <= 16; ++v) fields = Cat({fields, Long(v)});
  const std::vector<Bytes> archives = {
      Cat({ab::NewClass("CDevHalComm"), Base("COM"), Count(1), ShortText("kid"), Count(1), ShortText("123"), kCodeBlock,
           kCodeBlock, kCodeBlock, fields, ShortText("r"), Long(77)}),
      Cat({ab::NewClass("CDevHalTcpip"), Base("TCP"), kCodeBlock, Count(0), Count(0), ShortText("10.0.0.1"),
           ShortText("10.0.0.2"), Long(502), Long(503), Long(1), Long(0)}),
      Cat({ab::NewClass("CDevCommModem"), Base("link"), Count(2), ShortText("n1"), ShortText("n2"), Count(2),
           ShortText("1 - a"), ShortText("2"), Count(2), ShortText("1 - a\x01" "2 - b"), ShortText("")}),
      // A serial port carrying a UDP link as its child.
      Cat({ab::NewClass("CDevHalComm"), Count(0), Count(0), Count(0), Count(1), ab::NewClass("CDevCommTcpip"),
           Base("udp"), Count(0), Count(0), Count(0), ShortText("COM"), ShortText(""), Long(0), Long(0), Long(0),
           Long(1), Long(500), Long(0), Long(1), Long(0), Count(0), Count(0), Count(0), Count(0), Count(0), fields,
           ShortText(""), Long(0)}),
  };
  // The fixed seed repeats the same number sequence on each run, so the round printed by a failure
  // can be reproduced.
  std::mt19937 random(7103);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = archives[static_cast<size_t>(round) % archives.size()];
    const int flips = 1 + static_cast<int>(random() % 4);
    // The new byte may equal the old one, so a round can also leave its archive unchanged.
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<BYTE>(random());
    // Five and four share no factor, so the cuts reach all four archives: rounds 0, 5, 10 and 15
    // cut archives 0, 1, 2 and 3. The new length runs from 0 to one less than the old.
    if (round % 5 == 0) bytes.resize(random() % bytes.size());
    std::unique_ptr<CDevObj> device;
    try {
      CArchive ar(bytes.data(), bytes.size());
      device = ReadObjectAs<CDevObj>(ar);
    } catch (const CArchiveException&) {
      // This is the one accepted error; an exception of another type leaves the loop and fails the
      // test.
      continue;
    }
    if (device == nullptr) continue;
    // The first stored form is the reference, not the damaged input, because loading drops code
    // blocks and storing writes them empty. The second read stands outside the try block, so an
    // error there fails the test.
    const Bytes written = Stored(*device);
    CArchive in(written.data(), written.size());
    std::unique_ptr<CDevObj> copy = ReadObjectAs<CDevObj>(in);
    ASSERT_NE(copy, nullptr) << round;
    EXPECT_EQ(Stored(*copy), written) << round;
  }
}

}  // namespace
