// CThreadCollect: the collection thread of one top-level device. Every
// request to a device (collect, write a channel value or a command text,
// collect now, set the period, enable, initialise, a queued script call)
// arrives as a thread message and is carried out here, one after another, so
// one device's requests never run at the same time.
//
// Texts and queued calls carried by the messages belong to the thread once a
// post has succeeded: a request that is not carried out (the run stopping,
// an unknown device, still queued when the thread ends) frees them, and every
// write leaves the pending-write count, however it ends.
//
// Stopping: RequestStop sets the stopping mark and posts WM_CLOSE;
// WaitForStop waits a bounded time; a thread that does not end in time (a
// device call that blocks) is handed to Abandon, which lets it delete itself
// once it ends. Nothing is killed and no lock is left held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/Sync.h"
#include "os/Thread.h"
#include "script/DetachableHost.h"
#include "script/ThreadTimer.h"

class CString;
class CThreadCollect;
class IRunThreadHost;

// Thread messages of a collection thread, wParam the device. The write
// (WMD_DEVICE_WRITE, rtdb/ChannelLink.h) and the strategy requests
// (STGY_WMD_*, script/StgyFuncDev.h) are declared beside their posters.
constexpr UINT WMD_DEVICE_COLLECT = 0x8021;      // lParam the collect argument (0 or 1)
constexpr UINT WMD_DEVICE_INIT_RUN = 0x8030;     // lParam unused
constexpr UINT WMD_DEVICE_SCRIPT_CALL = 0x805A;  // lParam a new CDeviceScriptCall

// The device stop flag: set at run stop before the devices stop, cleared at
// run start. Collection requests (WMD_DEVICE_COLLECT) are ignored while set.
extern std::atomic<std::uint8_t> g_bStopDevices;

// What became of a queued script call: still queued, handed to its device,
// or freed without reaching a device (the thread dropped it).
enum class ScriptCallOutcome : std::uint8_t { queued, taken, dropped };

// A queued call for a script device, carried by WMD_DEVICE_SCRIPT_CALL. The
// poster makes it with new; the collection thread takes it over. The poster
// keeps the outcome (it outlives the call) to learn whether the call reached
// its device.
class CDeviceScriptCall {
public:
  CDeviceScriptCall();
  // A call freed before it was taken counts as dropped.
  virtual ~CDeviceScriptCall();
  CDeviceScriptCall(const CDeviceScriptCall&) = delete;
  CDeviceScriptCall& operator=(const CDeviceScriptCall&) = delete;

  // The collection thread marks the call just before its device gets it.
  void MarkTaken() { m_outcome->store(ScriptCallOutcome::taken); }
  std::shared_ptr<const std::atomic<ScriptCallOutcome>> GetOutcome() const { return m_outcome; }

private:
  std::shared_ptr<std::atomic<ScriptCallOutcome>> m_outcome;
};

// What the collection thread needs of a device; the device framework
// implements it. Every call is made on the collection thread.
class ICollectDevice : public ITimerDevice {
public:
  // The device a request names by its wParam: this device or one of the
  // devices its thread serves; none for any other value. Whatever a poster
  // uses as wParam must resolve here (channel links post their
  // IChannelDevice pointer).
  virtual ICollectDevice* FindServedDevice(WPARAM param) = 0;

  // Binds the device and its children to the thread (and posts
  // WMD_DEVICE_INIT_RUN to it); a negative result refuses the thread.
  virtual int AttachThread(CThreadCollect* thread) = 0;
  // Forgets the thread: the device's thread pointer is cleared.
  virtual void ClearThread() = 0;

  virtual void InitRun() = 0;
  // One collection pass of this top-level device; a guarded collect of a
  // device it serves.
  virtual void Collect(int argument) = 0;
  virtual void CollectChild(ICollectDevice& child, int argument) = 0;
  // The device takes the text over.
  virtual void WriteChannel(std::unique_ptr<CString> text) = 0;
  virtual void WriteChild(ICollectDevice& child, std::unique_ptr<CString> text) = 0;
  // Under the device lock: 0 stays 0, 1 to 30 become 30, negative ignored.
  virtual void SetPeriod(std::int32_t milliseconds) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // A script device runs the call; any other device just lets it go.
  virtual void OnScriptCall(std::unique_ptr<CDeviceScriptCall> call) = 0;
  // Clears the run flag, stops the children and forgets the thread.
  virtual void StopRun() = 0;

  // The collect period in ms as stored (no rounding).
  virtual std::int32_t GetCollectPeriod() const = 0;
  virtual void SetCollectPeriod(std::int32_t milliseconds) = 0;
  // The children are served by this device's thread / collected on their own.
  virtual bool ChildrenOnParentThread() const = 0;
  virtual bool ChildrenCollectedOnOwn() const = 0;
  virtual int GetChildCount() const = 0;
  virtual ICollectDevice* GetChild(int index) const = 0;
};

