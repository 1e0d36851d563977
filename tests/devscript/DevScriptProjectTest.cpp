// The script device's project entry: every item lands in its table, the
// entry is written back byte for byte, and cut or oversized entries are
// refused without touching the device.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "common/ByteStream.h"
#include "devices/DevTestStreams.h"
#include "devscript/DevScript.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/ScriptDeviceWriter.h"

namespace {

// Builds a script device entry that uses each list at least once, loads it through the stream or
// the archive form, and checks the resulting project tables. FullDevice supplies the known values,
// Load parses bytes into a CDevScript, and WrittenDevice turns a device back into bytes, so most
// tests compare what went in with what came out. Damage tests start at the size of the base part,
// so the shared device fields stay intact and only the script part is cut or altered. The literal
// numbers in the checks repeat those in FullDevice, so a change there needs the same change in the
// tests.
TestScriptDevice FullDevice() {
  TestScriptDevice d;
  d.base.name = "Meter";
  d.base.channelNames = {"c0", "c1"};
  d.base.channelDataIds = {-1, -1};
  d.base.channelKinds = {1, -2};
  d.base.setting2 = 2;
  d.rawBlock = {1, 2, 3};
  d.classes = {0, 1};
  d.channelNames = {"Flow", "Valve"};
  d.multiples = {1, 0};
  d.names2 = {"n1"};
  d.numbers2 = {7, 8};
  d.word = 0xBEEF;
  d.value1 = -5;
  TestDealGroup group;
  group.first = 0;
  group.last = 1;
  d.groups.push_back(group.Bytes());
  d.text1 = "t1";
  d.text2 = "t2";
  d.value2 = 99;
  d.namedLists = {{"first", {"x", "y", "z"}, {4, 5}}, {"second", {}, {6}}};
  // One event has four code bytes and the other none, so the zero-length case passes through every
  // test that uses the full device.
  d.events = {{"CollectData", {0xAA, 0xBB, 0xCC, 0xDD}}, {"InitDevice", {}}};
  d.strings = {"s0", "s1"};
  d.callables = {{"Helper", {1, 2, 3, 4}, 3, {{"a", "ta", 3, 0}, {"b", "tb", 8, 1}}}};
  d.globals = {{"g", 1, 0}, {"bytes", 15, 8}};
  d.methods = {{"Method", {9, 9, 9, 9}, 8, {{"p", "tp", 4, 0}}}};
  // Each byte gets a different value, 1 for index 0 up to 28 for index 27, so a block read one
  // byte too early or late shows up at either end.
  for (std::size_t i = 0; i < d.dropped.size(); ++i) d.dropped[i] = static_cast<BYTE>(i + 1);
  d.blocks = {{3, {1, 2}}, {-1, {}}};
  return d;
}

// Finish has to come before the data is taken from the stream. A stream that holds no data becomes
// an empty vector, so the callers can compare without a null check.
std::vector<BYTE> WrittenDevice(const CDevScript& device) {
  CByteStream out(1);
  device.StoreStream(out);
  out.Finish();
  return out.GetDataOrNull() ? out.GetDataOrNull()->vec() : std::vector<BYTE>{};
}

// The factory, context and stream are new for each call, so repeated loads into one device share
// nothing but the device itself.
bool Load(CDevScript& device, const CTestBytes& bytes) {
  CDevFactory factory;
  CDevLoadContext context(factory);
  auto in = Reading(bytes);
  return device.LoadStream(*in, context);
}

TEST(DevScriptProjectTest, EveryItemLandsInItsTable) {
  CDevScript device;
  ASSERT_TRUE(Load(device, FullDevice().Bytes()));
  const CDevScriptProject& p = device.Project();
  EXPECT_EQ(3, p.m_rawBlock.GetSize());
  EXPECT_EQ((std::vector<std::int32_t>{0, 1}), p.m_classes);
  ASSERT_EQ(2u, p.m_channelNames.size());
  EXPECT_EQ(CString("Valve"), p.m_channelNames[1]);
  EXPECT_EQ((std::vector<std::int32_t>{1, 0}), p.m_multiples);
  // 0xBEEF has its top bit set, so a value read as signed 16-bit would come out as -16657 and fail
  // here.
  EXPECT_EQ(0xBEEF, p.m_nWord);
  EXPECT_EQ(-5, p.m_nValue1);
  EXPECT_EQ(1u, p.m_groups.size());
  EXPECT_EQ(99, p.m_nValue2);
  // Two named lists, each with its own name, texts and numbers.
  ASSERT_EQ(2u, p.m_namedLists.size());
  EXPECT_EQ(CString("first"), p.m_namedLists[0].m_strName);
  EXPECT_EQ(3u, p.m_namedLists[0].m_texts.size());
  EXPECT_EQ((std::vector<std::int32_t>{4, 5}), p.m_namedLists[0].m_numbers);
  EXPECT_EQ(CString("second"), p.m_namedLists[1].m_strName);
  EXPECT_EQ((std::vector<std::int32_t>{6}), p.m_namedLists[1].m_numbers);
  ASSERT_EQ(2u, p.m_events.size());
  EXPECT_EQ(CString("CollectData"), p.m_events[0].m_strName);
  EXPECT_EQ(4, p.m_events[0].m_code.GetSize());
  EXPECT_EQ(0, p.m_events[1].m_code.GetSize()) << "a procedure without code loads";
  CString s;
  EXPECT_TRUE(device.GetStringConstant(1, s));
  EXPECT_EQ(CString("s1"), s);
  // Indexes start at zero, so with two strings index 2 is the first one past the end and must be
  // refused.
  EXPECT_FALSE(device.GetStringConstant(2, s));
  ASSERT_EQ(1u, p.m_callables.size());
  ASSERT_EQ(2u, p.m_callables[0].m_params.size());
  EXPECT_EQ(8, p.m_callables[0].m_params[1].m_nVarType);
  EXPECT_EQ(1, p.m_callables[0].m_params[1].m_bByRef);
  EXPECT_EQ(2, device.Globals().GetCount());
  EXPECT_EQ(15, device.Globals().Cell(1)->m_nType);
  EXPECT_EQ(8, device.Globals().GetGlobalBound(1));
  ASSERT_EQ(1u, p.m_methods.size());
  EXPECT_EQ(8, p.m_methods[0].m_nReturnType);
  EXPECT_EQ(1, p.m_dropped[0]);
  EXPECT_EQ(28, p.m_dropped[27]);
  // FullDevice sets no header fields, so this text and the year below are what TestScriptDevice
  // writes by itself.
  EXPECT_EQ(CString("e"), p.m_header.m_strText5);
  EXPECT_EQ(2024, p.m_header.m_time1[0]);
  ASSERT_EQ(2u, p.m_blocks.size());
  EXPECT_EQ(3, p.m_blocks[0].m_nId);
  EXPECT_EQ(2, p.m_blocks[0].m_data.GetSize());
  EXPECT_EQ(-1, p.m_blocks[1].m_nId);
  EXPECT_EQ(2, device.GetScriptChannelCount());
}

TEST(DevScriptProjectTest, TheEntryIsWrittenBackByteForByte) {
  const CTestBytes bytes = FullDevice().Bytes();
  CDevScript device;
  ASSERT_TRUE(Load(device, bytes));
  EXPECT_EQ(bytes.vec(), WrittenDevice(device));
  // And a device after it stays in step: two devices in one stream.
  CTestBytes two = bytes;
  // The second copy is found only if the first load consumes exactly its own bytes. One byte too
  // many or too few would start the second device at the wrong place.
  two.Raw(bytes);
  CDevFactory factory;
  CDevLoadContext context(factory);
  auto in = Reading(two);
  CDevScript first, second;
  ASSERT_TRUE(first.LoadStream(*in, context));
  ASSERT_TRUE(second.LoadStream(*in, context));
  EXPECT_EQ(bytes.vec(), WrittenDevice(second));
}

TEST(DevScriptProjectTest, ACutEntryIsRefusedAtEveryLengthAndLeavesTheDevice) {
  const CTestBytes full = FullDevice().Bytes();
  CDevScript loaded;
  ASSERT_TRUE(Load(loaded, full));
  const std::vector<BYTE> before = WrittenDevice(loaded);
  const std::size_t base = FullDevice().base.Bytes().size();
  // The first cut keeps the whole base part and nothing after it, and the last one lacks a single
  // byte. The full length is left out because that entry is valid.
  for (std::size_t cut = base; cut < full.size(); ++cut) {
    CTestBytes part;
    part.Raw(std::vector<BYTE>(full.vec().begin(), full.vec().begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(Load(loaded, part)) << cut;
  }
  // One comparison after the loop is enough, since a change made by any refused load would still
  // be there. That includes processing groups, which a successful load adds to those already
  // present.
  EXPECT_EQ(before, WrittenDevice(loaded)) << "every refused load left the device as it was";
}

TEST(DevScriptProjectTest, ACountBeyondTheBytesLeftIsRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    std::function<void(TestScriptDevice&, CTestBytes&)> make;
  };
  // Each case writes a whole entry whose one count claims far too much.
  auto patched = [](std::size_t offsetInPart, std::int32_t count) {
    // The returned function writes the count over four bytes of the part, lowest byte first, so
    // 0x40000000 becomes 00 00 00 40. It then puts the unchanged base in front, because the offset
    // counts from the start of the part and not of the entry.
    return [offsetInPart, count](TestScriptDevice& d, CTestBytes& out) {
      CTestBytes part = d.Part();
      std::vector<BYTE> bytes = part.vec();
      for (int i = 0; i < 4; ++i) bytes[offsetInPart + static_cast<std::size_t>(i)] = static_cast<BYTE>(count >> (8 * i));
      out = d.base.Bytes();
      out.Raw(bytes);
    };
  };
  // With empty lists each count takes four bytes and no items follow, which keeps the offsets 0, 4
  // and 8 fixed. Adding items to this device would move the later counts.
  TestScriptDevice empty;
  // Offsets in a part with every list empty: raw block count at 0, classes at 4.
  const Case cases[] = {
      {"raw block", patched(0, 0x7FFFFFFF)},
      {"classes", patched(4, 0x40000000)},
      {"negative names", patched(8, -1)},
  };
  for (const Case& c : cases) {
    CTestBytes bytes;
    c.make(empty, bytes);
    CDevScript device;
    EXPECT_FALSE(Load(device, bytes)) << c.what;
    EXPECT_TRUE(device.Project().m_classes.empty()) << c.what;
  }
  // A procedure whose code length runs past the end.
  TestScriptDevice d;
  d.events = {{"CollectData", {1, 2, 3, 4}}};
  CTestBytes bytes = d.Bytes();
  CDevScript device;
  std::vector<BYTE> raw = bytes.vec();
  raw.resize(raw.size() - 60);  // cut inside the items after the procedure
  CTestBytes cut;
  cut.Raw(raw);
  EXPECT_FALSE(Load(device, cut));
  EXPECT_TRUE(device.Project().m_events.empty());
}

TEST(DevScriptProjectTest, DamagedEntriesLoadWholeOrNotAtAll) {
  const CTestBytes full = FullDevice().Bytes();
  const std::size_t base = FullDevice().base.Bytes().size();
  // The fixed seed gives the same damage on each run, so the round number in a failure message is
  // enough to repeat it.
  std::mt19937 random(38);
  for (int round = 0; round < 3000; ++round) {
    std::vector<BYTE> bytes = full.vec();
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // The position is never inside the base part. Two changes can hit the same byte or write the
      // value already there, so a round may leave the entry valid, and both outcomes of the load
      // are allowed.
      const std::size_t at = base + random() % (bytes.size() - base);
      bytes[at] = static_cast<BYTE>(random());
    }
    CTestBytes damaged;
    damaged.Raw(bytes);
    CDevScript device;
    if (Load(device, damaged)) {
      // What was taken is written so that it reads back the same.
      const std::vector<BYTE> written = WrittenDevice(device);
      CTestBytes again;
      again.Raw(written);
      CDevScript copy;
      ASSERT_TRUE(Load(copy, again)) << round;
      // The comparison is with the first written form and not with the damaged input, since the
      // test only asks that a device which loaded can be stored and loaded again without change.
      EXPECT_EQ(written, WrittenDevice(copy)) << round;
    } else {
      EXPECT_TRUE(device.Project().m_events.empty()) << round;
    }
  }
}

TEST(DevScriptProjectTest, AByteArrayGlobalIsSizedToItsBoundAtRunStart) {
  TestScriptDevice d = FullDevice();
  CDevScript device;
  ASSERT_TRUE(Load(device, d.Bytes()));
  // Loading keeps only the bound of 8. The array itself stays empty until AttachThread, so the
  // cell is looked at again after that call.
  EXPECT_EQ(0, device.Globals().Cell(1)->m_arrBytes.GetSize());
  device.AttachThread(nullptr);
  const CDevScriptValue* cell = device.Globals().Cell(1);
  ASSERT_EQ(8, cell->m_arrBytes.GetSize());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(0, cell->m_arrBytes[i]);
  device.StopRun();
}

TEST(DevScriptProjectTest, ASecondLoadAppendsTheProcessingGroups) {
  CDevScript device;
  ASSERT_TRUE(Load(device, FullDevice().Bytes()));
  ASSERT_TRUE(Load(device, FullDevice().Bytes()));
  // Each entry carries one group, so two loads give 1 + 1 = 2. Code that reloads a device must
  // expect the earlier groups to remain.
  EXPECT_EQ(2u, device.Project().m_groups.size());
}

TEST(DevScriptProjectTest, TheArchiveFormCarriesEveryItemBothWays) {
  TestScriptDevice d = FullDevice();
  CDevScript device;
  ASSERT_TRUE(Load(device, d.Bytes()));
  CArchive out;
  device.Serialize(out);
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  CDevScript copy;
  copy.Serialize(in);
  // No bytes left over means that reading takes exactly the items that storing wrote. An item
  // handled in only one direction would break this or shift the items after it.
  EXPECT_EQ(0u, in.GetBytesLeft());
  const CDevScriptProject& p = copy.Project();
  EXPECT_EQ((std::vector<std::int32_t>{0, 1}), p.m_classes);
  ASSERT_EQ(1u, p.m_methods.size());
  EXPECT_EQ(device.Project().m_methods[0].m_code, p.m_methods[0].m_code);
  ASSERT_EQ(1u, p.m_callables.size());
  EXPECT_EQ(2u, p.m_callables[0].m_params.size());
  ASSERT_EQ(2u, p.m_blocks.size());
  EXPECT_EQ(2, p.m_blocks[0].m_data.GetSize());
  EXPECT_EQ(2, copy.Globals().GetCount());
  EXPECT_EQ(device.Project().m_groups.size(), p.m_groups.size());
  // A cut archive throws and leaves the device as it was.
  std::vector<BYTE> cut(out.GetBytes().begin(), out.GetBytes().end() - 5);
  CArchive shortIn(cut.data(), cut.size());
  CDevScript other;
  // The archive form reports short input by throwing, while LoadStream answers false, so callers
  // of the two forms need different handling.
  EXPECT_THROW(other.Serialize(shortIn), CArchiveException);
  EXPECT_TRUE(other.Project().m_classes.empty());
}

}  // namespace
