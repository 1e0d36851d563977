// The data centre's users, groups and rights: reading and writing the
// tables ("UserInfo.bin" in the program directory, or the project entry
// "VEXO_GROUPUSER"), the rights test, login, logout, the change of password,
// the user manager and the periodic login-time check.
//
// Locks: the login state (user name and group mask) has the login lock of
// its own; the tables are changed under the user lock. Neither is held
// while a dialog or a message box is shown.
#include <exception>

#include "common/ExceptionPolicy.h"
#include "common/MainWindowMessages.h"
#include "common/PathUtil.h"
#include "common/ShellServices.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreStorage.h"
#include "rtdb/UserDialogs.h"
#include "rtdb/UserInfo.h"

namespace {

constexpr char kUserFileName[] = "UserInfo.bin";
constexpr char kUserEntry[] = "VEXO_GROUPUSER";

// A box of the application's title; without the shell nobody is there to
// answer it.
int ShowMessage(const CString& text, UINT style) {
  return GetShellServices() != nullptr ? ShowTitledMessageBox(text, style, nullptr) : 0;
}

CString NobodyLoggedInText() { return GbkFromUtf8("当前没有登录的用户!"); }

}  // namespace

// The user manager's and the login dialog's way into the tables.
class CUserManagerSessionImpl : public IUserManagerSession {
public:
  explicit CUserManagerSessionImpl(CCenterData& center) : m_center(center) {}

  const CUserTables& GetTables() const override { return *m_center.m_userTables; }

  int AddUser(const CUserInfo& user) override {
    {
      CSingleLock guard(&m_center.m_userTablesLock, TRUE);
      CUserTables& tables = *m_center.m_userTables;
      if (tables.FindUser(user.m_strName) >= 0) return 1;
      tables.users.push_back(user);
    }
    m_center.SaveUsers();
    return 0;
  }

  int DeleteUser(int index) override {
    {
      CSingleLock guard(&m_center.m_userTablesLock, TRUE);
      CUserTables& tables = *m_center.m_userTables;
      if (index < 0 || static_cast<size_t>(index) >= tables.users.size()) return 2;
      if (index == 0) return 1;
      tables.users.erase(tables.users.begin() + index);
    }
    m_center.SaveUsers();
    return 0;
  }

  void ApplyUserProperties(int index, const CUserInfo& edited) override {
    {
      CSingleLock guard(&m_center.m_userTablesLock, TRUE);
      CUserTables& tables = *m_center.m_userTables;
      if (index < 0 || static_cast<size_t>(index) >= tables.users.size()) return;
      tables.users[static_cast<size_t>(index)].CopyFrom(edited);
    }
    m_center.SaveUsers();
  }

  void ApplyGroupProperties(int slot, const CUserGroupInfo& edited, const std::vector<bool>& members) override {
    {
      CSingleLock guard(&m_center.m_userTablesLock, TRUE);
      CUserTables& tables = *m_center.m_userTables;
      if (slot < 0 || static_cast<size_t>(slot) >= tables.groups.size()) return;
      // The group's bit comes from its id, as the group dialog shows it.
      const int bitIndex = (edited.m_nId >= 0 ? edited.m_nId : slot) % 32;
      const std::uint32_t bit = 1u << bitIndex;
      for (size_t k = 0; k < tables.users.size() && k < members.size(); ++k) {
        if (members[k])
          tables.users[k].m_nGroupMask |= bit;
        else
          tables.users[k].m_nGroupMask &= ~bit;
      }
      tables.groups[static_cast<size_t>(slot)].CopyFrom(edited);
    }
    m_center.SaveUsers();
  }

  void SyncAllGroupDates(const std::vector<std::int32_t>& dates) override {
    {
      CSingleLock guard(&m_center.m_userTablesLock, TRUE);
      for (CUserGroupInfo& group : m_center.m_userTables->groups) group.SyncDates(dates);
    }
    m_center.SaveUsers();
  }

  LoginVerdict CheckLogin(int userIndex, const CString& typedPassword, const CTime& now) const override {
    CSingleLock guard(&m_center.m_userTablesLock, TRUE);
    return ::CheckLogin(*m_center.m_userTables, userIndex, typedPassword, now);
  }

private:
  CCenterData& m_center;
};

// --- the tables -----------------------------------------------------------------------

int CCenterData::LoadUsers() {
  SetLoginState(CString(), 0);
  CByteArray bytes;
  if (ReadWholeFile(GetAppFilePath(CString(kUserFileName)), bytes) != 1 && m_storage != nullptr) {
    bytes.RemoveAll();
    m_storage->ReadEntry(CString(kUserEntry), bytes, -1);
  }
  if (bytes.IsEmpty()) return 0;
  try {
    CArchive archive(bytes);
    CUserTables read;
    read.Load(archive);
    CSingleLock guard(&m_userTablesLock, TRUE);
    *m_userTables = std::move(read);
    return 1;
  } catch (const CException& e) {
    // Damaged tables are not taken; the ones in memory stay.
    LogException(e);
    return -1;
  }
}

