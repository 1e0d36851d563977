// The script device's archive form whole, from hand-written archive bytes:
// the device base first, then the script part with its processing groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/DevDealGroup.h"
#include "devices/DevDealMethod.h"
#include "devscript/DevScript.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/ArchiveBytes.h"

namespace {

namespace ab = archive_bytes;
using ab::Bytes;
using ab::Cat;
using ab::Count;
using ab::Long;
using ab::ShortText;

// The script part after the groups up to the method procedures, each list a
// 32-bit count: two texts, an integer, named lists, events, strings,
// callables, globals, methods.
Bytes EmptyTables() {
  return Cat({ShortText("t1"), ShortText("t2"), Long(99), Long(0), Long(0), Long(0), Long(0), Long(0), Long(0)});
}

Bytes ScriptArchive(const Bytes& tables = EmptyTables()) {
  const Bytes base = Cat({Count(1), ShortText("c0"), Count(1), Long(0xFFFFFFFF), Count(1), Long(2), Count(0),
                          ShortText("Meter"), ShortText("desc"), Long(0), Long(2), Long(0), Long(1), Long(1000),
                          Long(0), Long(1), Long(0)});
  // One group of a reciprocal, stored with its range reversed.
  const Bytes group = Cat({Count(1), ab::NewClass("CDevDealMethodDS"), Long(5), Long(3), ShortText("g")});
  return Cat({ab::NewClass("CDevScript"), base,
              // raw blocks, channel classes, names, multiples, second names and numbers
              Count(1), {0x09}, Count(0), Count(1), Long(1), Count(1), ShortText("Flow"), Count(1), Long(1), Count(0),
              Count(0),
              // the word, an integer, the groups
              ab::Word(0xBEEF), Long(5), Long(1), group,
              tables,
              // four dropped values, the header, the data blocks
              Bytes(28, 0), ShortText(""), ShortText(""), ShortText(""), Bytes(24, 0), ShortText(""), ShortText(""),
              Long(0)});
}

TEST(DevScriptArchive, TheBasePartAndTheProcessingGroupsLoad) {
  ASSERT_TRUE(RegisterDealMethodClasses());
  CDevFactory factory;
  ASSERT_TRUE(RegisterScriptDevices(factory));
  const Bytes bytes = ScriptArchive();
  CArchive ar(bytes.data(), bytes.size());
  std::unique_ptr<CDevScript> device = ReadObjectAs<CDevScript>(ar);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
  EXPECT_EQ(device->CDevObj::GetName(), "Meter");
  EXPECT_EQ(device->GetChannelKinds(), std::vector<std::int32_t>{2});
  EXPECT_EQ(device->GetCollectPeriod(), 1000);
  EXPECT_EQ(device->GetEnabled(), 1);
  const CDevScriptProject& p = device->Project();
  EXPECT_EQ(p.m_classes, std::vector<std::int32_t>{1});
  EXPECT_EQ(p.m_nWord, 0xBEEF);
  EXPECT_EQ(p.m_strText2, "t2");
  ASSERT_EQ(p.m_groups.size(), 1u);
  EXPECT_EQ(p.m_groups[0]->m_nFirst, 3);
  EXPECT_EQ(p.m_groups[0]->m_nLast, 5);
  ASSERT_EQ(p.m_groups[0]->m_methods.size(), 1u);
  EXPECT_EQ(p.m_groups[0]->m_methods[0]->GetTypeCode(), CDevDealMethodDS::kTypeCode);

  // Written back: the same bytes, the groups in their range order.
  CArchive out;
  out.WriteObject(device.get());
  Bytes expected = bytes;
  const Bytes reversed = Cat({Long(5), Long(3), ShortText("g")});
  const Bytes ordered = Cat({Long(3), Long(5), ShortText("g")});
  auto at = std::search(expected.begin(), expected.end(), reversed.begin(), reversed.end());
  ASSERT_NE(at, expected.end());
  std::copy(ordered.begin(), ordered.end(), at);
  EXPECT_EQ(out.GetBytes(), expected);
}

// The procedure lists, the string table and the globals: a 32-bit count,
// then the items by their archive forms.
Bytes FilledTables() {
  // A procedure: name, text, return type, code (array count and bytes), a
  // 32-bit parameter count and each parameter (name, text, type, flag).
  const Bytes init = Cat({ShortText("InitDevice"), ShortText("src"), ab::Word(24), Count(3), {0x10, 0x20, 0x30},
                          Long(1), ShortText("n"), ShortText("p"), ab::Word(3), Long(1)});
  const Bytes helper = Cat({ShortText("Helper"), ShortText(""), ab::Word(4), Count(0), Long(0)});
  const Bytes method = Cat({ShortText("Reset"), ShortText(""), ab::Word(8), Count(1), {0x77}, Long(2),
                            ShortText("a"), ShortText(""), ab::Word(16), Long(0), ShortText("b"), ShortText(""),
                            ab::Word(8), Long(1)});
  return Cat({ShortText("t1"), ShortText("t2"), Long(99),
              // one named list: its name, its texts and numbers in their array forms
              Long(1), ShortText("L"), Count(2), ShortText("x"), ShortText("y"), Count(1), Long(7),
              Long(1), init,                                   // event procedures
              Long(3), ShortText("s"), ShortText(""), ShortText("third"),  // the string table
              Long(1), helper,                                 // callable procedures
              Long(2), ShortText("g0"), Long(1), Long(0), ShortText("g1"), Long(15), Long(8),  // globals
              Long(1), method});                               // method procedures
}

TEST(DevScriptArchive, TheProceduresStringsAndGlobalsHaveThirtyTwoBitCounts) {
  ASSERT_TRUE(RegisterDealMethodClasses());
  CDevFactory factory;
  ASSERT_TRUE(RegisterScriptDevices(factory));
  const Bytes bytes = ScriptArchive(FilledTables());
  CArchive ar(bytes.data(), bytes.size());
  std::unique_ptr<CDevScript> device = ReadObjectAs<CDevScript>(ar);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
  const CDevScriptProject& p = device->Project();
  ASSERT_EQ(p.m_groups.size(), 1u);
  ASSERT_EQ(p.m_namedLists.size(), 1u);
  EXPECT_EQ(p.m_namedLists[0].m_texts, (std::vector<CString>{"x", "y"}));
  EXPECT_EQ(p.m_strings, (std::vector<CString>{"s", "", "third"}));
  ASSERT_EQ(p.m_events.size(), 1u);
  EXPECT_EQ(p.m_events[0].m_strName, "InitDevice");
  EXPECT_EQ(p.m_events[0].m_strText, "src");
  EXPECT_EQ(p.m_events[0].m_code.vec(), (std::vector<BYTE>{0x10, 0x20, 0x30}));
  ASSERT_EQ(p.m_events[0].m_params.size(), 1u);
  EXPECT_EQ(p.m_events[0].m_params[0].m_strText, "p");
  EXPECT_EQ(p.m_events[0].m_params[0].m_bByRef, 1);
  ASSERT_EQ(p.m_callables.size(), 1u);
  EXPECT_EQ(p.m_callables[0].m_strName, "Helper");
  EXPECT_EQ(p.m_callables[0].m_nReturnType, 4);
  ASSERT_EQ(p.m_globals.size(), 2u);
  EXPECT_EQ(p.m_globals[1].m_strName, "g1");
  EXPECT_EQ(p.m_globals[1].m_nType, 15);
  EXPECT_EQ(p.m_globals[1].m_nBound, 8);
  ASSERT_EQ(p.m_methods.size(), 1u);
  EXPECT_EQ(p.m_methods[0].m_strName, "Reset");
  ASSERT_EQ(p.m_methods[0].m_params.size(), 2u);
  EXPECT_EQ(p.m_methods[0].m_params[1].m_nVarType, 8);
  EXPECT_EQ(p.m_header.m_strText1, "");
}

// A list of records of the smallest size each, long enough that a bound of
// more bytes per record than the records take would refuse it: 40
// procedures of 10 bytes (two empty texts, the type, an empty code array, no
// parameters) and 24 named lists of 5 bytes (an empty name, two empty arrays).
TEST(DevScriptArchive, ListsOfTheSmallestRecordsLoad) {
  ASSERT_TRUE(RegisterDealMethodClasses());
  CDevFactory factory;
  ASSERT_TRUE(RegisterScriptDevices(factory));
  Bytes procs = Long(40);
  for (int i = 0; i < 40; ++i) procs = Cat({procs, ShortText(""), ShortText(""), ab::Word(24), Count(0), Long(0)});
  Bytes lists = Long(24);
  for (int i = 0; i < 24; ++i) lists = Cat({lists, ShortText(""), Count(0), Count(0)});
  const Bytes head = Cat({ShortText("t1"), ShortText("t2"), Long(99)});
  const struct {
    const char* what;
    Bytes tables;
    size_t events, namedLists;
  } cases[] = {
      {"procedures", Cat({head, Long(0), procs, Long(0), Long(0), Long(0), Long(0)}), 40, 0},
      {"named lists", Cat({head, lists, Long(0), Long(0), Long(0), Long(0), Long(0)}), 0, 24},
  };
  for (const auto& c : cases) {
    const Bytes bytes = ScriptArchive(c.tables);
    CArchive ar(bytes.data(), bytes.size());
    std::unique_ptr<CDevScript> device;
    EXPECT_NO_THROW(device = ReadObjectAs<CDevScript>(ar)) << c.what;
    ASSERT_NE(device, nullptr) << c.what;
    EXPECT_EQ(device->Project().m_events.size(), c.events) << c.what;
    EXPECT_EQ(device->Project().m_namedLists.size(), c.namedLists) << c.what;
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << c.what;
  }
}

TEST(DevScriptArchive, AGroupOfAnUnknownMethodClassIsRefused) {
  Bytes bytes = ScriptArchive();
  const std::string known = "CDevDealMethodDS";
  auto at = std::search(bytes.begin(), bytes.end(), known.begin(), known.end());
  ASSERT_NE(at, bytes.end());
  *(at + 14) = 'X';  // "CDevDealMethodXS"
  CArchive ar(bytes.data(), bytes.size());
  EXPECT_THROW(ReadObjectAs<CDevScript>(ar), CArchiveException);
}

}  // namespace
