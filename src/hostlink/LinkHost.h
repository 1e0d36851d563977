// What the host link needs of the main frame, which owns the run states,
// the storage container and the window picture cache. The main frame
// implements this interface and hands it to its link manager; tests hand
// in a fake.
#pragma once

#include "os/WinTypes.h"

class CStorageDiskSet;

// The main frame's run state byte when no run is active.
constexpr int kRunStateIdle = 0;

// Posted to the main window (both parameters 0) whenever a download opens,
// closes or clears the project: the frame redraws its view.
constexpr UINT WMU_DOWNLOAD_CHANGED = 0x0702;

// What ILinkHost::StopRunBeforeChange found and did.
enum class RunStopBeforeChange {
  wasIdle,  // no run was active
  stopped,  // the active run was stopped and is idle now
  refused,  // a run is still active (the exit right was refused, or it cannot be stopped now)
};

class ILinkHost {
public:
  virtual ~ILinkHost() = default;

  // Ask for a run start or stop; both return at once (the frame posts the
  // request to itself). A start while a download is open is refused by the
  // frame, which says why.
  virtual void RequestStartRun() = 0;
  virtual void RequestStopRun() = 0;
  // The run state byte (kRunStateIdle when idle).
  virtual int GetRunState() const = 0;
  // Before a command changes the project store under an active run: the
  // run is stopped at once through the normal stop (what it accepted is
  // stored, retained values are saved, an exit right is asked for as at the
  // Stop zone). Returns when the stop is over.
  virtual RunStopBeforeChange StopRunBeforeChange() = 0;
  // Drops every picture of the window picture cache.
  virtual void ClearWindowDcCache() = 0;
  // The storage container; null when the frame has none.
  virtual CStorageDiskSet* GetStorageDiskSet() = 0;
  // Removes the files the previous project left in the program directory
  // (its set-point profiles and runs, its recipes); asked for when a
  // download has ended well. May throw CException, which the link logs.
  virtual void CleanProjectFolders() = 0;
};

// True from a download's begin (or a project clear) until a download ends
// well or is dropped; run starts are refused meanwhile. Written and read on
// the UI thread.
bool IsDownloadPending();
void SetDownloadPending(bool pending);
