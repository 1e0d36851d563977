// CDevDll: a device whose field protocol lives in a driver library (type
// 30). It sits under a port device, which owns the line; the driver talks
// over that line through the handle the port puts into the driver context.
// Each channel has a name, a kind (type and direction), a data object, a
// collect multiple and optional processing groups. A collection pass reads
// the due channels' data objects, hands them to the driver, takes back what
// it collected, converts it through the groups and writes the changed
// values into the data objects; a channel write goes to the driver the same
// way.
//
// Channel kinds: 0 unused; 1 integer, 2 float, 3 string, 4 event for input
// channels (collected into their data objects); -1 to -4 the same types for
// output channels (only written to the device).
//
// Every per-channel array is sized to the largest of the channel names, data
// ids, kinds, multiples and end marks, and every channel index that comes
// from outside (a write text, a driver result) is checked against the
// driver's channels before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/DevChannelDevice.h"
#include "os/Collections.h"
#include "os/CString.h"

class CArchive;
class CCenterData;
class CChannelLink;
class CDevDllModule;
class IDevPortParent;
class IDispatchObject;

class CDevDll : public CDevChannelDevice {
public:
  static constexpr std::int32_t kTypeId = 30;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // The archive form: the device base's, then the class's own fields.
  void Serialize(CArchive& archive) override;
  // Setting word 4 carries "skip idle channels" in this bit.
  static constexpr std::uint32_t kSkipIdleBit = 0x1000000u;
  static constexpr std::uint32_t kSkipIdleClearMask = 0xF0FFFFFFu;
  // Collect arguments: a regular pass, and the follow-up the device asks for
  // itself while channels still wait for their values.
  static constexpr std::int32_t kRegularPass = 0;
  static constexpr std::int32_t kFollowUpPass = 1;
  // Per-channel states the driver answers (DriverAbi.h).
  static constexpr std::int32_t kStateValue = 3;

  CDevDll();
  ~CDevDll() override;

  std::int32_t GetDevType() const override { return kTypeId; }
  // The first call after a start loads the driver's settings and starts the
  // driver and answers 1; later calls only re-open the parent's port and
  // answer 0.
  std::int32_t InitRun() override;
  std::int32_t EditProperties() override;
  void StopRun() override;
  void PrepareRun() override;
  std::int32_t AttachThread(CThreadCollect* thread) override;
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override;
  std::int32_t Collect(std::int32_t argument) override;

  // What the passes work with, for the tests and the benchmark.
  bool HasModule() const { return m_module != nullptr; }
  CDevDllModule* GetModule() const { return m_module.get(); }
  std::int32_t GetDriverChannelCount() const { return m_nDriverChannels; }
  bool IsAllValuesMode() const { return m_bAllValues; }
  bool GetSkipIdleChannels() const { return m_nSkipIdle != 0; }
  const CString& GetDriverName() const { return m_strDriverName; }
  const std::vector<std::int32_t>& GetPending() const { return m_pending; }

  // Takes every setting of another driver-library device (written into a
  // memory archive and read back), never its run state: thread, port,
  // driver, channel links and device number stay this device's. A copy
  // onto itself changes nothing.
  void CopyFrom(const CDevDll& other);

protected:
  bool LoadTail(CByteStream& stream, CDevLoadContext& context) override;
  void StoreTail(CByteStream& stream) const override;
  // Storing puts the flag back: bit 24 set when it is on, bits 24 to 27
  // cleared when it is off.
  std::int32_t StoredSettingWord4() const override;

private:
  // The flag out of the loaded setting word 4 (both forms): on when bit 24
  // was set; the word is then 0.
  void TakeSkipIdleFlag();

private:
  void CreateModule();
  // Says once that the driver did not load (the file, and the loader's
  // reason), on standard error and in the run's start notice.
  void SayDriverNotLoaded(const CDevDllModule& module);
  void OpenParentPort();
  void FillContextFromParent();

  void BuildRegularMask();
  void BuildFollowUpMask();
  void FillDriverArrays(bool withStates);
  // The driver's value of an input channel in place of the last one; a
  // different value marks the channel changed.
  void TakeDriverValue(size_t channel, std::int32_t kind);
  void TakeCollectResults();
  // The driver's own number or text of an input channel of the pass into
  // its data object, by the mask's type; after a result that names the
  // channel.
  void WriteDriverValue(CCenterData& centre, std::int32_t channel);
  void PostFollowUpIfPending(bool followUp);
  // A collection pass once the driver is ready; true when the driver's
  // result was negative.
  bool RunCollectPass(std::int32_t argument);
  // Parses "VEXO_WRITE(n=v)" for a numeric channel below the driver count;
  // the channel, or -1 when the text is handed over unchanged.
  std::int32_t ParseWrite(const CString& text, CCenterData* centre);

  std::unique_ptr<CDevDllModule> m_module;
  std::shared_ptr<IDispatchObject> m_dispatch;
  bool m_bAllValues = true;
  std::int32_t m_nDriverChannels = -1;
  std::vector<std::int32_t> m_pending;
  std::int32_t m_nSkipIdle = 0;
  CString m_strDriverName;
};
