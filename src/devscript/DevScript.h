// CDevScript: the script device (type 40), a child of a serial or TCP/IP
// port device whose protocol is written as compiled procedures. It runs
// "InitDevice" when it is bound to its collection thread, "CollectData" on
// every collection, "SingleChanWrite" for each write command and
// "ExitDevice" when the thread ends, each on an engine of its own on the
// collection thread, and a method procedure for each queued call of a
// script of the main engine.
//
// Around every run the channel exchange moves values between the data
// centre and the run tables (steps 1 to 7): collect mask, reading of the
// linked data objects, input processing, clearing of set flags, the run,
// output processing, writing of the channels the procedure set and changed.
// While the device reads and writes its own data objects its links are
// muted for this thread only (CChannelMute), so its own writes do not come
// back as write commands while a value set meanwhile by anyone else still
// reaches it. No lock is held while the data centre is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/DevObj.h"
#include "devscript/DevScriptDeviceStages.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOwner.h"
#include "devscript/DevScriptProject.h"
#include "devscript/DevScriptSerial.h"

class CArchive;
class CCenterData;
class CChannelLink;
class CDevFactory;
class CDevScriptEngine;

// A queued method call: the engine built on the caller's thread, owned from
// the start, so that every way out (an early exit, an exception, a queue
// torn down) frees it.
class CDevScriptCall final : public CDeviceScriptCall {
public:
  explicit CDevScriptCall(std::unique_ptr<CDevScriptEngine> engine);
  ~CDevScriptCall() override;
  CDevScriptEngine* GetEngine() const { return m_engine.get(); }
  std::unique_ptr<CDevScriptEngine> TakeEngine() { return std::move(m_engine); }

private:
  std::unique_ptr<CDevScriptEngine> m_engine;
};

class CDevScript final : public CDevObj, public IDevScriptOwner, public IDevScriptChannels {
public:
  static constexpr std::int32_t kTypeId = 40;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // The archive form: the device base's, then the class's own fields.
  void Serialize(CArchive& archive) override;
  // How long a queued call waits for the collection thread to take it.
  static constexpr DWORD kCallWaitMs = 2500;
  // How long "ExitDevice" may run at the stop, on a thread that is already
  // stopping: after it the procedure ends at its next jump or call and its
  // serial waits end.
  static constexpr std::uint32_t kExitDeviceMs = 3000;

  CDevScript();
  ~CDevScript() override;

  // The device operations.
  std::int32_t GetDevType() const override { return kTypeId; }
  bool ExecRequest(CDevRequest& request) override;
  std::int32_t InitRun() override;
  void StopRun() override;
  void PrepareRun() override;
  std::int32_t AttachThread(CThreadCollect* thread) override;
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override;
  std::int32_t Collect(std::int32_t argument) override;
  void OnScriptCall(std::unique_ptr<CDeviceScriptCall> call) override;
  // The queued call's run on the collection thread: 1 run, 0 not.
  int RunScriptCall(std::unique_ptr<CDevScriptEngine> engine);

  // The archive form of the script part (the device base has none).

  // IDevScriptOwner
  CDevScriptGlobals& Globals() override { return m_globals; }
  int CallProcedure(CDevScriptEngine& engine, std::int32_t index, CScriptStack& stack) override;
  bool GetStringConstant(std::int32_t k, CString& out) const override;
  const std::atomic<bool>& StopToken() const override;
  bool WaitUnlessStopped(std::uint32_t ms) override;
  const CDevScriptServices& Services() const override { return m_services; }
  IDevScriptChannels* Channels() override { return this; }
  IDevScriptPorts* Ports() override { return &m_serial; }

  // IDevScriptChannels
  std::int32_t GetNameCount() const override { return static_cast<std::int32_t>(m_project.m_channelNames.size()); }
  const CString& GetName(std::int32_t channel) const override;
  std::int32_t GetKindCount() const override { return static_cast<std::int32_t>(GetChannelKinds().size()); }
  std::int32_t GetKind(std::int32_t channel) const override;
  std::int32_t GetRunCount() const override { return static_cast<std::int32_t>(m_values.size()); }
  int SetChannelValue(std::int32_t channel, float value) override;
  float GetChannelValue(std::int32_t channel) const override;
  bool IsLinkedData(std::int32_t dataId) const override;

