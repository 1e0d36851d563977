// The commands of a project download: storing entries, clearing the
// project, opening and closing a download.
//
// A download is complete only when every store inside it succeeded: the
// marker entry "filedownloadok" is written, and run starts are unblocked,
// only then. A failed store is answered without acknowledgement. Until its
// end nothing of a download reaches disk 0's file, and a download whose
// client is gone is dropped whole (CLinkManager), so the project from
// before stays runnable.
//
// The clear removes every entry of the project but keeps the alarm table
// with its records and numbering: the alarm log is the plant's record of
// what happened, and a download is a routine change of the project.
//
// A clear or a download begin that comes while a run is on stops the run
// first, through the frame's normal stop, so that the run's alarm table and
// data-group store are never changed under it: what the run accepted is
// stored, and nothing it would store afterwards is silently refused. The
// command is then answered with its acknowledgement only, as always (a
// client learns of the run from its own stop request). When the run cannot
// be stopped the command changes nothing and is not acknowledged.
#include <atomic>
#include <cstdio>

#include "common/ExceptionPolicy.h"
#include "common/ShellServices.h"
#include "hostlink/LinkChannel.h"
#include "hostlink/LinkFrameCodec.h"
#include "hostlink/LinkHost.h"
#include "hostlink/LinkManager.h"
#include "hostlink/LinkMsgCommands.h"
#include "hostlink/StorageSettings.h"
#include "os/Exceptions.h"
#include "os/FileSystem.h"
#include "os/Messages.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"

namespace {

// Run starts are ignored while it is set (read by the main frame).
std::atomic<bool> g_bDownloadPending{false};

CStorageDiskSet* DisksOf(const CLinkChannel& channel) {
  const CLinkManager* manager = channel.GetManager();
  ILinkHost* host = manager ? manager->GetHost() : nullptr;
  return host ? host->GetStorageDiskSet() : nullptr;
}

void PostDownloadChanged() {
  if (HWND main = GetMainWindowTarget()) PostMessage(main, WMU_DOWNLOAD_CHANGED, 0, 0);
}

// A delete that finds nothing to delete has done its work.
bool DeletedOrAbsent(int result) { return result == kStorageOk || result == kStorageNoItem; }

bool DeleteProgramFile(const char* name) {
  const CString path = GetAppFilePath(name);
  return DeleteFile(path) || !PathExists(path);
}

// Stops an active run before `what` changes the project store: false when
// a run is still active (the command must not go on). A run that was
// stopped is said on standard error.
bool StopRunBefore(ILinkHost* host, const char* what) {
  if (!host) return true;
  switch (host->StopRunBeforeChange()) {
    case RunStopBeforeChange::wasIdle:
      return true;
    case RunStopBeforeChange::stopped:
      std::fprintf(stderr,
                   "vexo_runtime: the run was stopped for the %s from the host link (what it had accepted is "
                   "stored); a start command starts it again\n",
                   what);
      return true;
    case RunStopBeforeChange::refused:
      break;
  }
  std::fprintf(stderr, "vexo_runtime: the %s from the host link came while a run was on that could not be "
                       "stopped; the project was not changed\n", what);
  return false;
}

// What the clear takes of the project before, once its download ends: the
// retained values and the state files the old run wrote.
bool DeleteOldProjectState(CStorageDiskSet& disks) {
  bool ok = DeletedOrAbsent(disks.DeleteEntry("SaveInfo.bin", 1));
  ok = DeleteProgramFile("DevInfo.bin") && ok;
  ok = DeleteProgramFile("UserInfo.bin") && ok;
  ok = DeleteProgramFile("SaveInfo.bin") && ok;
  return ok;
}

}  // namespace

bool IsDownloadPending() { return g_bDownloadPending.load(); }

void SetDownloadPending(bool pending) { g_bDownloadPending.store(pending); }

