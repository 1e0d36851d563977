// CDevObj: the base of every device. Devices form trees: a top-level device
// (as a rule a port or link device) owns its children, and the whole tree is
// served by the collection thread of the top-level device. This file holds
// what all devices share: the fields of the base, the project stream form
// (14 items, then the subclass's own fields), the timer tick that asks for a
// collection, the collect period and enable rules, the search by id and by
// name, and the guard that brackets every call of a parent into a child.
//
// Loading is strict: every count is bounded by the bytes left, a text that
// runs past the end, a cut stream or a child type id the factory does not
// know fails the load. The base's fields are replaced only once all 14
// items were read; the caller discards a device whose load failed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/DevArchiveDocument.h"
#include "devices/DevFaces.h"
#include "devices/DevRequest.h"
#include "os/ArchiveClass.h"
#include "os/CString.h"
#include "os/Messages.h"
#include "rtdb/ChannelLink.h"
#include "script/ThreadTimer.h"

class CArchive;
class CByteStream;
class CDevFieldIo;
class CDevObj;
class CThreadCollect;
class IDevPortParent;
class IDispatchObject;


// Makes a device by its type id or by its run-time class name, from one
// table: each registration names the type id and the class record (which
// also goes into the archive's class list), so that a class is added once
// for both persistent forms. Ids nobody registered (27, the base's own id,
// included) give no device. A type id or class name given twice is refused:
// the first registration stays.
class CDevFactory {
public:
  using Maker = std::function<std::unique_ptr<CDevObj>()>;
  // What a new device of the class gets beyond its default construction
  // (the same whether the stream or the archive made it).
  using Setup = std::function<void(CDevObj&)>;
  enum class RegisterResult { added, idTaken, nameTaken, badRecord };

  // A device class of both forms: created through its record's create
  // function, then set up.
  [[nodiscard]] RegisterResult Register(std::int32_t typeId, const CRuntimeClass* record, Setup setup = nullptr);
  // A device class of the stream form only (no archive form).
  [[nodiscard]] RegisterResult Register(std::int32_t typeId, Maker maker);
  std::unique_ptr<CDevObj> CreateDevice(std::int32_t typeId) const;
  // By the exact class name; none for a name no registration gave.
  std::unique_ptr<CDevObj> CreateDeviceByClass(const CString& className) const;
  // Gives a device that the archive created by its class the set-up its
  // registration names (none for other classes).
  void SetUp(CDevObj& device) const;

private:
  struct Entry {
    const CRuntimeClass* record = nullptr;
    Maker maker;
    Setup setup;
  };
  std::map<std::int32_t, Entry> m_entries;
  std::map<std::string, std::int32_t> m_byName;
};

// One row of a folder's device table: a type id and its class record.
struct CDevClassRow {
  std::int32_t typeId;
  const CRuntimeClass* record;
};
// Registers every row; false at the first row refused (its class name in
// *failedName), the rows before it stay registered.
[[nodiscard]] bool RegisterDeviceRows(CDevFactory& factory, const CDevClassRow* rows, size_t count,
                                      const char** failedName, CDevFactory::Setup setup = nullptr);

// What one load of a device entry shares: the factory for the children and
// the device counter that numbers the devices in load order.
struct CDevLoadContext {
  explicit CDevLoadContext(const CDevFactory& devices) : factory(devices) {}
  const CDevFactory& factory;
  std::int32_t deviceCounter = 0;
  // Trees nested deeper than this are refused, so that a damaged entry
  // cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;
  int depth = 0;
};

class CDevObj : public CObject, public ITimerDevice, public IChannelDevice {
public:
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  static constexpr std::int32_t kBaseTypeId = 27;
  static constexpr std::int32_t kDefaultPeriod = 1000;
  // Thread messages: a collection pass, the initialise request; wParam the device.
  static constexpr UINT kCollectMessage = 0x8021;
  static constexpr UINT kInitRunMessage = 0x8030;

