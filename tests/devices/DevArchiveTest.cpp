// The archive form of the device base, the processing methods and groups,
// the driver-library, protocol and network database devices, read from
// hand-written archive bytes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/CommProtocol.h"
#include "devices/DevDealGroup.h"
#include "devices/DevDll.h"
#include "devices/DevObj.h"
#include "devices/DevRegistry.h"
#include "devices/HisSyncProtocol.h"
#include "devices/NetDBAsync.h"
#include "devices/NetDataProtocol.h"
#include "devices/DevTestStreams.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/ArchiveBytes.h"
#include "support/ArchiveObjects.h"

namespace {

namespace ab = archive_bytes;
using ab::Bytes;
using ab::Cat;
using ab::Count;
using ab::Long;
using ab::ShortText;

// The id has to differ from those that RegisterDriverDevices and RegisterProtocolDevices take, 30
// to 32 among them, because CFakeDevDoc registers it in the same factory before them.
constexpr std::int32_t kArchTestType = 91;

// A device with the base's fields only.
class CArchTestDev : public CDevObj {
public:
  static const CRuntimeClass kClass;
  // Stored writes the class name of this record, so the override is what lets a loaded device be
  // compared with bytes that start with NewClass("CArchTestDev").
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetDevType() const override { return kArchTestType; }
};
const CRuntimeClass CArchTestDev::kClass{"CArchTestDev", 0, &CDevObj::kClass, CreateObjectOf<CArchTestDev>};

// The device document as the device archives see it.
class CFakeDevDoc : public CObject, public IDevArchiveDocument {
public:
  // The checks are EXPECT and not ASSERT because a fatal gtest assertion returns from the function
  // and cannot be used in a constructor. Each document brings its own factory, so the same class
  // record is registered again for every document made, and that has to count as added each time.
  CFakeDevDoc() {
    EXPECT_EQ(factory.Register(kArchTestType, &CArchTestDev::kClass), CDevFactory::RegisterResult::added);
    EXPECT_TRUE(RegisterDriverDevices(factory));
    EXPECT_TRUE(RegisterProtocolDevices(factory));
  }
  CDevLoadContext* GetDeviceLoadContext() override { return &context; }
  void MakeCurrentDeviceDocument() override { ++madeCurrent; }

  // Declared before context, which is built from it: members are initialised in the order of
  // declaration.
  CDevFactory factory;
  CDevLoadContext context{factory};
  int madeCurrent = 0;
};

// The device base in the archive form: one channel "ch" (data id 7, float
// input), the children's bytes (count first), then the texts and items 7
// to 14.
Bytes Base(const std::string& name, std::uint32_t enabled, const Bytes& children = Count(0),
           std::uint32_t word4 = 0, std::uint32_t period = 500) {
  // The last eight words are items 7 to 14. The enabled flag is the last but one and setting word
  // 4 is the last, and the stream form ends in the same order. Tests that look at bytes from the
  // end rely on this.
  return Cat({Count(1), ShortText("ch"), Count(1), Long(7), Count(1), Long(2), children, ShortText(name),
              ShortText("desc"), Long(11), Long(12), Long(0), Long(13), Long(period), Long(0), Long(enabled),
              Long(word4)});
}

template <class T>
std::unique_ptr<T> Load(const Bytes& bytes, CObject* document = nullptr) {
  // The document is what a device reaches its load context through. The processing methods are
  // loaded without one.
  return ab::LoadObject<T>(bytes, document);
}

Bytes Stored(const CObject& object) { return ab::StoredObject(object); }

std::vector<BYTE> StreamOf(const CDevObj& device) { return Written(device); }

// --- device base ------------------------------------------------------------------

TEST(DevObjArchive, EnabledIsNormalisedTheOtherWayRoundFromTheStream) {
  struct Case {
    std::uint32_t stored;
    std::int32_t fromArchive;
    std::int32_t fromStream;
  };
  // The archive takes any nonzero word as 1, while the stream takes 1 alone as 1 and anything else
  // as 0. So 2 gives 1 from the archive and 0 from the stream, and 0xFFFFFFFF does the same; 0 and
  // 1 read alike in both.
  const Case cases[] = {{2, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0xFFFFFFFFu, 1, 0}};
  for (const Case& c : cases) {
    CFakeDevDoc doc;
    auto device = Load<CArchTestDev>(Cat({ab::NewClass("CArchTestDev"), Base("d", c.stored)}), &doc);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetEnabled(), c.fromArchive) << c.stored;
    // An archive load sets the configured flag along with the current one. They part later, when
    // SetEnabled changes the current flag alone.
    EXPECT_EQ(device->GetConfiguredEnabled(), c.fromArchive) << c.stored;

    // The stream form carries no class name, so the test makes the device itself and lets it read
    // its fields. The archive creates the object from the name in the bytes.
    CArchTestDev fromStream;
    // The same fields as Base writes, in the same order, with the counts as full 32-bit words.
    auto in = Reading(CTestBytes().I32(1).Str("ch").I32(1).I32(7).I32(1).I32(2).I32(0).Str("d").Str("desc")
                          .I32(11).I32(12).I32(0).I32(13).I32(500).I32(0).I32(static_cast<std::int32_t>(c.stored))
                          .I32(0));
    ASSERT_TRUE(fromStream.LoadStream(*in, doc.context));
    EXPECT_EQ(fromStream.GetEnabled(), c.fromStream) << c.stored;
  }
}

