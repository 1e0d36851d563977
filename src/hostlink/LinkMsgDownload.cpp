// The commands of a project download: storing entries, clearing the
// project, opening and closing a download.
//
// A download is complete only when every store inside it succeeded: the
// marker entry "filedownloadok" is written, and run starts are unblocked,
// only then. A failed store, and a failed end, is answered without
// acknowledgement (the protocol has no refusal), and standard error says
// why: for a full disk 0, by how much. An entry is stored only when it
// reads back as it came: a packed one must unpack, and to a length below
// the packed-entry limit, above which every reader takes its packed bytes
// for plain ones. Until its end nothing of a download reaches disk 0's
// file, and a download whose client is gone is dropped whole
// (CLinkManager), so the project from before stays runnable.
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
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/FileSystem.h"
#include "os/Messages.h"
#include "storage/PackedEntry.h"
#include "storage/SectorExtent.h"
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

namespace {

// What follows a refused entry in its line: a download it belongs to can no
// longer end well.
const char* RefusedEntryTail(const CLinkChannel& channel) {
  const CLinkManager* manager = channel.GetManager();
  return manager && manager->IsDownloadOpen() ? "; the download cannot end" : "";
}

// Whether the bytes read back as what the peer sent. A packed entry whose
// unpacked length is not below the limit would be read as its packed bytes,
// and one that does not unpack as nothing: neither is stored.
bool ReadsBackAsSent(const CString& name, const CByteArray& data, const char* tail) {
  std::uint32_t length = 0;
  switch (CheckStoredEntry(data)) {
    case StoredEntryForm::Plain:
    case StoredEntryForm::Packed:
      return true;
    case StoredEntryForm::PastLimit:
      ClaimsPackedLength(data, length);
      std::fprintf(stderr,
                   "vexo_runtime: the entry %s from the host link was not stored: it came packed, and its unpacked "
                   "size, %u bytes, is not below the %u bytes a packed entry may have, so it could not be read "
                   "back%s\n",
                   GbkToUtf8(name.str()).c_str(), length, kPackedEntryLimit, tail);
      return false;
    case StoredEntryForm::Corrupt:
      ClaimsPackedLength(data, length);
      std::fprintf(stderr,
                   "vexo_runtime: the entry %s from the host link was not stored: it came packed, but its data does "
                   "not unpack to the %u bytes it declares%s\n",
                   GbkToUtf8(name.str()).c_str(), length, tail);
      return false;
  }
  return false;
}

// Says why the container did not store the entry: for a full disk 0, how
// many sectors the entry takes, how many are free, how many are missing, and
// how many the project from before keeps until the download has ended.
void SayNotStored(CStorageDiskSet& disks, const CString& name, const CByteArray& data, int result, const char* tail) {
  const std::string shown = GbkToUtf8(name.str());
  if (result != kStorageNoSpace) {
    const char* why = result == kStorageWriteFailed ? "container disk 0 (VexoE.Dat) could not be written"
                      : result == kStorageWrongKind ? "the name belongs to an item of disk 0 that is not an entry"
                                                    : "the container refused it";
    std::fprintf(stderr, "vexo_runtime: the entry %s from the host link was not stored: %s (storage result %d)%s\n",
                 shown.c_str(), why, result, tail);
    return;
  }
  CStorageDiskSet::DiskRoom room;
  disks.GetDiskRoom(room, 0);
  const auto size = static_cast<unsigned long long>(data.GetSize());
  const auto needed = static_cast<unsigned long long>(SectorsForBytes(size));
  const auto free = static_cast<unsigned long long>(room.freeSectors);
  char kept[96] = "";
  if (room.releasedSectors > 0) {
    std::snprintf(kept, sizeof kept, ", and the project from before keeps %llu sectors until the download has ended",
                  static_cast<unsigned long long>(room.releasedSectors));
  }
  if (needed <= free) {
    // The entry's sectors were there, but not those of the directory that
    // names it.
    std::fprintf(stderr,
                 "vexo_runtime: the entry %s from the host link was not stored: container disk 0 (VexoE.Dat) is "
                 "full: %llu sectors are free, too few for the directory beside the entry's %llu%s%s\n",
                 shown.c_str(), free, needed, kept, tail);
    return;
  }
  const unsigned long long missing = needed - free;
  std::fprintf(stderr,
               "vexo_runtime: the entry %s from the host link was not stored: container disk 0 (VexoE.Dat) is full: "
               "its %llu bytes take %llu sectors and %llu are free, %llu sectors (%llu bytes) too few%s%s\n",
               shown.c_str(), size, needed, free, missing, missing * kSectorPayloadBytes, kept, tail);
}

}  // namespace

void CLinkMsgFileData::Handle(CLinkChannel& channel) {
  CStorageDiskSet* disks = DisksOf(channel);
  bool stored = false;
  if (disks && !m_strName.IsEmpty()) {
    const char* tail = RefusedEntryTail(channel);
    if (ReadsBackAsSent(m_strName, m_data, tail)) {
      const int result = disks->WriteEntry(m_strName, m_data, 0);
      stored = result == kStorageOk;
      if (!stored) SayNotStored(*disks, m_strName, m_data, result, tail);
    }
  }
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

// Why a commit of the container did not take.
const char* CommitFailure(int result) {
  return result == kStorageNoSpace ? "the container has no room left for the directory that names its entries"
                                   : "the container could not be written";
}

// Stores the open download whole: the clear's deletions, the held entries,
// then the marker. Null when done; otherwise why not, and the download then
// stays open.
const char* StoreDownload(CLinkManager* manager, CStorageDiskSet& disks) {
  constexpr const char* kNoMarker = "its marker could not be written to container disk 0 (VexoE.Dat)";
  if (!manager || !manager->IsDownloadOpen()) {
    // An end without a begin: what there is is marked, the marker's write
    // committing disk 0 with it, and every disk is committed.
    const bool marked = CLinkManager::WriteDownloadMarker(disks);
    disks.CommitAll();
    return marked ? nullptr : kNoMarker;
  }
  if (manager->IsDownloadFailed()) return "a command of it was not carried out";
  if (manager->DownloadClearsState() && !DeleteOldProjectState(disks)) {
    return "the retained values and state files of the project from before could not be deleted";
  }
  // The marker joins the entries in the download's batch, and the batch's
  // one commit of disk 0 switches the disk from the project from before to
  // the new one, marker and all: a cut (or a kill) on the way leaves the one
  // or the other whole, never the new entries without their marker.
  if (!CLinkManager::WriteDownloadMarker(disks)) return kNoMarker;
  const int committed = manager->CommitDownload();
  if (committed != kStorageOk) return CommitFailure(committed);
  manager->CloseDownload();
  return nullptr;
}

}  // namespace

void CLinkMsgDownloadEnd::Handle(CLinkChannel& channel) {
  CLinkManager* manager = channel.GetManager();
  ILinkHost* host = manager ? manager->GetHost() : nullptr;
  CStorageDiskSet* disks = host ? host->GetStorageDiskSet() : nullptr;
  const char* failure = disks ? StoreDownload(manager, *disks) : "the runtime has no container";
  if (!failure) SetDownloadPending(false);
  PostDownloadChanged();
  if (failure) {
    std::fprintf(stderr, "vexo_runtime: the download from the host link did not end: %s\n", failure);
    return;
  }
  try {
    host->CleanProjectFolders();  // ok needs the container, and so the host
  } catch (const CException& e) {
    LogException(e);
  }
  Acknowledge(channel);
}
