// The user and group tables in their archive form: hand-written
// "VEXO_GROUPUSER" bytes read as they come, "UserInfo.bin" written with the
// same layout except the password field (a salted hash), the file winning
// over the entry, damaged bytes, and the password hash itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "os/Archive.h"
#include "os/Exceptions.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/PasswordHash.h"
#include "rtdb/UserInfo.h"
#include "support/DurabilitySteps.h"

using centre_test::Bytes;

namespace {

Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// A text in the archive form, for lengths below 255.
Bytes ShortText(const std::string& s) {
  Bytes b(1 + s.size());
  b[0] = static_cast<std::uint8_t>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + 1);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::string kWeekMask = std::string(84, '1') + std::string(84, '0');
const std::string kDateMask = "000000001111111111000000";

// One group (slot 0) with a special date, then the bytes of the user up to
// and after his password field.
Bytes GroupPart() {
  return Cat({Le32(1),                                                   // G
              Le32(0), ShortText("Admins"), ShortText("all rights"),     // id, name, description
              Le32(11), Le32(22),                                        // kept integers
              ShortText(kWeekMask),                                      // 168 characters: length byte 0xA8
              Le32(1), ShortText(kDateMask),                             // per-date masks
              Le32(1), Le32(1700000000)});                               // dates
}
Bytes UserHead() { return Cat({Le32(1), Le32(static_cast<std::uint32_t>(-1)), ShortText("Boss")}); }
Bytes UserTail() { return Cat({ShortText("Chief\x01hidden"), Le32(33), Le32(44), Le32(0x80000001u)}); }

Bytes ProjectEntry(const std::string& password) {
  return Cat({GroupPart(), UserHead(), ShortText(password), UserTail()});
}

CByteArray Array(const Bytes& b) {
  CByteArray a;
  a.vec() = b;
  return a;
}

class UserTablesTest : public ::testing::Test {
protected:
  void SetUp() override { centre.SetStorage(&container.Storage()); }

  CUserTables& Tables() {
    CUserTables* tables = nullptr;
    centre.GetUserTables(tables);
    return *tables;
  }

  container_test::ScopedProgramDirectory programDir;
  centre_test::CentreContainer container;
  CCenterData centre;
};

TEST_F(UserTablesTest, ProjectEntryIsReadAsItComes) {
  container.Put("VEXO_GROUPUSER", Array(ProjectEntry("Secret")));
  ASSERT_EQ(1, centre.LoadUsers());
  const CUserTables& t = Tables();
  ASSERT_EQ(1u, t.groups.size());
  const CUserGroupInfo& g = t.groups[0];
  EXPECT_EQ(0, g.m_nId);
  EXPECT_EQ("Admins", g.m_strName);
  EXPECT_EQ("all rights", g.m_strDescription);
  EXPECT_EQ(11, g.m_nKept1);
  EXPECT_EQ(22, g.m_nKept2);
  EXPECT_EQ(kWeekMask, g.m_strWeekMask.str());
  ASSERT_EQ(1, g.m_arrDateMasks.GetSize());
  EXPECT_EQ(kDateMask, g.m_arrDateMasks[0].str());
  EXPECT_EQ(std::vector<std::int32_t>{1700000000}, g.m_arrDates);
  ASSERT_EQ(1u, t.users.size());
  const CUserInfo& u = t.users[0];
  EXPECT_EQ(-1, u.m_nId);
  EXPECT_EQ("Boss", u.m_strName);
  EXPECT_EQ("Chief\x01hidden", u.m_strDescription);
  EXPECT_EQ("Chief", u.GetShownDescription());
  EXPECT_EQ(33, u.m_nKept1);
  EXPECT_EQ(44, u.m_nKept2);
  EXPECT_EQ(0x80000001u, u.m_nGroupMask);
  EXPECT_TRUE(u.HasClearTextPassword());
  EXPECT_TRUE(u.MatchesPassword(CString("sECRET")));
  EXPECT_FALSE(u.MatchesPassword(CString("Secret2")));
  EXPECT_EQ(0u, centre.GetCurrentGroupMask());
}

TEST_F(UserTablesTest, UserFileKeepsTheLayoutWithAHashedPassword) {
  container.Put("VEXO_GROUPUSER", Array(ProjectEntry("Secret")));
  ASSERT_EQ(1, centre.LoadUsers());
  ASSERT_EQ(1, centre.SaveUsers());

  const Bytes file = programDir.Read("UserInfo.bin");
  const Bytes head = Cat({GroupPart(), UserHead()});
  const Bytes tail = UserTail();
  ASSERT_GT(file.size(), head.size() + tail.size());
  EXPECT_EQ(head, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(head.size())));
  EXPECT_EQ(tail, Bytes(file.end() - static_cast<std::ptrdiff_t>(tail.size()), file.end()));
  // The password field: one length byte, then the hash text; no clear text.
  const size_t fieldLength = file[head.size()];
  ASSERT_EQ(head.size() + 1 + fieldLength + tail.size(), file.size());
  const std::string field(file.begin() + static_cast<std::ptrdiff_t>(head.size()) + 1,
                          file.begin() + static_cast<std::ptrdiff_t>(head.size() + 1 + fieldLength));
  EXPECT_EQ(0u, field.find("\x01pbkdf2-sha256$10000$"));
  EXPECT_EQ(std::string::npos, field.find("ecret"));
  EXPECT_TRUE(rtdb::VerifyPasswordHash(CString(field), CString("SECRET")));

