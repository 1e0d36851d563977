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

Bytes ScriptArchive() {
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
              // two texts, an integer, named lists, events, strings, callables, globals, methods
              ShortText("t1"), ShortText("t2"), Long(99), Long(0), Long(0), Count(0), Long(0), Long(0), Long(0),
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