  CDevObj();
  ~CDevObj() override;
  CDevObj(const CDevObj&) = delete;
  CDevObj& operator=(const CDevObj&) = delete;

  // The virtual operations in the order of every device class.
  virtual std::int32_t GetDevType() const { return kBaseTypeId; }
  // Runs a request record on the device's thread (the script device); true.
  virtual bool ExecRequest(CDevRequest& request);
  virtual std::int32_t InitRun() { return 0; }
  // Called by the device timer thread with the millisecond tick count: posts
  // a collect request when enabled, the period has passed and none is pending.
  void OnTick(std::uint32_t tick) override;
  // Until the period has passed; not due while disabled or with period 0.
  std::uint32_t MsUntilDue(std::uint32_t tick) const override;
  // The property editor (user-interface thread, the tree's collection thread
  // stopped): non-zero when the settings changed. 0 here.
  virtual std::int32_t EditProperties() { return 0; }
  // Clears running, stops the children in order, forgets the thread.
  virtual void StopRun();
  // Empty here; a subclass calls it from its AttachThread, on the collection
  // thread, to load what it needs (driver library, script).
  virtual void PrepareRun() {}
  virtual void SetRunFlag() { m_bRunning = 1; }
  // The child's Collect inside the child-call guard.
  virtual std::int32_t CollectChild(CDevObj& child, std::int32_t argument);
  // Empty here; a port device prepares its line for the child.
  virtual void BeginChild(CDevObj& child);
  virtual void EndChild(CDevObj& child);
  // The device's automation object; none here (port and link devices have one).
  virtual IDispatchObject* GetIDispatch() { return nullptr; }
  // Binds the tree to the thread (none: detached, thread id -1): resets the
  // tick state, posts the initialise request for this device, then attaches
  // each child in order inside the child-call guard unless the children are
  // detached. So the initialise requests arrive in tree order. Returns 0; a
  // negative result refuses the thread.
  virtual std::int32_t AttachThread(CThreadCollect* thread);
  // Takes the write text over and frees it; a device that writes overrides it.
  virtual std::int32_t WriteChannel(std::unique_ptr<CString> text);
  // The child's WriteChannel inside the child-call guard.
  virtual std::int32_t WriteChild(CDevObj& child, std::unique_ptr<CString> text);
  // One collection pass. The base collects its enabled children in order,
  // each inside the child-call guard, unless they are detached or ticked on
  // their own; before each child it drains its thread's queue (see
  // DrainQueue), and the pass ends when the device stop flag or the thread's
  // stop mark is set. Takes one off the pending collects. Returns 0.
  virtual std::int32_t Collect(std::int32_t argument);
  // A script device runs the call; any other device lets it go.
  virtual void OnScriptCall(std::unique_ptr<CDeviceScriptCall> call);
  // The port device above a driver-library device shows itself through this
  // face; every other device has none.
  virtual IDevPortParent* GetPortParent() { return nullptr; }

  // The stream form: the 14 items of the base, then the subclass's fields.
  bool LoadStream(CByteStream& stream, CDevLoadContext& context);
  void StoreStream(CByteStream& stream) const;
  // The archive form: the base's items in the stream's order (children as
  // an object array by class); a subclass writes its own fields after
  // calling this. Storing writes configured enabled in place of enabled;
  // loading takes any non-zero enabled as 1, numbers the device and makes
  // the archive's document (when it is a device document) the current
  // device document before it sets the children's parents.
  void Serialize(CArchive& archive) override;

  // 0 gives 0, 1 to 30 give 30, larger values are kept, negative ones change
  // nothing. Enabled reads 0 meanwhile, so a concurrent tick skips the device.
  void SetPeriod(std::int32_t milliseconds);
  void SetEnabled(std::int32_t flag);

  CDevObj* FindChildByName(const CString& name) const;
  // This device or the first match depth first in child order, else none.
  CDevObj* FindById(std::int32_t id);