  // The file wins over the entry and round-trips.
  container.Put("VEXO_GROUPUSER", Array(ProjectEntry("Other")));
  CCenterData next;
  next.SetStorage(&container.Storage());
  ASSERT_EQ(1, next.LoadUsers());
  CUserTables* tables = nullptr;
  next.GetUserTables(tables);
  ASSERT_EQ(1u, tables->users.size());
  EXPECT_TRUE(tables->users[0].MatchesPassword(CString("secret")));
  EXPECT_FALSE(tables->users[0].MatchesPassword(CString("other")));
  ASSERT_EQ(1, next.SaveUsers());
  const Bytes again = programDir.Read("UserInfo.bin");
  EXPECT_EQ(file, again);  // a hash is written back as it was
}

// The user file is never missing, not even after a power cut: the new
// file's data is synced, then it is renamed over the old one (which is not
// deleted first), then the folder is synced.
TEST_F(UserTablesTest, TheUserFileIsReplacedForGoodWithoutAMomentWithoutIt) {
  container.Put("VEXO_GROUPUSER", Array(ProjectEntry("Secret")));
  ASSERT_EQ(1, centre.LoadUsers());
  programDir.WriteText("UserInfo.bin", "old users");
  ScopedFileOpLog log;
  ASSERT_EQ(1, centre.SaveUsers());
  const std::string program = std::filesystem::path(programDir.Path()).filename().string();
  EXPECT_EQ(DurabilitySteps(log, programDir.Path()),
            (std::vector<std::string>{"write UserInfo.bin.new", "sync UserInfo.bin.new", "replace UserInfo.bin",
                                      "sync folder " + program}));
  for (const FileOpRecord& op : log.Seen("/UserInfo.bin")) {
    EXPECT_FALSE(op.op == FileOp::Delete && op.path == programDir.File("UserInfo.bin")) << "the old file is deleted";
  }
  EXPECT_NE(programDir.ReadText("UserInfo.bin"), "old users");
}

TEST_F(UserTablesTest, EmptyOrMissingBytesLeaveTheTables) {
  EXPECT_EQ(0, centre.LoadUsers());
  EXPECT_TRUE(Tables().users.empty());
  programDir.Write("UserInfo.bin", {});
  container.Put("VEXO_GROUPUSER", Array(ProjectEntry("x")));
  // An existing but empty file is what is read: nothing.
  EXPECT_EQ(0, centre.LoadUsers());
  EXPECT_TRUE(Tables().users.empty());
}