TEST(DevObjArchive, ChildrenComeBackByClassAndTheDocumentBecomesCurrent) {
  CFakeDevDoc doc;
  // Starting at 4 and not 0 shows that the ids are taken from the context's counter: the top
  // device gets 4 and its child 5.
  doc.context.deviceCounter = 4;
  // The child is of the class already stored: tag 0x8000 | class index 1.
  const Bytes children = Cat({Count(1), ab::Word(0x8001), Base("kid", 1)});
  // The class of the top device is the first thing the archive records, so it gets index 1; index
  // 0 stands for the null object. A child placed after another new class would need a different
  // tag.
  auto device = Load<CArchTestDev>(Cat({ab::NewClass("CArchTestDev"), Base("top", 1, children)}), &doc);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetName(), "top");
  EXPECT_EQ(device->GetDescription(), "desc");
  EXPECT_EQ(device->GetChannelNames(), std::vector<CString>{"ch"});
  EXPECT_EQ(device->GetChannelDataIds(), std::vector<std::int32_t>{7});
  EXPECT_EQ(device->GetChannelKinds(), std::vector<std::int32_t>{2});
  EXPECT_EQ(device->GetCollectPeriod(), 500);
  ASSERT_EQ(device->GetChildCount(), 1);
  CDevObj* child = device->GetChild(0);
  EXPECT_NE(dynamic_cast<CArchTestDev*>(child), nullptr);
  EXPECT_EQ(child->GetName(), "kid");
  EXPECT_EQ(child->GetParent(), device.get());
  // Numbered in load order from the document's counter.
  EXPECT_EQ(device->GetDeviceId(), 4);
  EXPECT_EQ(child->GetDeviceId(), 5);
  // One call for the top device and one for its child.
  EXPECT_EQ(doc.madeCurrent, 2);
}

TEST(DevObjArchive, StoringWritesConfiguredEnabledInPlaceOfEnabled) {
  CFakeDevDoc doc;
  const Bytes bytes = Cat({ab::NewClass("CArchTestDev"), Base("d", 1)});
  auto device = Load<CArchTestDev>(bytes, &doc);
  ASSERT_NE(device, nullptr);
  // This changes the current flag and leaves the configured one at 1, so the archive stored next
  // still equals the bytes that were loaded.
  device->SetEnabled(0);
  EXPECT_EQ(Stored(*device), bytes);
  // The stream writes the enabled flag as it is now.
  const std::vector<BYTE> stream = StreamOf(*device);
  // Keeps the subtraction in the next check from wrapping round on a short stream.
  ASSERT_GE(stream.size(), 8u);
  // The stream ends with two 4-byte words, enabled and then setting word 4, so the enabled flag
  // starts eight bytes before the end.
  EXPECT_EQ(stream[stream.size() - 8], 0);
}