int CCenterData::SaveUsers() {
  CArchive archive;
  {
    CSingleLock guard(&m_userTablesLock, TRUE);
    m_userTables->Store(archive);
  }
  CByteArray bytes;
  archive.GetBytes(bytes);
  return WriteUsersFile(bytes);
}

int CCenterData::WriteUsersFile(const CByteArray& bytes) {
  const CString path = GetAppFilePath(CString(kUserFileName));
  const CString temporary = path + ".new";
  // The new content goes to a file of its own first and then takes the old
  // file's place for good, so that neither a failed write nor a power cut
  // leaves the runtime without its user file.
  try {
    MakeFullPath(GetDirectoryPart(path));
    DeleteFile(temporary);
    CFile file;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return 0;
    file.Write(bytes.GetData(), static_cast<unsigned>(bytes.GetSize()));
    file.Close();
  } catch (const CException& e) {
    LogException(e);
    DeleteFile(temporary);
    return 0;
  }
  if (ReplaceFileDurably(temporary, path)) return 1;
  DeleteFile(temporary);
  return 0;
}

// --- rights -------------------------------------------------------------------------

BOOL CCenterData::CheckRight(std::uint32_t mask) const {
  if (mask == 0) return TRUE;
  return (mask & GetCurrentGroupMask()) != 0 ? TRUE : FALSE;
}

BOOL CCenterData::CheckRightByGroupName(const CString& name) const {
  int slot = -1;
  {
    CSingleLock guard(&m_userTablesLock, TRUE);
    slot = m_userTables->FindGroup(name);
  }
  if (slot < 0 || slot >= CUserTables::kGroupSlots) return FALSE;
  return CheckRight(1u << slot);
}

// --- login and logout -------------------------------------------------------------

BOOL CCenterData::Login() {
  SetLoginState(CString(), 0);
  if (m_userDialogs == nullptr) return FALSE;
  CUserManagerSessionImpl session(*this);
  CLoginChoice choice;
  if (!m_userDialogs->RunLogin(session, choice)) return FALSE;
  CString name(choice.userName);
  name.Trim();
  SetLoginState(name, choice.groupMask);
  m_loginAccepted.store(choice.accepted, std::memory_order_relaxed);
  return TRUE;
}

void CCenterData::Logout(BOOL quiet) {
  const CString name = GetCurrentUserName();
  if (name.IsEmpty()) {
    if (!quiet) ShowMessage(NobodyLoggedInText(), MB_OK | MB_ICONSTOP);
    m_logoutDone.store(0, std::memory_order_relaxed);
    return;
  }
  if (!quiet) {
    const CString question = GbkFromUtf8("用户\"") + name + GbkFromUtf8("\"确实要退出登录?");
    if (ShowMessage(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      m_logoutDone.store(0, std::memory_order_relaxed);
      return;
    }
  }
  SetLoginState(CString(), 0);
  m_logoutDone.store(1, std::memory_order_relaxed);
}

void CCenterData::CheckLoginTime(const CTime& time) {
  const std::uint32_t mask = GetCurrentGroupMask();
  if (mask == 0) return;
  bool refused = false;
  {
    CSingleLock guard(&m_userTablesLock, TRUE);
    const std::vector<CUserGroupInfo>& groups = m_userTables->groups;
    for (size_t slot = 0; slot < groups.size() && !refused; ++slot) {
      if ((mask & (1u << (slot % 32))) != 0 && !groups[slot].CanLoginNow(time)) refused = true;
    }
  }
  if (!refused) return;
  // Logged out silently, unless someone else logged in meanwhile.
  std::lock_guard<std::mutex> guard(m_userLock);
  if (m_groupMask == mask) {
    m_userName.Empty();
    m_groupMask = 0;
  }
}

// --- dialogs -------------------------------------------------------------------------

void CCenterData::OpenUserManager() {
  if (!CheckRight(1)) {
    ShowMessage(GbkFromUtf8("权限不足，不能修改用户权限设置！"), MB_OK | MB_ICONSTOP);
    return;
  }
  if (m_userDialogs == nullptr) return;
  CUserManagerSessionImpl session(*this);
  m_userDialogs->RunUserManager(session);
}

void CCenterData::ChangePassword() {
  const CString name = GetCurrentUserName();
  if (name.IsEmpty()) {
    ShowMessage(NobodyLoggedInText(), MB_OK | MB_ICONSTOP);
    return;
  }
  CUserInfo user;
  {
    CSingleLock guard(&m_userTablesLock, TRUE);
    const int index = m_userTables->FindUser(name);
    if (index < 0) return;
    user = m_userTables->users[static_cast<size_t>(index)];
  }
  if (m_userDialogs == nullptr) return;
  CString newPassword;
  if (!m_userDialogs->RunChangePassword(name, user, newPassword)) return;
  {
    CSingleLock guard(&m_userTablesLock, TRUE);
    const int index = m_userTables->FindUser(name);
    if (index < 0) return;
    m_userTables->users[static_cast<size_t>(index)].SetPassword(newPassword);
  }
  SaveUsers();
}

void CCenterData::RequestRetainAll() {
  const HWND target = GetMainWindowTarget();
  if (target != nullptr) SendMessage(target, WMU_RETAIN_ALL_VALUES, 0, 0);
}
