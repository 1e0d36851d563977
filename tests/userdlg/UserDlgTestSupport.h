// A fake user-manager session over tables of the test's own, for the tests
// of the user dialogs.
#pragma once

#include <vector>

#include "os/Time.h"
#include "rtdb/UserDialogs.h"
#include "rtdb/UserInfo.h"

namespace userdlgtest {

// Changes its tables in memory only. Tests may reach into the public tables to prepare a case or
// check a result; saves counts successful additions and deletions, not applied properties or
// dates.
class FakeSession : public IUserManagerSession {
public:
  const CUserTables& GetTables() const override { return tables; }
  int AddUser(const CUserInfo& user) override {
    if (tables.FindUser(user.m_strName) >= 0) return 1;
    tables.users.push_back(user);
    ++saves;
    return 0;
  }
  int DeleteUser(int index) override {
    // The first user can't be deleted and gives 1, while an index outside the table, such as -1,
    // gives 2. Deleting moves the later users down by one.
    if (index == 0) return 1;
    if (index < 0 || index >= static_cast<int>(tables.users.size())) return 2;
    tables.users.erase(tables.users.begin() + index);
    ++saves;
    return 0;
  }
  void ApplyUserProperties(int index, const CUserInfo& edited) override {
    tables.users[static_cast<size_t>(index)].CopyFrom(edited);
  }
  void ApplyGroupProperties(int slot, const CUserGroupInfo& edited, const std::vector<bool>& members) override {
    tables.groups[static_cast<size_t>(slot)].CopyFrom(edited);
    // The group's id, not its slot, picks the bit: id 1 gives 2. The & 31 keeps the shift within
    // 32 bits, so id 33 would share that bit.
    const std::uint32_t bit = 1u << (edited.m_nId & 31);
    // Stops at the shorter list; users without an entry in members keep their mask.
    for (size_t i = 0; i < members.size() && i < tables.users.size(); ++i) {
      if (members[i]) {
        tables.users[i].m_nGroupMask |= bit;
      } else {
        tables.users[i].m_nGroupMask &= ~bit;
      }
    }
  }
  void SyncAllGroupDates(const std::vector<std::int32_t>& dates) override {
    for (CUserGroupInfo& g : tables.groups) g.SyncDates(dates);
  }
  LoginVerdict CheckLogin(int userIndex, const CString& typedPassword, const CTime& now) const override {
    // The :: is needed because the member of the same name hides the free function.
    return ::CheckLogin(tables, userIndex, typedPassword, now);
  }

  CUserTables tables;
  int saves = 0;
};

inline CUserInfo User(const char* name, const char* password, std::uint32_t mask, const char* description = "") {
  CUserInfo u;
  u.m_strName = name;
  u.m_strDescription = description;
  u.m_nGroupMask = mask;
  u.SetStoredPassword(password);  // the downloaded clear-text form
  return u;
}

// An empty weekly mask, the default, means no weekly restriction.
inline CUserGroupInfo Group(int id, const char* name, const CString& weekMask = CString()) {
  CUserGroupInfo g;
  g.m_nId = id;
  g.m_strName = name;
  g.m_strWeekMask = weekMask;
  return g;
}

// A session with the groups "admin" (slot 0, every hour) and "day" (slot 1,
// 08:00 to 17:59 on every day) and the users "root" (admin) and "op" (day).
inline void FillTwoUsers(FakeSession& s) {
  CString day('0', 168);
  for (int h = 8; h < 18; ++h) {
    // The mask runs hour by hour with seven days each: the ones go from 8 * 7 + 0 = 56 to 17 * 7 +
    // 6 = 125, 70 cells in all.
    for (int d = 0; d < 7; ++d) day.SetAt(h * 7 + d, '1');
  }
  s.tables.groups.push_back(Group(0, "admin"));
  s.tables.groups.push_back(Group(1, "day", day));
  s.tables.users.push_back(User("root", "Secret", 1u, "Chief\r\nsecond line"));
  s.tables.users.push_back(User("op", "abc", 2u, "Operator"));
}

}  // namespace userdlgtest