TEST(DevObjArchive, UnknownChildClassAndCutArchivesAreRefused) {
  CFakeDevDoc doc;
  const Bytes whole = Cat({ab::NewClass("CArchTestDev"), Base("top", 1, Cat({Count(1), ab::Word(0x8001), Base("kid", 1)}))});
  // Each proper prefix is tried, from the empty archive up to one byte short of the whole. The
  // complete archive is left out, since that one loads.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
    CArchive ar(part.data(), part.size());
    // The document is set so that the cut archive has what a good load has, apart from the missing
    // bytes.
    ar.m_pDocument = &doc;
    EXPECT_THROW(ReadObjectAs<CDevObj>(ar), CArchiveException) << cut;
  }
  const Bytes unknown = Cat({ab::NewClass("CArchTestDev"), Base("top", 1, Cat({Count(1), ab::NewClass("CNoSuchDev")}))});
  CArchive ar(unknown.data(), unknown.size());
  EXPECT_THROW(ReadObjectAs<CDevObj>(ar), CArchiveException);
  // A child count the bytes cannot hold is refused before anything is made.
  const Bytes huge = Cat({ab::NewClass("CArchTestDev"), Base("top", 1, Cat({Count(0xFFFF), Long(0x7FFFFFFF)}))});
  CArchive big(huge.data(), huge.size());
  EXPECT_THROW(ReadObjectAs<CDevObj>(big), CArchiveException);
}

