// The users and user groups of a project: `CUserGroupInfo` (one of the 32
// group slots; slot i is bit 1 << i of every rights mask) and `CUserInfo`,
// their archive form (the user file "UserInfo.bin" and the project entry
// "VEXO_GROUPUSER" hold the same content), the login-time test of a group
// and the password of a user.
//
// Passwords: the field holds either the text the project was downloaded
// with (clear text, as the configuration editor writes it) or a salted hash
// made by the runtime (see PasswordHash.h). Both compare without regard to
// letter case. The password is never put into a log or shown.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

class CArchive;
class CTime;

class CUserGroupInfo {
public:
  // Characters of the weekly hour mask (24 hours x 7 days) and of a
  // per-date mask (24 hours).
  static constexpr int kWeeklyMaskLength = 168;
  static constexpr int kDateMaskLength = 24;

  std::int32_t m_nId = -1;
  CString m_strName;
  CString m_strDescription;
  std::int32_t m_nKept1 = 0;
  std::int32_t m_nKept2 = 0;
  // Character hour * 7 + day ("1" allowed), day 0 = Sunday.
  CString m_strWeekMask;
  // Per-date hour masks, parallel to the dates.
  CStringArray m_arrDateMasks;
  // Special dates, seconds since 1970 (only their local day counts).
  std::vector<std::int32_t> m_arrDates;

  bool IsUsed() const { return !m_strName.IsEmpty(); }

  // True when a login at that local time is allowed: the weekly mask (when
  // it has exactly 168 characters) and every per-date mask of a special
  // date on that day must allow the hour.
  bool CanLoginNow(const CTime& time) const;
  // Makes the group's special dates the given set: dates not in it go
  // (with their masks), missing ones come with every hour allowed.
  void SyncDates(const std::vector<std::int32_t>& dates);
  void CopyFrom(const CUserGroupInfo& other) { *this = other; }

  void Store(CArchive& archive) const;
  // Reads one record; throws CArchiveException on short or malformed
  // input (counts beyond the bytes left included) and leaves *this alone.
  void Load(CArchive& archive);
};

class CUserInfo {
public:
  std::int32_t m_nId = -1;
  CString m_strName;
  CString m_strDescription;
  std::int32_t m_nKept1 = 0;
  std::int32_t m_nKept2 = 0;
  std::uint32_t m_nGroupMask = 0;

  // Sets the password (stored as a salted hash of its lower-case form).
  void SetPassword(const CString& password);
  // True when the typed text is the password, ignoring letter case. With
  // trimStored a clear-text password is trimmed before the comparison.
  bool MatchesPassword(const CString& typed, bool trimStored = false) const;
  // True when the stored field is still the downloaded clear text.
  bool HasClearTextPassword() const;
  // Replaces a clear-text password by its hash (nothing for a hash).
  void HashClearTextPassword();
  // The stored field exactly as it goes into the archive.
  const CString& GetStoredPassword() const { return m_strPassword; }
  void SetStoredPassword(const CString& stored) { m_strPassword = stored; }

  // The description as the login dialog shows it: cut at its first
  // character with a code from 1 to 13.
  CString GetShownDescription() const;

  void CopyFrom(const CUserInfo& other) { *this = other; }

  void Store(CArchive& archive) const;
  void Load(CArchive& archive);

private:
  CString m_strPassword;
};

// The two tables of the data centre. Group slot i is the entry at index i.
struct CUserTables {
  static constexpr int kGroupSlots = 32;
  std::vector<CUserGroupInfo> groups;
  std::vector<CUserInfo> users;

  void Clear() {
    groups.clear();
    users.clear();
  }
  // The index of the first user whose name equals the name ignoring case;
  // -1 when none.
  int FindUser(const CString& name) const;
  // The slot of the first group of that name ignoring case; -1 when none.
  int FindGroup(const CString& name) const;

  // Both tables in the archive form. Store hashes clear-text passwords
  // first, so that no password reaches the file in the clear.
  void Store(CArchive& archive);
  // Reads both tables into *this; on a short or malformed input throws
  // CArchiveException and leaves *this as it was.
  void Load(CArchive& archive);
};

// The verdict of the login dialog's OK for a chosen user.
enum class LoginVerdict {
  kAccepted,       // the password matched and every group allows the hour
  kNoUser,         // no valid user chosen
  kWrongPassword,  // the typed password is not the user's
  kTimeRefused,    // a group of the user forbids a login at this hour
};

// The check of the login dialog's OK: the typed password (trimmed) against
// the user's, then the login time of every group slot whose bit (slot
// modulo 32) is in the user's group mask.
LoginVerdict CheckLogin(const CUserTables& tables, int userIndex, const CString& typedPassword, const CTime& now);
