// The device document's device list in the archive form, read from
// hand-written archive bytes holding one device of every type of the
// factory (with children and processing groups), against the same devices
// read from their hand-written project stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "devices/CommProtocol.h"
#include "devices/DevDealGroup.h"
#include "devices/DevDll.h"
#include "devscript/DevScript.h"
#include "os/Archive.h"
#include "rtdb/CenterData.h"
#include "shell/DevDoc.h"
#include "shell/DevFramework.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"

namespace {

namespace ab = archive_bytes;
using ab::Bytes;

// Writes the same items into an archive and into a project stream, each
// in its own encoding; what only one form has goes to that form alone.
class CTwinWriter {
public:
  Bytes archive;
  CTestBytes stream;

  void Int(std::int32_t v) {
    Add(ab::Long(static_cast<std::uint32_t>(v)));
    stream.I32(v);
  }
  void Text(const std::string& s) {
    Add(ab::ShortText(s));
    stream.Str(s);
  }
  void Ints(const std::vector<std::int32_t>& values) {
    Add(ab::Count(static_cast<std::uint16_t>(values.size())));
    stream.I32(static_cast<std::int32_t>(values.size()));
    for (std::int32_t v : values) {
      Add(ab::Long(static_cast<std::uint32_t>(v)));
      stream.I32(v);
    }
  }
  void Floats(const std::vector<float>& values) {
    Add(ab::Count(static_cast<std::uint16_t>(values.size())));
    stream.I32(static_cast<std::int32_t>(values.size()));
    for (float v : values) {
      Add(ab::Float(v));
      stream.F32(v);
    }
  }
  void Texts(const std::vector<std::string>& values) {
    Add(ab::Count(static_cast<std::uint16_t>(values.size())));
    stream.I32(static_cast<std::int32_t>(values.size()));
    for (const std::string& v : values) {
      Add(ab::ShortText(v));
      stream.Str(v);
    }
  }
  void Bytes_(const std::vector<BYTE>& bytes) {
    Add(ab::Count(static_cast<std::uint16_t>(bytes.size())));
    Add(bytes);
    stream.I32(static_cast<std::int32_t>(bytes.size())).Raw(bytes);
  }
  void ArchiveOnly(const Bytes& bytes) { Add(bytes); }
  // The tag of an object of the class (archive) or its code (stream).
  void Object(const std::string& className, std::int32_t code) {
    auto it = m_classes.find(className);
    if (it == m_classes.end()) {
      Add(ab::NewClass(className));
      m_classes[className] = m_next++;
    } else {
      Add(ab::Word(static_cast<std::uint16_t>(0x8000 | it->second)));
    }
    ++m_next;  // the object's own index
    stream.I32(code);
  }
  // The count of an object array (archive) or of a stream list.
  void ObjectCount(std::uint16_t n) {
    Add(ab::Count(n));
    stream.I32(n);
  }

private:
  void Add(const Bytes& b) { archive.insert(archive.end(), b.begin(), b.end()); }
  std::map<std::string, std::uint32_t> m_classes;
  std::uint32_t m_next = 1;
};

struct Child {
  std::string className;
  std::int32_t typeId;
  std::string name;
};

class DevDocArchiveTest : public ::testing::Test {
protected:
  // The device base: one channel, the children written by `children`.
  template <class Children>
  void Base(const std::string& name, std::uint16_t childCount, Children children, std::int32_t period = 500,
            std::int32_t word4 = 0) {
    w.Texts({"ch0"});
    w.Ints({3});
    w.Ints({2});
    w.ObjectCount(childCount);
    children();
    w.Text(name);
    w.Text("desc");
    for (std::int32_t v : {11, 12, 0, 13, period, 0, 1, word4}) w.Int(v);
  }
  void Base(const std::string& name, std::int32_t period = 500, std::int32_t word4 = 0) {
    Base(name, 0, [] {}, period, word4);
  }