  // The wParam of the thread messages about this device. It is the device's
  // channel-device address, which is what its channel links post.
  WPARAM GetMessageParam() const {
    return reinterpret_cast<WPARAM>(static_cast<const IChannelDevice*>(this));
  }
  // The device of this tree that the thread messages name by param: this
  // device, or one found depth first in child order among the children its
  // thread serves (none below a device whose children are detached).
  CDevObj* FindByMessageParam(WPARAM param);
  // The same by a face the collection thread holds.
  CDevObj* FindByCollectFace(const ICollectDevice& face);

  ICollectDevice& GetCollectDevice() { return m_collectFace; }
  IAutomationDevice& GetAutomationDevice() { return m_automationFace; }
  // The pending-write count of the collection thread; none without one.
  std::atomic<std::int32_t>* GetPendingWriteCount() override;

  // The collect period as stored, without the SetPeriod rule.
  void SetCollectPeriod(std::int32_t milliseconds);
  // Forgets the collection thread, keeping the thread id.
  void ClearThread() { m_pThread.store(nullptr); }
  // The result word of the last request sent through the data centre.
  std::int32_t GetRequestResult() const { return m_nRequestResult.load(); }
  void SetRequestResult(std::int32_t value) { m_nRequestResult.store(value); }

  std::int32_t GetDeviceId() const { return m_nDeviceId; }
  std::int32_t GetCollectPeriod() const { return m_nPeriod.load(); }
  std::int32_t GetEnabled() const { return m_nEnabled.load(); }
  std::int32_t GetConfiguredEnabled() const { return m_nConfiguredEnabled; }
  std::int32_t GetPendingCollects() const { return m_nPendingCollects.load(); }
  std::uint32_t GetLastTick() const { return m_nLastTick; }
  bool IsRunning() const { return m_bRunning != 0; }
  DWORD GetThreadId() const { return m_nThreadId.load(); }
  void SetThreadId(DWORD id) { m_nThreadId.store(id); }
  CThreadCollect* GetCollectThread() const { return m_pThread.load(); }
  const CString& GetName() const { return m_strName; }
  const CString& GetDescription() const { return m_strDescription; }
  CDevObj* GetParent() const { return m_pParent; }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CDevObj* GetChild(int index) const;
  const std::vector<CString>& GetChannelNames() const { return m_channelNames; }
  const std::vector<std::int32_t>& GetChannelDataIds() const { return m_channelDataIds; }
  const std::vector<std::int32_t>& GetChannelKinds() const { return m_channelKinds; }
  // The largest of the per-channel arrays: every per-channel work array of
  // a device is sized to it.
  std::int32_t GetChannelCount() const;
  std::int32_t GetChildrenDetached() const { return m_nChildrenDetached; }
  std::int32_t GetChildrenTickedSeparately() const { return m_nChildrenTicked; }
  std::int32_t GetSettingWord4() const { return m_nSetting4; }

  // What keeps the device from working in this run (a driver that cannot be
  // loaded, a port that cannot be had), in the words of the run's start
  // notice: "设备“NAME”" and what it lacks; empty while nothing does. Any
  // thread may ask.
  CString GetFailureNotice() const;

protected:
  // Notes the first thing that keeps the device from working: standard
  // error says once "vexo_runtime: the device "NAME" " + said, and the
  // start notice gets "设备“NAME”" + notice. Later failures of the same
  // device are not said again. True when this one was the first.
  bool NoteFailure(const std::string& said, const CString& notice);
  void ClearRunFlag() { m_bRunning = 0; }
  void SetSettingWord4(std::int32_t word) { m_nSetting4 = word; }
  // Enabled as given, not reduced to 0 or 1 (the protocol device's archive
  // load takes the send divider so).
  void SetEnabledWord(std::int32_t word) { m_nEnabled.store(word); }
  std::int32_t GetSettingWord2() const { return m_nSetting2; }
  // What the property editor changes in place.
  CString& EditName() { return m_strName; }
  CString& EditDescription() { return m_strDescription; }
  std::vector<CString>& EditChannelNames() { return m_channelNames; }
  std::vector<std::int32_t>& EditChannelKinds() { return m_channelKinds; }
  // The subclass's own fields, after the 14 items of the base.
  virtual bool LoadTail(CByteStream& stream, CDevLoadContext& context);
  virtual void StoreTail(CByteStream& stream) const;
  // Setting word 4 as both forms store it; a class that keeps a flag of its
  // own in the word puts it back here.
  virtual std::int32_t StoredSettingWord4() const { return m_nSetting4; }
  // Posts a thread message to the device's thread.
  virtual bool PostToThread(UINT message, WPARAM wParam, LPARAM lParam);
  // One less pending collect (never below 0); the end of a collection pass.
  void EndPendingCollect();

private:
  struct BaseItems;
  // The 14 items in their stored order, for both forms.
  bool ExchangeBase(CDevFieldIo& io, BaseItems& items, CDevLoadContext* context) const;
  bool ExchangeChildren(CDevFieldIo& io, std::vector<std::unique_ptr<CDevObj>>& children,
                        CDevLoadContext* context) const;
  BaseItems GatherBase() const;
  void TakeBase(BaseItems& items, std::int32_t enabled);