class CThreadCollect : public CWinThread {
public:
  // The device is not owned; host (not owned) is told when the thread has
  // set up and when it is done. Either may be none: without a device the
  // thread ends at once. The object is not deleted automatically: its owner
  // deletes it once it has ended, or gives it to Abandon.
  CThreadCollect(ICollectDevice* device, IRunThreadHost* host);
  // The devices' code runs here: the device-script engine and the driver,
  // processing-method and port I/O libraries.
  std::size_t GetDefaultStackBytes() const override { return kForeignCodeStackBytes; }
  // Delete only a thread that has ended or will end: a thread still running
  // is asked to stop and waited for without limit.
  ~CThreadCollect() override;

  BOOL InitInstance() override;
  int Run() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  int ExitInstance() override;

  // Appends a device to g_TimerDevices under g_csDevTimerList.
  static void AddTimerDevice(ITimerDevice* device);

  ICollectDevice* GetDevice() const { return m_pDevice; }
  // Collection requests are ignored while paused; cleared at thread start.
  void SetPaused(bool paused) { m_bPaused.store(paused ? 1 : 0); }
  bool IsPaused() const { return m_bPaused.load() != 0; }
  // Manual reset; set after every handled request but a plain collect.
  CEvent& GetDoneEvent() { return m_sync->done; }
  // Held by a requester while it waits for the done event.
  CCriticalSection& GetLock() { return m_sync->lock; }
  // Writes posted and not yet handled. Posters add one before a post (and
  // take it back when the post fails); the thread takes one off per write.
  std::atomic<std::int32_t>& GetPendingWrites() { return m_sync->pendingWrites; }
  // The lock, done event and write count above, for a requester on another
  // thread to hold while its request lasts: they outlive this object.
  std::shared_ptr<CRequestSync> GetRequestSync() const { return m_sync; }
  // The end of a handled request: a write leaves the pending count first,
  // then (with signal) the done event is set, so that a requester woken by
  // the event never reads a count that still holds its write.
  void EndRequest(bool signal, bool write);
  // False once the thread is ending: the count then reads kWritesClosed or
  // more, so that every poster sees the limit reached and posts nothing.
  bool IsAcceptingWrites() const { return m_sync->pendingWrites.load() < kWritesClosed / 2; }

  // Sets the stopping mark and posts WM_CLOSE; a thread still waiting for
  // the device start goes on to end. Devices whose calls take long may poll
  // IsStopping. Safe to call more than once and from any thread.
  void RequestStop();
  bool IsStopping() const { return m_bStopping.load(); }
  // The stopping mark itself, for devices whose long runs poll it.
  const std::atomic<bool>& GetStopFlag() const { return m_bStopping; }
  // Waits up to the time for the end of the thread, pumping the queue of
  // the UI thread when called there. True when it has ended.
  bool WaitForStop(DWORD timeoutMs);
  // Gives up a thread that would not end: it no longer touches its device
  // or its host (a host call in progress is waited for, so the host may go
  // once this returns), drops every request still queued, leaves the timer
  // list at once and deletes itself when it ends.
  static void Abandon(std::unique_ptr<CThreadCollect> thread);

protected:
  // Asks a thread still running to stop and waits for its end without
  // limit. A subclass whose members the thread uses (the device it serves)
  // calls it first in its destructor: members go before this base's
  // destructor runs.
  void EndBeforeDestruction();

public:
  // RequestStop, WaitForStop; an ended thread is deleted, one that did not
  // end in time is reported on stderr and abandoned. thread is empty
  // afterwards. True when it ended in time.
  static bool StopAndJoin(std::unique_ptr<CThreadCollect>& thread, DWORD timeoutMs);

  // Collect periods of 1 and 2 ms are raised to this before the device joins
  // the timer list.
  static constexpr std::int32_t kMinTimerPeriod = 3;
  static constexpr std::int32_t kWritesClosed = 0x40000000;
  // How long an ending thread waits for writes that were counted but whose
  // post had not landed yet.
  static constexpr DWORD kInFlightWaitMs = 100;

private:
  enum class StartState : std::uint8_t { notStarted, starting, parked, running };

  bool IsRequest(UINT message) const;
  void HandleRequest(const MSG& msg);
  void CollectOn(ICollectDevice& target, int argument);
  void WriteTo(ICollectDevice& target, std::unique_ptr<CString> text);
  // Frees what a request carries when it is not carried out.
  void Discard(const MSG& msg);
  void TakeOnePendingWrite();
  void OnClose();
  void JoinTimerList(ICollectDevice& device);
  void LeaveTimerList();
  // Waits for the device start's resume unless a stop came first.
  void ParkUntilStarted();
  // Closes the write count and frees every request still queued.
  void ReleaseQueuedRequests();
  bool TouchesOutside() const { return !m_bAbandoned.load(); }

  ICollectDevice* m_pDevice;
  CDetachableHost<IRunThreadHost> m_host;
  std::atomic<std::uint8_t> m_bPaused{0};
  const std::shared_ptr<CRequestSync> m_sync = std::make_shared<CRequestSync>();

  std::atomic<StartState> m_start{StartState::notStarted};
  std::atomic<bool> m_bStopping{false};
  std::atomic<bool> m_bAbandoned{false};
  bool m_bAttached = false;  // thread only
  bool m_bClosed = false;    // thread only: WM_CLOSE handled
  bool m_bExited = false;    // thread only: ExitInstance ran
  // The devices this thread put on the timer list; guarded by g_csDevTimerList.
  std::vector<ITimerDevice*> m_timerDevices;
};