  // One group of a range conversion (0 to 10 into 0 to 100) over 0 to 1.
  void Group() {
    w.Int(1);  // one group
    w.ObjectCount(1);
    w.Object("CDevDealMethodGCZH", 0x105);
    for (float b : {0.0f, 10.0f, 0.0f, 100.0f}) {
      w.ArchiveOnly(ab::Float(b));
      w.stream.F32(b);
      w.Int(0);
    }
    w.Int(0);
    w.Int(1);
    w.Text("g");
  }
  void ChannelSettings(const std::string& leading) {
    w.Text(leading);
    w.Bytes_({0x05});
    w.Texts({"p"});
    w.Texts({});
    w.Int(1);  // one choice, present
    w.Int(1);
    w.Texts({"c"});
    w.Texts({"e"});
    w.Ints({4});
    w.Ints({0});
    w.Texts({});
    w.Ints({1});
    Group();
  }
  // Setting word 4 carries the driver device's skip-idle flag in bit 24.
  void Dll(const std::string& name, std::int32_t word4 = 0) {
    w.Object("CDevDll", 30);
    Base(name, 500, word4);
    ChannelSettings("driver.so");
  }
  void NetDB(const std::string& name) {
    w.Object("CDevNetDBAsync", 31);
    Base(name);
    ChannelSettings("editor");
    w.Text("group1");
    w.Int(2);
  }
  void Script(const std::string& name) {
    w.Object("CDevScript", 40);
    Base(name);
    w.Bytes_({0x09});
    w.ArchiveOnly(ab::Count(0));  // the archive's second raw block
    w.Ints({1});
    w.Texts({"Flow"});
    w.Ints({1});
    w.Texts({});
    w.Ints({});
    w.ArchiveOnly(ab::Word(0xBEEF));
    w.stream.W16(0xBEEF);
    w.Int(5);
    Group();
    w.Text("t1");
    w.Text("t2");
    w.Int(99);
    w.Int(0);  // named lists
    // The procedure lists, the string table and the globals: a 32-bit count
    // in the archive as in the stream, then the items.
    w.Int(1);  // event procedures
    Procedure("InitDevice", 24, {0x10, 0x20}, {{"n", 3, 1}});
    w.Int(2);  // the string table
    w.Text("s");
    w.Text("second");
    w.Int(1);  // callables
    Procedure("Helper", 4, {}, {});
    w.Int(1);  // globals: name, type, bound
    w.Text("g");
    w.Int(15);
    w.Int(8);
    w.Int(1);  // method procedures
    Procedure("Reset", 8, {0x77}, {{"a", 16, 0}, {"b", 8, 1}});
    w.ArchiveOnly(Bytes(28, 0));
    w.stream.Raw(std::vector<BYTE>(28, 0));
    w.Text("h1");
    w.Text("h2");
    w.Text("h3");
    // The two times: 12 bytes each in the archive, six integers in the stream.
    w.ArchiveOnly(Bytes(24, 0));
    for (int i = 0; i < 12; ++i) w.stream.I32(0);
    w.Text("h4");
    w.Text("h5");
    w.Int(0);  // data blocks
  }
  struct Param {
    std::string name;
    std::uint16_t type;
    std::int32_t byRef;
  };
  // A procedure record: name, text, return type, code, then its parameters
  // (a 32-bit count in both forms).
  void Procedure(const std::string& name, std::uint16_t returnType, const std::vector<BYTE>& code,
                 const std::vector<Param>& params) {
    w.Text(name);
    w.Text("text of " + name);
    Word(returnType);
    w.Bytes_(code);
    w.Int(static_cast<std::int32_t>(params.size()));
    for (const Param& p : params) {
      w.Text(p.name);
      w.Text("");
      Word(p.type);
      w.Int(p.byRef);
    }
  }
  void Word(std::uint16_t v) {
    w.ArchiveOnly(ab::Word(v));
    w.stream.W16(v);
  }
  // The protocol device with its archive-only settings, then the object.
  void ProtocolHead(const std::string& name, std::int32_t number) {
    w.Object("CDevCommProtocol", 32);
    Base(name, 0);
    Bytes settings = ab::Cat({ab::Count(0), ab::Count(0), ab::Count(0), ab::Count(0), ab::Count(0)});
    for (char item : std::string(CDevCommProtocol::kBlockLayout)) {
      settings = ab::Cat({settings, item == 'i' ? ab::Long(1) : ab::ShortText("s")});
    }
    w.ArchiveOnly(ab::Cat({settings, ab::Long(250), ab::Long(0), ab::Long(0)}));
    w.Text("peer");
    w.Int(number);
    w.Text(name);
    w.Text("pd");
    w.Int(250);
  }
  void NetData(const std::string& name) {
    ProtocolHead(name, 1);
    w.Int(1);  // entries 1 to 1
    w.Int(1);  // send divider
    w.Text("peer");
    for (std::int32_t v : {0, 1, 0, 1}) w.Int(v);
    for (int e = 0; e < 2; ++e) {
      w.Text(e == 0 ? "status" : "v");
      for (std::int32_t v : {e, 2, e, e == 0 ? -1 : 5}) w.Int(v);
    }
  }
  void HisSync(const std::string& name) {
    ProtocolHead(name, 2);
    w.Int(1);  // enabled
    w.Text("peer");
    w.Int(0);
    w.Int(0);
    w.Int(-1);  // alarm mode, one table
    w.Text("t");
    w.Int(3);
    for (std::int32_t v : {1, 2, 3, 4, 5, 6}) w.Int(v);
    w.Text("status");
    w.Int(-1);
  }
  void LinkProperties() {
    w.Texts({"n"});
    w.Texts({"1 - a"});
    w.Texts({"1 - a"});
  }
  void HalCommTail() {
    w.Texts({});
    w.Texts({});
    w.ArchiveOnly(ab::Cat({ab::Count(0), ab::Count(0), ab::Count(0)}));
    for (std::int32_t v = 1; v <= 16; ++v) w.Int(v);
    w.Text("r");
    w.Int(-1);
  }