  // Carries out what waits in the queue of the calling thread when it is
  // this device's collection thread, without waiting: collect requests are
  // dropped (a pass is running), collect now, set period and enable are
  // carried out and signalled, a write is carried out and ends the pass,
  // close and quit stay queued for the thread's loop and end the pass,
  // anything else is dropped. False when the pass must end.
  bool DrainQueue();
  // A request taken from the queue during a pass; false when it ends the pass.
  bool CarryOutQueued(CThreadCollect& thread, const MSG& msg);
  bool PassStopped() const;
  static bool LoadChildren(CByteStream& stream, CDevLoadContext& context,
                    std::vector<std::unique_ptr<CDevObj>>& children);

  std::int32_t m_nConfiguredEnabled = 0;
  std::uint32_t m_nLastTick = 0;  // timer thread (and attach) only
  std::atomic<std::int32_t> m_nPendingCollects{0};
  std::int32_t m_nDeviceId = -1;
  std::int32_t m_nSetting4 = 0;
  std::atomic<std::int32_t> m_nRequestResult{0};
  // Written on the collection thread, read by the data centre's threads.
  std::atomic<CThreadCollect*> m_pThread{nullptr};
  std::atomic<DWORD> m_nThreadId{0};
  CString m_strName;
  CString m_strDescription;
  std::int32_t m_nSetting1 = 0;
  std::int32_t m_nSetting2 = 0;
  std::int32_t m_nChildrenDetached = 0;
  std::int32_t m_nSetting3 = 0;
  std::atomic<std::int32_t> m_nPeriod{kDefaultPeriod};
  std::int32_t m_nChildrenTicked = 0;
  std::atomic<std::int32_t> m_nEnabled{0};
  std::atomic<std::uint8_t> m_bRunning{0};
  std::vector<std::unique_ptr<CDevObj>> m_children;
  CDevObj* m_pParent = nullptr;
  std::vector<CString> m_channelNames;
  std::vector<std::int32_t> m_channelDataIds;
  std::vector<std::int32_t> m_channelKinds;
  mutable std::mutex m_failureLock;
  CString m_strFailureNotice;  // under m_failureLock
  CDevCollectFace m_collectFace{*this};
  CDevAutomationFace m_automationFace{*this};
};

// Brackets a call of a parent into one of its children: BeginChild on
// construction, EndChild on destruction, also when the call throws.
class CDevChildGuard {
public:
  CDevChildGuard(CDevObj& parent, CDevObj& child) : m_parent(parent), m_child(child) {
    m_parent.BeginChild(m_child);
  }
  ~CDevChildGuard() { m_parent.EndChild(m_child); }
  CDevChildGuard(const CDevChildGuard&) = delete;
  CDevChildGuard& operator=(const CDevChildGuard&) = delete;

private:
  CDevObj& m_parent;
  CDevObj& m_child;
};
