// A group downloaded for saving whose save record passes 8191 bytes is never
// stored: the load names it on standard error and in the operator's notice,
// with the most members it can have for the types of its members.
//
// Record sizes by the record layout: 4 bytes of count, then per member a
// type word and an offset word (8 bytes) and its value: 4 bytes for an
// integer or a float, the text and a zero byte for a string or an event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/Encoding.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/RtdbTestSupport.h"
#include "storage/RunDatabase.h"
#include "support/RecordingRunStorage.h"

using namespace rtdb;
using centre_test::DataCentreEntry;
using centre_test::ObjectRecordSpec;

namespace {

// The members of one group: `count` objects of a type with an initial text.
struct MemberRun {
  std::int32_t type;
  int count;
  std::string text;
};

class OversizedGroupTest : public ::testing::Test {
protected:
  void SetUp() override {
    runDatabase.SetStorage(&storage);
    centre.SetStorage(&container.Storage());
    centre.AttachRunDatabase(&runDatabase);
  }
  void TearDown() override { centre.AttachRunDatabase(nullptr); }

  // Adds a group of the runs' members (made as objects of their own) and
  // answers its data id.
  std::int32_t AddGroup(const std::string& name, const std::vector<MemberRun>& runs, std::int32_t saveMode = 1) {
    ObjectRecordSpec group;
    group.type = kTypeGroup;
    group.name = name;
    group.saveMode = saveMode;
    group.savePeriod = 1;
    for (const MemberRun& run : runs) {
      for (int i = 0; i < run.count; ++i) {
        ObjectRecordSpec member;
        member.dataId = static_cast<std::int32_t>(m_records.size());
        member.type = run.type;
        member.name = name + "_" + std::to_string(member.dataId);
        member.initialText = run.text;
        m_records.push_back(member);
        group.members.push_back(member.dataId);
      }
    }
    group.dataId = static_cast<std::int32_t>(m_records.size());
    m_records.push_back(group);
    ++m_groups;
    return group.dataId;
  }

  void Load() {
    container.Put("VEXO_DATACENTRE",
                  DataCentreEntry(static_cast<std::int32_t>(m_records.size()) - 1, m_records, m_groups));
    testing::internal::CaptureStderr();
    const int loaded = centre.Load();
    m_stderr = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1, loaded);
  }

  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  CRecordingRunStorage storage;
  CRunDatabase runDatabase;
  CCenterData centre;
  std::vector<ObjectRecordSpec> m_records;
  std::int32_t m_groups = 0;
  std::string m_stderr;
};

