/*
 * Keeps users and their groups, moves them to and from an archive, and decides whether a login is
 * accepted. CheckLogin joins the parts: it matches the password first, then asks the groups in the
 * user's mask about the hour. Clear-text passwords still match until the tables are stored, which
 * turns them into hashes. Each Store and its Load must keep the same field order, since only bare
 * values are written.
 */
#include "rtdb/UserInfo.h"

#include <algorithm>
#include <ctime>

#include "os/Archive.h"
#include "os/Exceptions.h"
#include "os/Time.h"
#include "rtdb/PasswordHash.h"

using rtdb::IsPasswordHash;
using rtdb::MakePasswordHash;
using rtdb::VerifyPasswordHash;

namespace {

constexpr char kAllHoursMask[] = "111111111111111111111111";

// A count read from the archive, refused when the elements (each at least
// minimumBytes long) cannot fit the bytes left.
std::uint32_t BoundedCount(CArchive& archive, size_t minimumBytes) {
  const std::uint32_t count = archive.ReadUInt32();
  // Dividing the bytes left avoids an overflow in count * minimumBytes. With 10 bytes left and 4
  // per element, a count of 3 is refused before the caller sizes anything by it.
  if (count > 0x7FFFFFFFu || count > archive.GetBytesLeft() / minimumBytes)
    throw CArchiveException(CArchiveException::endOfFile);
  return count;
}

// Compares calendar dates rather than seconds, so 00:05 and 23:50 of one local day match. A time
// that cannot be converted matches nothing.
bool SameLocalDay(std::int64_t a, std::int64_t b) {
  struct tm ta {};
  struct tm tb {};
  if (CTime(a).GetLocalTm(&ta) == nullptr || CTime(b).GetLocalTm(&tb) == nullptr) return false;
  return ta.tm_year == tb.tm_year && ta.tm_mon == tb.tm_mon && ta.tm_mday == tb.tm_mday;
}

// Per record: the smallest number of archive bytes a group or a user takes.
constexpr size_t kMinGroupBytes = 4 + 1 + 1 + 4 + 4 + 1 + 4 + 4;
// An empty string still takes one length byte, so a user needs at least 19 bytes; with 100 bytes
// left, a count above 5 is refused.
constexpr size_t kMinUserBytes = 4 + 1 + 1 + 1 + 4 + 4 + 4;

}  // namespace

// --- groups ------------------------------------------------------------------------

bool CUserGroupInfo::CanLoginNow(const CTime& time) const {
  struct tm local {};
  if (time.GetLocalTm(&local) == nullptr) return true;
  const int day = local.tm_wday;
  const int hour = local.tm_hour;
  // The mask runs hour by hour with seven days each, Sunday first: Monday at 09:00 is index 9 * 7
  // + 1 = 64.
  if (m_strWeekMask.GetLength() == kWeeklyMaskLength && m_strWeekMask.GetAt(hour * 7 + day) != '1') return false;
  // A special date can only narrow the weekly hours, since it is looked at after they have allowed
  // the hour. Stored data may hold unequal counts, so only paired entries are read.
  const size_t dates = std::min(m_arrDates.size(), static_cast<size_t>(m_arrDateMasks.GetSize()));
  for (size_t j = 0; j < dates; ++j) {
    if (!SameLocalDay(m_arrDates[j], time.GetTime())) continue;
    const CString& mask = m_arrDateMasks[static_cast<int>(j)];
    if (mask.IsEmpty()) continue;
    // A mask too short for the hour does not allow it.
    if (hour >= mask.GetLength() || mask.GetAt(hour) != '1') return false;
  }
  return true;
}

void CUserGroupInfo::SyncDates(const std::vector<std::int32_t>& dates) {
  // There is no step forward after an erase, because the next date moves into slot j. Dates that
  // stay keep their masks.
  for (size_t j = 0; j < m_arrDates.size();) {
    if (std::find(dates.begin(), dates.end(), m_arrDates[j]) != dates.end()) {
      ++j;
      continue;
    }
    m_arrDates.erase(m_arrDates.begin() + static_cast<std::ptrdiff_t>(j));
    if (static_cast<int>(j) < m_arrDateMasks.GetSize()) m_arrDateMasks.RemoveAt(static_cast<int>(j));
  }
  for (std::int32_t date : dates) {
    if (std::find(m_arrDates.begin(), m_arrDates.end(), date) != m_arrDates.end()) continue;
    // The masks stay parallel to the dates, also when stored data had fewer.
    while (m_arrDateMasks.GetSize() < static_cast<int>(m_arrDates.size())) m_arrDateMasks.Add(CString());
    m_arrDates.push_back(date);
    // Inserting at the new date's own index, rather than appending, keeps a surplus mask from
    // being paired with it: with 2 dates and 3 masks the new mask goes to index 2.
    m_arrDateMasks.InsertAt(static_cast<int>(m_arrDates.size()) - 1, CString(kAllHoursMask));
  }
}

void CUserGroupInfo::Store(CArchive& archive) const {
  archive.WriteInt32(m_nId);
  archive.WriteString(m_strName);
  archive.WriteString(m_strDescription);
  archive.WriteInt32(m_nKept1);
  archive.WriteInt32(m_nKept2);
  archive.WriteString(m_strWeekMask);
  archive.WriteInt32(m_arrDateMasks.GetSize());
  for (int j = 0; j < m_arrDateMasks.GetSize(); ++j) archive.WriteString(m_arrDateMasks[j]);
  archive.WriteInt32(static_cast<std::int32_t>(m_arrDates.size()));
  for (std::int32_t date : m_arrDates) archive.WriteInt32(date);
}