TEST_F(UserTablesTest, DamagedBytesAreRefusedWhole) {
  container.Put("VEXO_GROUPUSER", Array(ProjectEntry("Secret")));
  ASSERT_EQ(1, centre.LoadUsers());
  const Bytes whole = ProjectEntry("Secret");
  const std::vector<Bytes> damaged = {
      Bytes(whole.begin(), whole.end() - 3),                          // cut in the last field
      Cat({Le32(0x7FFFFFFF)}),                                        // a group count the bytes cannot hold
      Cat({Le32(0), Le32(0x10000000)}),                               // a user count likewise
      Cat({Le32(1), Le32(0), ShortText("G"), ShortText(""), Le32(0), Le32(0), ShortText(""),
           Le32(0x40000000)}),                                        // a per-date mask count likewise
  };
  for (const Bytes& bytes : damaged) {
    programDir.Write("UserInfo.bin", bytes);
    EXPECT_EQ(-1, centre.LoadUsers());
    ASSERT_EQ(1u, Tables().users.size());
    EXPECT_EQ("Boss", Tables().users[0].m_strName);
  }
}

TEST(UserTablesDamageTest, ChangedBytesNeverHarm) {
  // Every single byte of a valid entry set to a few values: the tables
  // either read whole or the read is refused; nothing else happens.
  const Bytes whole = ProjectEntry("Secret");
  for (size_t at = 0; at < whole.size(); ++at) {
    for (std::uint8_t value : {0x00, 0x7F, 0xFE, 0xFF}) {
      Bytes bytes = whole;
      bytes[at] = value;
      CArchive in(bytes.data(), bytes.size());
      CUserTables tables;
      try {
        tables.Load(in);
        EXPECT_LE(tables.groups.size() + tables.users.size(), bytes.size());
      } catch (const CArchiveException&) {
        EXPECT_TRUE(tables.groups.empty() && tables.users.empty());
      }
    }
  }
}

TEST_F(UserTablesTest, LongTextsUseTheLongLengthForm) {
  CUserTables tables;
  CUserInfo user;
  user.m_strName = CString(std::string(300, 'n'));
  tables.users.push_back(user);
  CArchive out;
  tables.Store(out);
  const Bytes& bytes = out.GetBytes();
  // G = 0, U = 1, id, then the name: 0xFF and the length 300 as a word.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(Bytes({0xFF, 0x2C, 0x01}), Bytes(bytes.begin() + 12, bytes.begin() + 15));
  CArchive in(bytes.data(), bytes.size());
  CUserTables read;
  read.Load(in);
  ASSERT_EQ(1u, read.users.size());
  EXPECT_EQ(300, read.users[0].m_strName.GetLength());
  EXPECT_TRUE(read.users[0].MatchesPassword(CString("")));
}

TEST(PasswordHashTest, HashesAreSaltedCaseInsensitiveAndRecognised) {
  const CString a = rtdb::MakePasswordHash(CString("Abc1"));
  const CString b = rtdb::MakePasswordHash(CString("Abc1"));
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_TRUE(rtdb::IsPasswordHash(a));
  EXPECT_TRUE(rtdb::VerifyPasswordHash(a, CString("aBC1")));
  EXPECT_TRUE(rtdb::VerifyPasswordHash(b, CString("ABC1")));
  EXPECT_FALSE(rtdb::VerifyPasswordHash(a, CString("Abc2")));
  EXPECT_FALSE(rtdb::VerifyPasswordHash(a, CString("Abc1 ")));
  // Clear texts and damaged hashes are not hashes.
  for (const char* text : {"secret", "\x01pbkdf2-sha256$", "\x01pbkdf2-sha256$0$00$" "00",
                           "\x01pbkdf2-sha256$10$zz$0011"}) {
    EXPECT_FALSE(rtdb::IsPasswordHash(CString(text))) << text;
    EXPECT_FALSE(rtdb::VerifyPasswordHash(CString(text), CString(text)));
  }
  CUserInfo user;
  user.SetStoredPassword(CString("Legacy"));
  EXPECT_TRUE(user.MatchesPassword(CString("LEGACY")));
  user.SetStoredPassword(CString(" Legacy "));
  EXPECT_FALSE(user.MatchesPassword(CString("Legacy")));
  EXPECT_TRUE(user.MatchesPassword(CString("Legacy"), true));
  user.SetPassword(CString("New"));
  EXPECT_FALSE(user.HasClearTextPassword());
  EXPECT_TRUE(user.MatchesPassword(CString("new")));
}

}  // namespace