TEST_F(OversizedGroupTest, EachGroupPastTheLimitIsNamedWithTheMostMembersForItsTypes) {
  const struct {
    const char* name;
    std::vector<MemberRun> runs;
    bool named;
    std::int32_t members;
    std::int64_t recordBytes;
    std::int32_t mostMembers;
  } cases[] = {
      // 4 + 12 * 682 = 8188: the largest group of floats that is stored.
      {"Floats682", {{kTypeFloat, 682, "1.5"}}, false, 682, 8188, 682},
      // 4 + 12 * 683 = 8200.
      {"Floats683", {{kTypeFloat, 683, "1.5"}}, true, 683, 8200, 682},
      {"Ints700", {{kTypeInteger, 700, "3"}}, true, 700, 8404, 682},
      // Empty texts take 9 bytes: 4 + 9 * 910 = 8194, 909 of them fit.
      {"Texts910", {{kTypeString, 910, ""}}, true, 910, 8194, 909},
      // 400 integers (4804 bytes), then events of five characters (14 bytes
      // each): 4804 + 300 * 14 = 9004; 241 of them fit after the integers.
      {"Mixed", {{kTypeInteger, 400, "1"}, {kTypeEvent, 300, "abcde"}}, true, 700, 9004, 641},
  };
  std::vector<std::int32_t> ids;
  for (const auto& c : cases) ids.push_back(AddGroup(c.name, c.runs));
  // Not downloaded for saving: never stored, so not named.
  AddGroup("Unsaved", {{kTypeFloat, 700, "0"}}, 0);
  Load();

  std::vector<CCenterData::OversizedGroup> expected;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    // The limit the notice states is the one the save keeps.
    EXPECT_EQ(c.named ? 0u : 1u, centre.SaveDataById(ids[k])) << c.name;
    if (c.named) expected.push_back({ids[k], CString(c.name), c.members, c.recordBytes, c.mostMembers});
  }
  const auto& found = centre.GetOversizedGroups();
  ASSERT_EQ(expected.size(), found.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name.str());
    EXPECT_EQ(expected[i].id, found[i].id);
    EXPECT_EQ(expected[i].name, found[i].name);
    EXPECT_EQ(expected[i].members, found[i].members);
    EXPECT_EQ(expected[i].recordBytes, found[i].recordBytes);
    EXPECT_EQ(expected[i].mostMembers, found[i].mostMembers);
  }

  // One line each on standard error, naming the group and its most members.
  EXPECT_NE(std::string::npos,
            m_stderr.find("vexo_runtime: the saved group \"Floats683\" is not stored: a save record of its 683 "
                          "members takes 8200 bytes, more than the 8191 a record holds; it can have at most 682 "
                          "members"));
  EXPECT_NE(std::string::npos, m_stderr.find("\"Mixed\" is not stored: a save record of its 700 members takes 9004"));
  EXPECT_EQ(std::string::npos, m_stderr.find("Floats682"));
  EXPECT_EQ(std::string::npos, m_stderr.find("Unsaved"));

  // One notice names them all.
  const std::string notice = Utf8FromGbk(centre.OversizedGroupsNotice());
  for (const char* line : {"“Floats683”：683个成员，最多可有682个成员", "“Ints700”：700个成员，最多可有682个成员",
                           "“Texts910”：910个成员，最多可有909个成员", "“Mixed”：700个成员，最多可有641个成员"}) {
    EXPECT_NE(std::string::npos, notice.find(line)) << line;
  }
  EXPECT_EQ(std::string::npos, notice.find("Floats682"));

  // The close forgets them.
  centre.Close();
  EXPECT_TRUE(centre.GetOversizedGroups().empty());
  EXPECT_TRUE(centre.OversizedGroupsNotice().IsEmpty());
}

TEST_F(OversizedGroupTest, NoSavedGroupPastTheLimitGivesNoNotice) {
  AddGroup("Small", {{kTypeFloat, 10, "0"}, {kTypeString, 10, "text"}});
  Load();
  EXPECT_TRUE(centre.GetOversizedGroups().empty());
  EXPECT_TRUE(centre.OversizedGroupsNotice().IsEmpty());
  EXPECT_EQ(std::string::npos, m_stderr.find("is not stored"));
}

TEST_F(OversizedGroupTest, TheNoticeNamesTenGroupsAndCountsTheRest) {
  // One text of 8190 characters already takes 4 + 8 + 8191 bytes.
  for (int g = 0; g < 12; ++g) AddGroup("G" + std::to_string(g), {{kTypeString, 1, std::string(8190, 'x')}});
  Load();
  ASSERT_EQ(12u, centre.GetOversizedGroups().size());
  EXPECT_EQ(8203, centre.GetOversizedGroups()[0].recordBytes);
  EXPECT_EQ(0, centre.GetOversizedGroups()[0].mostMembers);
  const std::string notice = Utf8FromGbk(centre.OversizedGroupsNotice());
  EXPECT_NE(std::string::npos, notice.find("“G9”"));
  EXPECT_EQ(std::string::npos, notice.find("“G10”"));
  EXPECT_NE(std::string::npos, notice.find("另有2个组对象"));
  // Standard error names every one.
  EXPECT_NE(std::string::npos, m_stderr.find("\"G11\" is not stored"));
}

}  // namespace