  // The channel exchange (steps 1, 2, 3, 4, 6, 7).
  void ComputeCollectMask();
  void ReadLinkedData();
  void ApplyInputMethods();
  void ClearSetFlags();
  void ApplyOutputMethods();
  void WriteChangedChannels(bool force);

  // The limit of the channel built-ins: the base's second setting.
  std::int32_t GetScriptChannelCount() const { return GetSettingWord2(); }
  // The data centre the exchange uses (by default the program's).
  void SetCenterData(CCenterData* centre);
  // The object-model method list of reference blocks of kind 1 (none: no
  // method calls); not owned.
  void SetMethodList(const IDevScriptMethodList* methods) { m_services.methods = methods; }
  const IDevScriptMethodList* GetMethodList() const { return m_services.methods; }
  CDevScriptSerial& Serial() { return m_serial; }

  const CDevScriptProject& Project() const { return m_project; }
  bool IsPrepared() const { return m_bPrepared != 0; }
  bool IsInitPending() const { return m_bInitPending != 0; }
  std::int32_t GetFirstClass1() const { return m_nFirstClass1; }
  const std::vector<float>& RunValues() const { return m_values; }
  const std::vector<float>& PreviousValues() const { return m_previous; }
  const std::vector<float>& FilterMemory() const { return m_filter; }
  const std::vector<BYTE>& SetFlags() const { return m_setFlags; }
  const std::vector<std::int32_t>& CollectMask() const { return m_mask; }
  std::vector<CString>& ChannelTexts() { return m_texts; }
  const std::vector<std::unique_ptr<CChannelLink>>& Links() const { return m_links; }

protected:
  bool LoadTail(CByteStream& stream, CDevLoadContext& context) override;
  void StoreTail(CByteStream& stream) const override;

private:
  class CEnabledGuard;
  // Runs the first event procedure of that name (exceptions logged).
  void RunEvent(const char* name, const std::int32_t* channel = nullptr);
  void TakeProject(CDevScriptProject&& project);
  void DeleteLinks();
  void BuildLinks();
  CCenterData* Centre() const;
  CThreadCollect* ServingThread() const;
  // The number of channels present in the run tables and both base tables.
  std::size_t ExchangeCount() const;
  bool Linked(std::size_t c) const;

  CDevScriptProject m_project;
  CDevScriptGlobals m_globals;
  CDevScriptSerial m_serial;
  CDevScriptDeviceStages m_stages;
  CDevScriptCenterData m_centreData{nullptr};
  CDevScriptServices m_services;
  CCenterData* m_pCentre = nullptr;
  bool m_bCentreSet = false;
  // Read by callers of ExecRequest on their own threads.
  std::atomic<std::int32_t> m_bPrepared{0};
  std::uint8_t m_bInitPending = 1;
  std::int32_t m_nCycle = 0;
  std::int32_t m_nCycleModulus = 1;
  std::int32_t m_nFirstClass1 = 0;
  // The token of a device with no thread, and the one "ExitDevice" runs
  // under while the thread it ends on is already stopping (set once its
  // time is up).
  std::atomic<bool> m_noStop{false};
  std::atomic<bool> m_exitStop{false};
  bool m_bExiting = false;
  std::vector<std::unique_ptr<CChannelLink>> m_links;
  std::vector<float> m_filter;
  std::vector<float> m_values;
  std::vector<CString> m_texts;
  std::vector<BYTE> m_setFlags;
  std::vector<float> m_previous;
  std::vector<CString> m_previousTexts;
  std::vector<std::int32_t> m_mask;
};

// Registers the script device (type 40) with the factory. Each new script device takes the method list that
// `methods` points to when it is made (the list's owner may set it later).
// False when the type id or class name was taken already (its class name in
// *failedName).
[[nodiscard]] bool RegisterScriptDevices(CDevFactory& factory, const IDevScriptMethodList* const* methods = nullptr,
                                         const char** failedName = nullptr);