void CLinkMsgFileData::Handle(CLinkChannel& channel) {
  CStorageDiskSet* disks = DisksOf(channel);
  const bool stored = disks && !m_strName.IsEmpty() && disks->WriteEntry(m_strName, m_data, 0) == kStorageOk;
  if (!stored) {
    if (CLinkManager* manager = channel.GetManager()) manager->SetDownloadFailed(true);
    return;
  }
  Acknowledge(channel);
}

void CLinkMsgClearProject::Handle(CLinkChannel& channel) {
  CLinkManager* manager = channel.GetManager();
  if (!StopRunBefore(manager ? manager->GetHost() : nullptr, "project clear")) return;
  CStorageDiskSet* disks = DisksOf(channel);
  if (manager) {
    manager->OpenDownload(disks, channel);
    manager->SetDownloadClearsState();
  }
  const bool ok = disks && disks->ClearProjectItems(0) == kStorageOk;
  SetDownloadPending(true);
  // Only a download's begin clears an earlier failure.
  if (manager && !ok) manager->SetDownloadFailed(true);
  PostDownloadChanged();
  if (ok) Acknowledge(channel);
}

void CLinkMsgDownloadBegin::Parse(std::uint32_t, const BYTE* first, const BYTE* end) {
  CLinkPayloadReader reader(first, end);
  reader.ReadString();
  m_settings = reader.ReadBlock();
}

void CLinkMsgDownloadBegin::Handle(CLinkChannel& channel) {
  CLinkManager* manager = channel.GetManager();
  ILinkHost* host = manager ? manager->GetHost() : nullptr;
  if (!StopRunBefore(host, "download")) return;
  CStorageDiskSet* disks = host ? host->GetStorageDiskSet() : nullptr;
  if (manager) manager->OpenDownload(disks, channel);
  // The marker goes at once (a clear before has taken it already), so that
  // no commit from elsewhere can leave it beside a part of the download.
  bool ok = disks && DeletedOrAbsent(disks->DeleteEntry(CLinkManager::kDownloadMarkerEntry, 0));
  if (manager) manager->NoteDownloadCommit();
  if (host) host->ClearWindowDcCache();
  const CHostLinkSettings& settings = manager ? manager->GetSettings() : DefaultHostLinkSettings();
  ok = WriteStorageSettings(m_settings, settings.GetMassStorageRoots(),
                            manager ? &manager->GetSettingsSpaceNotice() : nullptr) && ok;
  SetDownloadPending(true);
  if (manager) manager->SetDownloadFailed(!ok);
  PostDownloadChanged();
  if (ok) Acknowledge(channel);
}

namespace {

// Stores the open download whole: the clear's deletions, the held entries,
// then the marker. False when a step failed; the download then stays open.
bool StoreDownload(CLinkManager* manager, CStorageDiskSet& disks) {
  if (!manager || !manager->IsDownloadOpen()) {
    // An end without a begin: what there is is committed and marked.
    disks.CommitAll();
    return CLinkManager::WriteDownloadMarker(disks);
  }
  if (manager->IsDownloadFailed()) return false;
  if (manager->DownloadClearsState() && !DeleteOldProjectState(disks)) return false;
  // The entries' directories are committed; the marker goes last, and its
  // own write (which commits disk 0 again) is checked, so the marker is
  // never on the disk beside a partial project.
  if (manager->CommitDownload() != kStorageOk) return false;
  if (!CLinkManager::WriteDownloadMarker(disks)) {
    manager->HoldDownload();
    return false;
  }
  manager->CloseDownload();
  return true;
}

}  // namespace

void CLinkMsgDownloadEnd::Handle(CLinkChannel& channel) {
  CLinkManager* manager = channel.GetManager();
  ILinkHost* host = manager ? manager->GetHost() : nullptr;
  CStorageDiskSet* disks = host ? host->GetStorageDiskSet() : nullptr;
  const bool ok = disks && StoreDownload(manager, *disks);
  if (ok) SetDownloadPending(false);
  PostDownloadChanged();
  if (!ok) return;
  try {
    host->CleanProjectFolders();  // ok needs the container, and so the host
  } catch (const CException& e) {
    LogException(e);
  }
  Acknowledge(channel);
}