void CUserGroupInfo::Load(CArchive& archive) {
  // Filled apart and moved over at the end, so an exception on short data leaves this group
  // unchanged.
  CUserGroupInfo read;
  read.m_nId = archive.ReadInt32();
  read.m_strName = archive.ReadString();
  read.m_strDescription = archive.ReadString();
  read.m_nKept1 = archive.ReadInt32();
  read.m_nKept2 = archive.ReadInt32();
  read.m_strWeekMask = archive.ReadString();
  const std::uint32_t masks = BoundedCount(archive, 1);
  for (std::uint32_t j = 0; j < masks; ++j) read.m_arrDateMasks.Add(archive.ReadString());
  const std::uint32_t dates = BoundedCount(archive, 4);
  read.m_arrDates.reserve(dates);
  for (std::uint32_t j = 0; j < dates; ++j) read.m_arrDates.push_back(archive.ReadInt32());
  *this = std::move(read);
}

// --- users -------------------------------------------------------------------------

void CUserInfo::SetPassword(const CString& password) { m_strPassword = MakePasswordHash(password); }

bool CUserInfo::MatchesPassword(const CString& typed, bool trimStored) const {
  // For a hash, trimStored has no effect; only clear text can be trimmed before comparing.
  if (IsPasswordHash(m_strPassword)) return VerifyPasswordHash(m_strPassword, typed);
  CString stored(m_strPassword);
  if (trimStored) stored.Trim();
  return typed.CompareNoCase(stored) == 0;
}

bool CUserInfo::HasClearTextPassword() const { return !IsPasswordHash(m_strPassword); }

void CUserInfo::HashClearTextPassword() {
  // Hashing a hash would make the real password stop matching, so the test lets this be called
  // repeatedly.
  if (HasClearTextPassword()) SetPassword(m_strPassword);
}

CString CUserInfo::GetShownDescription() const {
  for (int i = 0; i < m_strDescription.GetLength(); ++i) {
    const auto c = static_cast<unsigned char>(m_strDescription.GetAt(i));
    // Cuts at the first character from 1 to 13, which includes tab, line feed and carriage return:
    // "Shift", a line break and "note" show as "Shift".
    if (c >= 1 && c <= 13) return m_strDescription.Left(i);
  }
  return m_strDescription;
}

void CUserInfo::Store(CArchive& archive) const {
  archive.WriteInt32(m_nId);
  archive.WriteString(m_strName);
  archive.WriteString(m_strPassword);
  archive.WriteString(m_strDescription);
  archive.WriteInt32(m_nKept1);
  archive.WriteInt32(m_nKept2);
  archive.WriteUInt32(m_nGroupMask);
}

void CUserInfo::Load(CArchive& archive) {
  CUserInfo read;
  read.m_nId = archive.ReadInt32();
  read.m_strName = archive.ReadString();
  read.m_strPassword = archive.ReadString();
  read.m_strDescription = archive.ReadString();
  read.m_nKept1 = archive.ReadInt32();
  read.m_nKept2 = archive.ReadInt32();
  read.m_nGroupMask = archive.ReadUInt32();
  *this = std::move(read);
}

// --- tables ------------------------------------------------------------------------

int CUserTables::FindUser(const CString& name) const {
  for (size_t i = 0; i < users.size(); ++i) {
    if (users[i].m_strName.CompareNoCase(name) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CUserTables::FindGroup(const CString& name) const {
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].m_strName.CompareNoCase(name) == 0) return static_cast<int>(i);
  }
  return -1;
}

void CUserTables::Store(CArchive& archive) {
  // Changes the live users, which is why this Store is not const; users already hashed are left
  // alone on the next save.
  for (CUserInfo& user : users) user.HashClearTextPassword();
  archive.WriteInt32(static_cast<std::int32_t>(groups.size()));
  for (const CUserGroupInfo& group : groups) group.Store(archive);
  archive.WriteInt32(static_cast<std::int32_t>(users.size()));
  for (const CUserInfo& user : users) user.Store(archive);
}

void CUserTables::Load(CArchive& archive) {
  CUserTables read;
  const std::uint32_t groupCount = BoundedCount(archive, kMinGroupBytes);
  read.groups.resize(groupCount);
  for (CUserGroupInfo& group : read.groups) group.Load(archive);
  const std::uint32_t userCount = BoundedCount(archive, kMinUserBytes);
  read.users.resize(userCount);
  for (CUserInfo& user : read.users) user.Load(archive);
  *this = std::move(read);
}

// --- login check -------------------------------------------------------------------

LoginVerdict CheckLogin(const CUserTables& tables, int userIndex, const CString& typedPassword, const CTime& now) {
  if (userIndex < 0 || static_cast<size_t>(userIndex) >= tables.users.size()) return LoginVerdict::kNoUser;
  const CUserInfo& user = tables.users[static_cast<size_t>(userIndex)];
  CString typed(typedPassword);
  typed.Trim();
  if (!user.MatchesPassword(typed)) return LoginVerdict::kWrongPassword;
  for (size_t slot = 0; slot < tables.groups.size(); ++slot) {
    // Each group of the user must allow the time: with three groups and mask 5, slots 0 and 2 are
    // asked, and one refusal is enough.
    if ((user.m_nGroupMask & (1u << (slot % 32))) == 0) continue;
    if (!tables.groups[slot].CanLoginNow(now)) return LoginVerdict::kTimeRefused;
  }
  return LoginVerdict::kAccepted;
}