TEST(DevFactory, CreatesByTypeIdAndByClassNameFromOneTable) {
  CDevFactory factory;
  ASSERT_TRUE(RegisterDriverDevices(factory));
  ASSERT_TRUE(RegisterProtocolDevices(factory));
  struct Case {
    std::int32_t typeId;
    const char* name;
  };
  // Id and class name must lead to the same class, so each is created one way and checked by the
  // other: the device made by id is asked for its class name, the one made by name for its type
  // id.
  for (const Case& c : {Case{30, "CDevDll"}, Case{31, "CDevNetDBAsync"}, Case{32, "CDevCommProtocol"}}) {
    auto byId = factory.CreateDevice(c.typeId);
    auto byName = factory.CreateDeviceByClass(c.name);
    ASSERT_NE(byId, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_STREQ(byId->GetRuntimeClass()->m_lpszClassName, c.name);
    EXPECT_EQ(byName->GetDevType(), c.typeId);
    // Registering with the factory also enters the class in the process-wide class list, where an
    // archive finds it by name.
    EXPECT_NE(RuntimeClasses().Find(c.name), nullptr);
  }
  // Nothing was registered under 27, and CDevObj is a base that was never entered in the table.
  // Both requests give null and do not throw.
  EXPECT_EQ(factory.CreateDevice(27), nullptr);
  EXPECT_EQ(factory.CreateDeviceByClass("CDevObj"), nullptr);
}

TEST(DevFactory, ATypeIdOrClassNameGivenTwiceFailsLoudly) {
  CDevFactory factory;
  ASSERT_TRUE(RegisterDriverDevices(factory));
  const char* failed = nullptr;
  // The second pass stops at a class that is already there and hands its name back through the
  // pointer.
  EXPECT_FALSE(RegisterDriverDevices(factory, &failed));
  EXPECT_STREQ(failed, "CDevDll");
  // Id and name are checked separately. Here 77 is free but the name is in use; in the next call
  // the class is new to this factory but 30 is in use.
  EXPECT_EQ(factory.Register(77, &CDevDll::kClass), CDevFactory::RegisterResult::nameTaken);
  EXPECT_EQ(factory.Register(30, &CArchTestDev::kClass), CDevFactory::RegisterResult::idTaken);
  EXPECT_EQ(factory.Register(78, &CDevObj::kClass), CDevFactory::RegisterResult::badRecord);
  // Another record under a name the class list holds already.
  static const CRuntimeClass impostor{"CDevDll", 0, &CDevObj::kClass, CreateObjectOf<CArchTestDev>};
  CDevFactory other;
  // This factory is empty, so the clash can only come from the process-wide list, which has held
  // CDevDll since the first registration above. The refused id must not be left behind in the
  // table, as the null from CreateDevice shows.
  EXPECT_EQ(other.Register(79, &impostor), CDevFactory::RegisterResult::nameTaken);
  EXPECT_EQ(other.CreateDevice(79), nullptr);
}

// --- processing methods and groups ------------------------------------------------

TEST(DevDealArchive, EveryMethodRoundTripsItsFields) {
  struct Case {
    const char* name;
    std::int32_t code;
    Bytes fields;
  };
  using ab::Float;
  // The checks after the loop pick entries 0 and 5 by index, so a new case belongs at the end.
  // Words such as 0xFFFFFFFF and 0xFFFFFFFE are -1 and -2 when read as signed numbers. Methods
  // without settings have empty fields and consist of their class name alone.
  const std::vector<Case> cases = {
      {"CDevDealMethodCBJS", 0x101,
       Cat({Count(2), Float(0), Float(100), Count(2), Float(0), Float(10), Long(5), Long(3)})},
      {"CDevDealMethodCBJSZDY", 0x102, Cat({Count(1), Float(1.5f), Count(1), Float(2.5f), Long(1)})},
      {"CDevDealMethodDS", 0x103, {}},
      {"CDevDealMethodDXS", 0x104,
       Cat({Float(1), Long(1), Float(2), Long(2), Float(3), Long(0xFFFFFFFF), Float(0), Long(1), Float(0), Long(1),
            Float(5), Long(0xFFFFFFFE)})},
      {"CDevDealMethodGCZH", 0x105, Cat({Float(4), Long(0), Float(20), Long(1), Float(0), Long(0), Float(100), Long(0)})},
      {"CDevDealMethodHSDY", 0x106, Cat({Count(2), Long(3), Long(4), Long(5), ShortText("lib.so"), ShortText("f")})},
      {"CDevDealMethodKF", 0x107, {}},
      {"CDevDealMethodLB", 0x108, {}},
  };
  // The bytes name the method classes, so these must be in the class list before anything is
  // loaded. Several tests in this program call it, and a repeated call has to succeed too.
  ASSERT_TRUE(RegisterDealMethodClasses());
  for (const Case& c : cases) {
    const Bytes bytes = Cat({ab::NewClass(c.name), c.fields});
    auto method = Load<CDevDealMethodBase>(bytes);
    ASSERT_NE(method, nullptr) << c.name;
    EXPECT_EQ(method->GetTypeCode(), c.code) << c.name;
    // Byte equality shows that storing mirrors loading, but two fields swapped in both directions
    // would still pass. That is why two of the methods are checked field by field below.
    EXPECT_EQ(Stored(*method), bytes) << c.name;
  }
  auto table = Load<CDevDealMethodCBJS>(Cat({ab::NewClass("CDevDealMethodCBJS"), cases[0].fields}));
  // The engineering values come before the signal values in the archive: 0 and 100 first, then 0
  // and 10.
  EXPECT_EQ(table->m_engineering, (std::vector<float>{0, 100}));
  EXPECT_EQ(table->m_signal, (std::vector<float>{0, 10}));
  EXPECT_EQ(table->m_nTableWord, 5);
  EXPECT_EQ(table->m_nRefChannel, 3);
  auto function = Load<CDevDealMethodHSDY>(Cat({ab::NewClass("CDevDealMethodHSDY"), cases[5].fields}));
  EXPECT_EQ(function->m_inputs, (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(function->m_nOperation, 5);
  EXPECT_EQ(function->m_strLibrary, "lib.so");
  EXPECT_EQ(function->m_strFunction, "f");
}

// A group of one reciprocal over the given range.
Bytes GroupArchive(std::uint32_t first, std::uint32_t last) {
  // The order is the method count, the methods themselves, the first and last channel, then the
  // name. The group is written without a class name of its own, so it can be placed inside a
  // device's bytes or read directly by CDevDealGroup::Serialize.
  return Cat({Count(1), ab::NewClass("CDevDealMethodDS"), Long(first), Long(last), ShortText("g")});
}

TEST(DevDealArchive, AReversedRangeIsSwappedByTheArchiveOnly) {
  ASSERT_TRUE(RegisterDealMethodClasses());
  const std::vector<std::int32_t> kinds(7, 2);
  CDevDealGroup fromArchive;
  {
    const Bytes bytes = GroupArchive(5, 3);
    CArchive ar(bytes.data(), bytes.size());
    fromArchive.Serialize(ar);
    // Nothing may be left over: in a device archive the next field starts right after the group.
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
  }
  EXPECT_EQ(fromArchive.m_nFirst, 3);
  EXPECT_EQ(fromArchive.m_nLast, 5);
  DealValues work(7, 4.0f);
  DealValues current(7, 4.0f);
  fromArchive.ApplyInput(work, current, kinds);
  // The stored range 5 to 3 became 3 to 5, both ends included. Channels 3, 4 and 5 hold 1 / 4 =
  // 0.25 and the others keep 4.
  EXPECT_EQ(current, (DealValues{4, 4, 4, 0.25f, 0.25f, 0.25f, 4}));

  CDevDealGroup fromStream;
  // The stream names the method by its type code, 0x103, where the archive has the class name
  // CDevDealMethodDS.
  auto in = Reading(CTestBytes().I32(1).I32(0x103).I32(5).I32(3).Str("g"));
  ASSERT_TRUE(fromStream.LoadStream(*in));
  DealValues work2(7, 4.0f);
  DealValues current2(7, 4.0f);
  fromStream.ApplyInput(work2, current2, kinds);
  // The range stays 5 to 3, which covers no channel, so the values come out unchanged.
  EXPECT_EQ(current2, DealValues(7, 4.0f));
}

TEST(DevDealArchive, AGroupWithAnUnknownMethodClassKeepsWhatItHad) {
  ASSERT_TRUE(RegisterDealMethodClasses());
  CDevDealGroup group;
  {
    const Bytes bytes = GroupArchive(1, 2);
    CArchive ar(bytes.data(), bytes.size());
    group.Serialize(ar);
  }
  const Bytes bad = Cat({Count(1), ab::NewClass("CDevDealMethodXX"), Long(0), Long(0), ShortText("x")});
  CArchive ar(bad.data(), bad.size());
  // The group is read in full before its members are replaced. The throw comes while the method is
  // being read, and the one method and the name "g" from the first load are still there.
  EXPECT_THROW(group.Serialize(ar), CArchiveException);
  ASSERT_EQ(group.m_methods.size(), 1u);
  EXPECT_EQ(group.m_strName, "g");
  // A device is no method.
  CFakeDevDoc doc;
  // CFakeDevDoc has registered CArchTestDev, so this class name can be found, unlike
  // CDevDealMethodXX above.
  const Bytes wrong = Cat({Count(1), ab::NewClass("CArchTestDev"), Base("d", 1), Long(0), Long(0), ShortText("x")});
  CArchive ar2(wrong.data(), wrong.size());
  EXPECT_THROW(group.Serialize(ar2), CArchiveException);
}

// --- driver-library device --------------------------------------------------------

// The driver-library device: the base (setting word 4 given), then its
// channel settings with one processing group.
Bytes DllArchive(std::uint32_t word4) {
  // The processing group comes last, after the library name, the two-byte property block and the
  // channel settings. Its range 0 to 0 covers the single channel.
  return Cat({ab::NewClass("CDevDll"), Base("drv", 1, Count(0), word4), ShortText("driver.so"), Count(2), {0xAB, 0xCD},
              Count(1), ShortText("p1"), Count(0), Long(2), Long(1), Count(1), ShortText("c"), Long(0), Count(1),
              ShortText("e"), Count(1), Long(9), Count(1), Long(0), Count(0), Count(1), Long(1), Long(1),
              GroupArchive(0, 0)});
}

TEST(DevDllArchive, SkipIdleTravelsInBit24OfSettingWord4) {
  struct Case {
    std::uint32_t stored;
    bool skipIdle;
    std::uint32_t written;
  };
  // Bit 24 alone decides. 0x0F000000 has bits 24 to 27 set, so the flag is true and only
  // 0x01000000 is written back. 0x0E00FFFF has bits 25 to 27 and the low 16 set but not bit 24, so
  // the flag is false and 0 is written. The other bits are not kept.
  const Case cases[] = {{0x01000000u, true, 0x01000000u},
                        {0x0F000000u, true, 0x01000000u},
                        {0x0E00FFFFu, false, 0},
                        {0, false, 0}};
  for (const Case& c : cases) {
    CFakeDevDoc doc;
    auto device = Load<CDevDll>(DllArchive(c.stored), &doc);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetSkipIdleChannels(), c.skipIdle) << c.stored;
    // The flag leaves the word; storing puts the bit back from the flag.
    EXPECT_EQ(device->GetSettingWord4(), 0) << c.stored;
    EXPECT_EQ(device->GetDriverName(), "driver.so");
    EXPECT_EQ(device->GetGroupCount(), 1);
    EXPECT_EQ(device->GetPropertyBlob().vec(), (std::vector<BYTE>{0xAB, 0xCD}));
    EXPECT_EQ(device->GetChannelMultiples(), std::vector<std::int32_t>{1});
    // The expected bytes are built with the word as it should be written, so this also checks that
    // everything else in the archive is unchanged.
    EXPECT_EQ(Stored(*device), DllArchive(c.written));
  }
}

TEST(DevDllArchive, CopyFromTakesEverySettingAndNothingOfTheRun) {
  CFakeDevDoc doc;
  auto source = Load<CDevDll>(DllArchive(0x0F000000u), &doc);
  ASSERT_NE(source, nullptr);
  CDevDll copy;
  // Taken before the copy, because the id belongs to the device and not to its settings.
  const std::int32_t ownId = copy.GetDeviceId();
  copy.CopyFrom(*source);
  // Both forms are compared since they do not hold the same thing: the stream has the current
  // enabled flag and the archive the configured one.
  EXPECT_EQ(StreamOf(copy), StreamOf(*source));
  EXPECT_EQ(Stored(copy), Stored(*source));
  EXPECT_TRUE(copy.GetSkipIdleChannels());
  EXPECT_EQ(copy.GetDeviceId(), ownId);
  EXPECT_FALSE(copy.HasModule());
  EXPECT_EQ(copy.GetCollectThread(), nullptr);
  // Onto itself: nothing changes.
  const std::vector<BYTE> before = StreamOf(*source);
  // A copy that emptied its target before reading the source would lose the groups and the
  // property block here.
  source->CopyFrom(*source);
  EXPECT_EQ(StreamOf(*source), before);
}

// --- network database device -------------------------------------------------------

TEST(DevNetDBArchive, LoadsAfterTheBaseAndCopyFromTakesEverySetting) {
  CFakeDevDoc doc;
  // The device's own fields follow the base block. Text and a number come after the processing
  // group, so a group that read too much or too little would shift them and the stored bytes would
  // differ.
  const Bytes bytes = Cat({ab::NewClass("CDevNetDBAsync"), Base("db", 1), ShortText("editor"), Count(0), Count(0),
                           Count(0), Long(0), Count(0), Count(0), Count(1), Long(0), Count(0), Count(1), Long(2),
                           Long(1), GroupArchive(0, 0), ShortText("group1"), Long(1)});
  auto source = Load<CDevNetDBAsync>(bytes, &doc);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetName(), "db");
  EXPECT_EQ(source->GetGroupCount(), 1);
  EXPECT_EQ(Stored(*source), bytes);
  CDevNetDBAsync copy;
  copy.CopyFrom(*source);
  EXPECT_EQ(StreamOf(copy), StreamOf(*source));
  EXPECT_EQ(Stored(copy), bytes);
  const std::vector<BYTE> before = StreamOf(*source);
  source->CopyFrom(*source);
  EXPECT_EQ(StreamOf(*source), before);
}

// --- protocol device ----------------------------------------------------------------

Bytes NetDataArchive(std::uint32_t divider) {
  // No class name in front: the protocol device picks the object from the protocol number that it
  // reads just before, here 1.
  return Cat({ShortText("netA"), ShortText("nd"), Long(250), Long(1), Long(divider), ShortText("netB"), Long(0), Long(1),
              Long(0), Long(1), ShortText("status"), Long(0), Long(1), Long(0), Long(0xFFFFFFFF), ShortText("v"),
              Long(1), Long(2), Long(1), Long(5)});
}

Bytes ProtocolArchive(std::uint32_t divider) {
  // The base block says enabled 1 and period 0 whatever the divider is. The order after it is
  // fixed: collections, settings block, send period, channel records, group records, peer name,
  // protocol number, protocol object.
  return Cat({ab::NewClass("CDevCommProtocol"), Base("netA", 1, Count(0), 0, 0),
              // The five collections.
              Count(1), Long(1), Count(1), ShortText("a"), Count(0), Count(1), ShortText("b"), Count(2), {0x01, 0x02},
              // The settings block, then the send period.
              Long(1), ShortText("s1"), Long(2), Long(3), Long(4), Long(5), Long(6), ShortText("s2"), Long(7),
              ShortText("s3"), ShortText("s4"), Long(8), Long(9), Long(10), Long(250),
              // One channel record, one group record.
              Long(1), Long(1), Long(2), ShortText("x"), ShortText("y"), Long(3), Long(1), ShortText("g"), Count(1),
              ShortText("t"), Count(2), Long(4), Long(5),
              // Peer, protocol 1 and its object.
              ShortText("netB"), Long(1), NetDataArchive(divider)});
}

TEST(DevCommProtocolArchive, TheSettingsBlockRoundTripsAndEnabledIsTheSendDivider) {
  // The divider is kept as a number and not reduced to 0 or 1, which 3 shows.
  for (std::uint32_t divider : {0u, 1u, 3u}) {
    CFakeDevDoc doc;
    auto device = Load<CDevCommProtocol>(ProtocolArchive(divider), &doc);
    ASSERT_NE(device, nullptr);
    // The base block loaded 1, and the protocol object read after it puts its divider in that
    // place. Storing still writes 1 in the base block, because the archive takes the configured
    // flag, and so the bytes match for each divider.
    EXPECT_EQ(device->GetEnabled(), static_cast<std::int32_t>(divider));
    EXPECT_EQ(device->GetProtocolNumber(), 1);
    EXPECT_EQ(device->GetSendPeriod(), 250);
    EXPECT_EQ(device->GetPeerDeviceName(), "netB");
    ASSERT_NE(device->GetNetData(), nullptr);
    EXPECT_EQ(device->GetNetData()->GetEntryCount(), 1);
    const CDevCommProtocol::ArchiveSettings& s = device->GetArchiveSettings();
    // The block mixes numbers and texts, and each kind is gathered in the order read: 1, then s1,
    // 2 to 6, s2, 7, s3 and s4, then 8 to 10.
    EXPECT_EQ(s.blockNumbers, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(s.blockTexts, (std::vector<CString>{"s1", "s2", "s3", "s4"}));
    ASSERT_EQ(s.channels.size(), 1u);
    EXPECT_EQ(s.channels[0].text2, "y");
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].numbers, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(Stored(*device), ProtocolArchive(divider)) << divider;
  }
}

// --- history synchronisation: the count word ------------------------------------------

Bytes HisSyncArchive(std::uint32_t countWord, int tables) {
  // The count word carries both the number of tables and the alarm mode, so it is passed
  // separately from the number of tables really written.
  Bytes b = Cat({ShortText("h"), ShortText(""), Long(100), Long(1), ShortText("p"), Long(0), Long(0), Long(countWord)});
  for (int i = 0; i < tables; ++i) b = Cat({b, ShortText("t" + std::to_string(i)), Long(static_cast<std::uint32_t>(i))});
  return Cat({b, Long(1), Long(2), Long(3), Long(4), Long(5), Long(6), ShortText("st"), Long(9)});
}

TEST(DevHisSyncArchive, TheThreeCountWordForms) {
  struct Case {
    std::uint32_t countWord;
    int tables;
    bool alarmMode;
  };
  // A negative count means alarm mode, with its absolute value as the number of tables: -2 gives
  // two tables. Zero has no negative form, so alarm mode without tables is written as -5555, which
  // must not be taken for 5555 tables.
  const Case cases[] = {{2, 2, false}, {0, 0, false}, {static_cast<std::uint32_t>(-2), 2, true},
                        {static_cast<std::uint32_t>(-5555), 0, true}};
  for (const Case& c : cases) {
    const Bytes bytes = HisSyncArchive(c.countWord, c.tables);
    CDevHisSyncProtocol protocol;
    CArchive in(bytes.data(), bytes.size());
    protocol.Serialize(in);
    // Fields follow the tables, so a wrong table count would leave bytes over or run past the end.
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(protocol.IsAlarmMode(), c.alarmMode) << c.countWord;
    EXPECT_EQ(static_cast<int>(protocol.GetTables().size()), c.tables) << c.countWord;
    // An archive made without bytes is for storing, and the same Serialize call then writes.
    CArchive out;
    protocol.Serialize(out);
    EXPECT_EQ(out.GetBytes(), bytes) << c.countWord;
  }
  // A count beyond the bytes is refused and nothing changes.
  CDevHisSyncProtocol protocol;
  // The word claims 2147483647 tables while the bytes hold none, so the count has to be checked
  // against what is left before room is made for it.
  const Bytes huge = HisSyncArchive(0x7FFFFFFF, 0);
  CArchive in(huge.data(), huge.size());
  EXPECT_THROW(protocol.Serialize(in), CArchiveException);
  EXPECT_TRUE(protocol.GetTables().empty());
}

// --- damaged archives ------------------------------------------------------------------

// Random bytes changed and random cuts of every hand-written device archive:
// each load either throws the archive's error or takes a device that
// writes back what it reads again. Nothing crashes or allocates without
// bound (the sanitizers watch).
TEST(DevArchiveFuzz, DamagedDeviceArchivesLoadWholeOrThrow) {
  // The last entry is the protocol device again, with empty collections and protocol number 2, so
  // that the history synchronisation object is damaged as well as the network data one.
  const std::vector<Bytes> archives = {
      Cat({ab::NewClass("CArchTestDev"), Base("top", 1, Cat({Count(1), ab::Word(0x8001), Base("kid", 1)}))}),
      DllArchive(0x0F000000u), ProtocolArchive(3),
      Cat({ab::NewClass("CDevCommProtocol"), Base("h", 1, Count(0), 0, 0), Count(0), Count(0), Count(0), Count(0),
           Count(0), Long(1), ShortText("s1"), Long(2), Long(3), Long(4), Long(5), Long(6), ShortText("s2"), Long(7),
           ShortText("s3"), ShortText("s4"), Long(8), Long(9), Long(10), Long(100), Long(0), Long(0), ShortText("p"),
           Long(2), HisSyncArchive(static_cast<std::uint32_t>(-2), 2)})};
  // The fixed seed makes the rounds the same on each run, so the round number printed by a failure
  // is enough to find the input again.
  std::mt19937 random(72);
  for (int round = 0; round < 4000; ++round) {
    // A copy, since the damage is done in place. The four archives take turns, 1000 rounds each.
    Bytes bytes = archives[static_cast<size_t>(round) % archives.size()];
    const int flips = 1 + static_cast<int>(random() % 4);
    // Between one and four bytes are overwritten. The same place may be hit twice or get its old
    // value, so a round can leave the archive as it was.
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<BYTE>(random());
    // The new size is below the old one, so at least one byte goes. Because 5 and 4 share no
    // factor, the cuts reach each archive in turn: round 0 the first, round 5 the second, round 10
    // the third, round 15 the fourth.
    if (round % 5 == 0) bytes.resize(random() % bytes.size());
    CFakeDevDoc doc;
    std::unique_ptr<CDevObj> device;
    try {
      CArchive ar(bytes.data(), bytes.size());
      ar.m_pDocument = &doc;
      device = ReadObjectAs<CDevObj>(ar);
    } catch (const CArchiveException&) {
      continue;
    }
    // Damaged bytes can read as the null object, which is a valid result with nothing to store.
    if (device == nullptr) continue;
    // What is stored may differ from the damaged input, since loading normalises values: an
    // enabled word of 2 comes back as 1. The first stored form is therefore the reference, and
    // loading and storing it once more must give the same bytes.
    const Bytes written = Stored(*device);
    // A fresh document, so that the second load starts from the same device counter as the first.
    CFakeDevDoc again;
    CArchive in(written.data(), written.size());
    in.m_pDocument = &again;
    std::unique_ptr<CDevObj> copy = ReadObjectAs<CDevObj>(in);
    ASSERT_NE(copy, nullptr) << round;
    EXPECT_EQ(Stored(*copy), written) << round;
  }
}

}  // namespace
