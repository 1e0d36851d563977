#include "script/UserServicesOnCenterData.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "os/CString.h"
#include "os/Sync.h"
#include "rtdb/CenterData.h"
#include "rtdb/UserInfo.h"

bool CUserServicesOnCenterData::CheckRightByGroupName(const CString& group) {
  return m_centre.CheckRightByGroupName(group) != FALSE;
}

bool CUserServicesOnCenterData::LoginAccepted() { return m_centre.GetLoginAccepted() != 0; }

bool CUserServicesOnCenterData::LogoutDone() { return m_centre.GetLogoutDone() != 0; }

CString CUserServicesOnCenterData::CurrentUserName() { return m_centre.GetCurrentUserName(); }

// The name and the mask are read together, so that a login or logout in
// between cannot pair one user's name with another's groups. Nobody logged
// in has no group, whatever mask the state holds; unused slots are no group.
CString CUserServicesOnCenterData::CurrentFirstGroup() {
  CString name;
  std::uint32_t mask = 0;
  m_centre.GetLoginState(name, mask);
  if (name.IsEmpty() || mask == 0) return CString();
  CUserTables* tables = nullptr;
  m_centre.GetUserTables(tables);
  if (tables == nullptr) return CString();
  CSingleLock guard(&m_centre.GetUserLock(), TRUE);
  const std::size_t slots = std::min<std::size_t>(tables->groups.size(), CUserTables::kGroupSlots);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const CUserGroupInfo& group = tables->groups[slot];
    if ((mask & (1u << slot)) != 0 && group.IsUsed()) return group.m_strName;
  }
  return CString();
}

void CUserServicesOnCenterData::Beep() {
  if (isatty(STDERR_FILENO) == 0) return;
  std::fputc('\a', stderr);
  std::fflush(stderr);
}