  // The device list: one device of every type of the factory.
  void WriteAll() {
    w.ObjectCount(5);
    w.Object("CDevHalComm", 28);
    Base("COM", 3, [this] {
      Dll("drv", 0x01000000);
      NetDB("db");
      Script("scr");
    });
    HalCommTail();
    w.Object("CDevHalTcpip", 29);
    Base("TCP", 1, [this] { Dll("drv2"); });
    w.ArchiveOnly(ab::Cat({ab::Count(0), ab::Count(0), ab::Count(0)}));
    w.Text("10.0.0.1");
    w.Text("10.0.0.2");
    for (std::int32_t v : {502, 503, 1, 0}) w.Int(v);
    w.Object("CDevCommTcpip", 33);
    Base("UDP", 1, [this] { NetData("nd"); });
    LinkProperties();
    w.Object("CDevCommMoxa", 36);
    Base("MOXA", 1, [this] { HisSync("hs"); });
    LinkProperties();
    w.Object("CDevCommModem", 37);
    Base("MODEM");
    LinkProperties();
    w.stream.I32(0);  // the stream's text pairs
  }

  static std::vector<BYTE> StreamOf(const CDevObj& device) {
    CByteStream out(1);
    device.StoreStream(out);
    out.Finish();
    return out.GetDataOrNull() ? out.GetDataOrNull()->vec() : std::vector<BYTE>{};
  }
  static std::vector<BYTE> GroupStream(const CDevDealGroup& group) {
    CByteStream out(1);
    group.StoreStream(out);
    out.Finish();
    return out.GetDataOrNull()->vec();
  }

