// The commands that write and delete files of the program directory: a
// program or driver file (0x10007) and a file deletion (0x10013). Names come
// from the peer and are confined to the program directory (HostLinkPaths.h).
#include <cerrno>

#include "common/ExceptionPolicy.h"
#include "common/PathUtil.h"
#include "common/ShellServices.h"
#include "hostlink/HostLinkPaths.h"
#include "hostlink/LinkChannel.h"
#include "hostlink/LinkFrameCodec.h"
#include "hostlink/LinkManager.h"
#include "hostlink/LinkMsgCommands.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "storage/FullDriveNotice.h"
#include "storage/MassPathRules.h"
#include "storage/PackedEntry.h"

namespace {

constexpr std::uint32_t kSettleMs = 10;

const CHostLinkSettings& SettingsOf(const CLinkChannel& channel) {
  const CLinkManager* manager = channel.GetManager();
  return manager ? manager->GetSettings() : DefaultHostLinkSettings();
}

// The "Drivers" folder of the program directory, made when missing; a
// folder made is synced into the program directory, so that a power cut
// does not take it with the drivers written into it. `folder` becomes it.
bool MakeDriverFolder(CString& folder) {
  const CString programDirectory = folder;
  folder += "\\Drivers";
  if (DirectoryExists(folder)) return true;
  return MakeFullPath(folder) && SyncFolder(programDirectory);
}

}  // namespace

void CLinkMsgDriverFile::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  m_strName = reader.ReadString();
  m_data = reader.ReadBlock();
}

bool CLinkMsgDriverFile::WriteProgramFile(CLinkManager& manager) const {
  // Only the last component of the name is used, upper-cased; folder parts
  // of the peer's name never reach the path.
  CString name = LastPathComponent(m_strName);
  name.MakeUpper();
  if (!IsSafeMassName(name) || IsRefusedFileName(name, manager.GetSettings())) return false;

  // Packed data is unpacked first, so bad data never costs the file in place.
  CByteArray data = m_data;
  if (UnpackEntry(data) == UnpackResult::Corrupt) return false;

  CString folder = GetAppDirectory();
  if (IsDriverFileName(name) && !MakeDriverFolder(folder)) return false;
  // Written beside the file in place and put in its place for good: a write
  // that fails, or a power cut, keeps the program file that was there, and
  // no half-written one is left.
  const CString path = folder + "\\" + name;
  const CString temp = path + ".tmp";
  CFullDriveNotice& space = manager.GetProgramFileSpaceNotice();
  try {
    CFile file(temp, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    if (data.GetSize() > 0) file.Write(data.GetData(), static_cast<unsigned>(data.GetSize()));
    file.Close();
  } catch (const CException& e) {
    LogException(e);
    DeleteFile(temp);
    if (IsNoSpaceError(e)) space.NoteFull(folder, name);
    return false;
  }
  if (!ReplaceFileDurably(temp, path)) {
    const bool noSpace = IsNoSpaceErrno(errno);
    DeleteFile(temp);
    if (noSpace) space.NoteFull(folder, name);
    return false;
  }
  space.NoteStored();
  Sleep(kSettleMs);
  return true;
}

void CLinkMsgDriverFile::Handle(CLinkChannel& channel) {
  CLinkManager* manager = channel.GetManager();
  if (!manager || !WriteProgramFile(*manager)) return;
  Acknowledge(channel);
}

void CLinkMsgDeleteFile::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  m_strPath = reader.ReadString();
}

void CLinkMsgDeleteFile::Handle(CLinkChannel& channel) {
  CString path;
  if (!ResolvePeerFilePath(m_strPath, SettingsOf(channel), path)) return;
  // A file that is not there is deleted already; a folder is never deleted.
  if (DirectoryExists(path)) return;
  if (FileExists(path) && !DeleteFile(path)) return;
  Acknowledge(channel);
}