  // Field by field: every item the stream form writes, the numbering, and
  // the script device's own part (its stream form writes the base only).
  void ExpectTwins(const CDevObj& a, const CDevObj& s) {
    EXPECT_STREQ(a.GetRuntimeClass()->m_lpszClassName, s.GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(StreamOf(a), StreamOf(s)) << a.GetName();
    EXPECT_EQ(a.GetDeviceId(), s.GetDeviceId()) << a.GetName();
    EXPECT_EQ(a.GetEnabled(), s.GetEnabled()) << a.GetName();
    EXPECT_EQ(a.GetConfiguredEnabled(), s.GetConfiguredEnabled()) << a.GetName();
    if (auto* script = dynamic_cast<const CDevScript*>(&a)) {
      const CDevScriptProject& pa = script->Project();
      const CDevScriptProject& ps = dynamic_cast<const CDevScript&>(s).Project();
      EXPECT_EQ(pa.m_classes, ps.m_classes);
      EXPECT_EQ(pa.m_channelNames, ps.m_channelNames);
      EXPECT_EQ(pa.m_multiples, ps.m_multiples);
      EXPECT_EQ(pa.m_nWord, ps.m_nWord);
      EXPECT_EQ(pa.m_strText2, ps.m_strText2);
      EXPECT_EQ(pa.m_header.m_strText5, ps.m_header.m_strText5);
      EXPECT_EQ(pa.m_strings, ps.m_strings);
      ExpectSameProcs(pa.m_events, ps.m_events);
      ExpectSameProcs(pa.m_callables, ps.m_callables);
      ExpectSameProcs(pa.m_methods, ps.m_methods);
      ASSERT_EQ(pa.m_globals.size(), ps.m_globals.size());
      for (size_t i = 0; i < pa.m_globals.size(); ++i) {
        EXPECT_EQ(pa.m_globals[i].m_strName, ps.m_globals[i].m_strName);
        EXPECT_EQ(pa.m_globals[i].m_nType, ps.m_globals[i].m_nType);
        EXPECT_EQ(pa.m_globals[i].m_nBound, ps.m_globals[i].m_nBound);
      }
      ASSERT_EQ(pa.m_groups.size(), ps.m_groups.size());
      for (size_t i = 0; i < pa.m_groups.size(); ++i) {
        EXPECT_EQ(GroupStream(*pa.m_groups[i]), GroupStream(*ps.m_groups[i]));
      }
    }
    ASSERT_EQ(a.GetChildCount(), s.GetChildCount()) << a.GetName();
    for (int i = 0; i < a.GetChildCount(); ++i) {
      EXPECT_EQ(a.GetChild(i)->GetParent(), &a);
      ExpectTwins(*a.GetChild(i), *s.GetChild(i));
    }
  }

  static void ExpectSameProcs(const std::vector<CDevScriptProc>& a, const std::vector<CDevScriptProc>& s) {
    ASSERT_EQ(a.size(), s.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].m_strName, s[i].m_strName);
      EXPECT_EQ(a[i].m_strText, s[i].m_strText);
      EXPECT_EQ(a[i].m_nReturnType, s[i].m_nReturnType);
      EXPECT_EQ(a[i].m_code.vec(), s[i].m_code.vec());
      ASSERT_EQ(a[i].m_params.size(), s[i].m_params.size());
      for (size_t k = 0; k < a[i].m_params.size(); ++k) {
        EXPECT_EQ(a[i].m_params[k].m_strName, s[i].m_params[k].m_strName);
        EXPECT_EQ(a[i].m_params[k].m_nVarType, s[i].m_params[k].m_nVarType);
        EXPECT_EQ(a[i].m_params[k].m_bByRef, s[i].m_params[k].m_bByRef);
      }
    }
  }

  static const CDevObj& DeviceOf(const C0DocDev& doc, int i) {
    return dynamic_cast<CDocDevObj&>(*doc.GetDevice(i)).Device();
  }

  CTwinWriter w;
  CCenterData centre;
  CFrmDeviceFactory factory{centre};
};

TEST_F(DevDocArchiveTest, EveryDeviceTypeLoadsAndEqualsItsTwinFromTheStream) {
  WriteAll();
  C0DocDev fromStream(factory);
  factory.ResetDeviceIdCounter();
  CByteArray streamBytes;
  streamBytes.vec() = w.stream.vec();
  ASSERT_EQ(fromStream.LoadFromBytes(streamBytes), C0DocDev::LoadStatus::ok);

  // The document's archive: the document base's version and header, then the list.
  double version = kDocFormatVersion;
  Bytes document(8);
  std::memcpy(document.data(), &version, 8);
  document = ab::Cat({document, ab::ShortText(kDocHeaderText), w.archive});
  // The same bytes seed the device fuzz target (tests/fuzz/seeds/device).
  if (const char* dir = std::getenv("VEXO_WRITE_FUZZ_SEEDS")) {
    std::ofstream(std::string(dir) + "/document-archive", std::ios::binary)
        .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
  }
  C0DocDev fromArchive(factory);
  SetDevDoc(nullptr);
  factory.LoadContext().deviceCounter = 40;  // the archive load starts again at 0
  CArchive in(document.data(), document.size());
  fromArchive.Serialize(in);
  EXPECT_EQ(fromArchive.GetLastArchiveStatus(), C0DocDev::ArchiveStatus::ok);
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  EXPECT_EQ(in.m_pDocument, &fromArchive);
  EXPECT_EQ(GetDevDoc(), &fromArchive);
  ASSERT_EQ(fromArchive.GetDeviceCount(), 5);
  ASSERT_EQ(fromStream.GetDeviceCount(), 5);
  EXPECT_EQ(DeviceOf(fromArchive, 0).GetDeviceId(), 0);
  for (int i = 0; i < 5; ++i) ExpectTwins(DeviceOf(fromArchive, i), DeviceOf(fromStream, i));
  // The document finds the loaded devices by name and id.
  ASSERT_NE(fromArchive.FindDeviceByNameExact("scr"), nullptr);
  EXPECT_NE(fromArchive.FindDeviceByNameExact("scr")->AsScriptDevice(), nullptr);
  EXPECT_NE(fromArchive.FindDeviceById(1), nullptr);
  const auto& script = dynamic_cast<const CDevScript&>(*DeviceOf(fromArchive, 0).GetChild(2));
  const CDevScriptProject& p = script.Project();
  EXPECT_EQ(p.m_strings, (std::vector<CString>{"s", "second"}));
  ASSERT_EQ(p.m_events.size(), 1u);
  EXPECT_EQ(p.m_events[0].m_strName, "InitDevice");
  EXPECT_EQ(p.m_events[0].m_code.vec(), (std::vector<BYTE>{0x10, 0x20}));
  ASSERT_EQ(p.m_callables.size(), 1u);
  EXPECT_EQ(p.m_callables[0].m_nReturnType, 4);
  ASSERT_EQ(p.m_globals.size(), 1u);
  EXPECT_EQ(p.m_globals[0].m_nBound, 8);
  ASSERT_EQ(p.m_methods.size(), 1u);
  ASSERT_EQ(p.m_methods[0].m_params.size(), 2u);
  EXPECT_EQ(p.m_methods[0].m_params[1].m_bByRef, 1);
  ASSERT_EQ(p.m_groups.size(), 1u);
  EXPECT_EQ(p.m_header.m_strText5, "h5");
  // The driver device took its flag out of setting word 4, which is then 0.
  const auto& dll = dynamic_cast<const CDevDll&>(*DeviceOf(fromArchive, 0).GetChild(0));
  EXPECT_TRUE(dll.GetSkipIdleChannels());
  EXPECT_EQ(dll.GetSettingWord4(), 0);

  // Written back, the archive reads again into the same devices.
  CArchive out;
  fromArchive.Serialize(out);
  EXPECT_EQ(out.GetBytes(), document);
  C0DocDev again(factory);
  CArchive in2(out.GetBytes().data(), out.GetBytes().size());
  again.Serialize(in2);
  ASSERT_EQ(again.GetLastArchiveStatus(), C0DocDev::ArchiveStatus::ok);
  for (int i = 0; i < 5; ++i) ExpectTwins(DeviceOf(again, i), DeviceOf(fromStream, i));
}

TEST_F(DevDocArchiveTest, ACutOrUnknownListKeepsTheDevicesThereWere) {
  WriteAll();
  C0DocDev doc(factory);
  {
    CArchive in(w.archive.data(), w.archive.size());
    ASSERT_EQ(doc.SerializeDeviceList(in), C0DocDev::ArchiveStatus::ok);
  }
  for (size_t cut : {size_t{1}, w.archive.size() / 3, w.archive.size() - 1}) {
    const Bytes part(w.archive.begin(), w.archive.begin() + static_cast<long>(cut));
    CArchive in(part.data(), part.size());
    EXPECT_EQ(doc.SerializeDeviceList(in), C0DocDev::ArchiveStatus::broken) << cut;
    EXPECT_EQ(doc.GetDeviceCount(), 5);
  }
  const Bytes unknown = ab::Cat({ab::Count(1), ab::NewClass("CDevNoSuch")});
  CArchive in(unknown.data(), unknown.size());
  EXPECT_EQ(doc.SerializeDeviceList(in), C0DocDev::ArchiveStatus::unknownClass);
  EXPECT_EQ(doc.GetDeviceCount(), 5);
}

}  // namespace
