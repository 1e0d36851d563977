// CDevCommProtocol (type 32): the child of a link device through which two
// runtimes keep data in step. It runs one protocol object, chosen in the
// project by its number: 1 the network data exchange (NetDataProtocol.h),
// 2 the history data synchronisation (HisSyncProtocol.h); any other number
// gives a device that never communicates. The link ticks it on every cycle
// (send passes at the send period) and collects it with mode 1 when a
// message addressed to it has arrived; write commands go to the protocol
// object. Everything runs on the link's collection thread.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/DevObj.h"
#include "devices/LinkFaces.h"
#include "os/CString.h"

class CArchive;
class CDevHisSyncProtocol;
class CDevFieldIo;
class CDevNetDataProtocol;
class ISystemClockSetter;

class CDevCommProtocol : public CDevObj, public ILinkProtocolDevice {
public:
  static constexpr std::int32_t kTypeId = 32;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // The archive form: the device base's, then the class's own fields.
  void Serialize(CArchive& archive) override;
  static constexpr std::int32_t kNetData = 1;
  static constexpr std::int32_t kHisSync = 2;
  static constexpr std::int32_t kSendMode = 0;
  static constexpr std::int32_t kReceiveMode = 1;
  static constexpr std::int32_t kPingBudgetMs = 2000;

  CDevCommProtocol();
  ~CDevCommProtocol() override;

  std::int32_t GetDevType() const override { return kTypeId; }
  // Initialises the protocol object once per run: 1 when that failed.
  std::int32_t InitRun() override;
  void StopRun() override;
  void PrepareRun() override {}
  std::int32_t AttachThread(CThreadCollect* thread) override;
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override;
  // Mode 0 a send pass, mode 1 a receive pass; the base pass's result.
  std::int32_t Collect(std::int32_t mode) override;

  CString GetPeerDeviceName() const override { return m_strPeerName; }
  void TickFromParent(std::uint32_t tick) override;

  // Who sets the local clock when the network data exchange adopts the
  // peer's time; the computer's clock setter unless one is given.
  void SetClockSetter(ISystemClockSetter* setter);

  std::int32_t GetProtocolNumber() const { return m_nProtocol; }
  std::int32_t GetSendPeriod() const { return m_nSendPeriod; }
  std::int32_t GetSkippedPasses() const { return m_nSkippedPasses; }
  bool IsInitPending() const { return m_bInitPending != 0; }
  CDevNetDataProtocol* GetNetData() const { return m_pNetData.get(); }
  CDevHisSyncProtocol* GetHisSync() const { return m_pHisSync.get(); }

  // The settings only the archive form carries (nothing at run time reads
  // them): five collections, a block of integers and texts in the order of
  // kBlockLayout (the send period follows it), the channel records and the
  // group records.
  struct ArchiveChannel {
    std::int32_t word1 = 0;
    std::int32_t word2 = 0;
    CString text1;
    CString text2;
    std::int32_t word3 = 0;
  };
  struct ArchiveGroup {
    CString name;
    std::vector<CString> texts;
    std::vector<std::int32_t> numbers;
  };
  struct ArchiveSettings {
    std::vector<std::int32_t> numbers1;
    std::vector<CString> texts1;
    std::vector<std::int32_t> numbers2;
    std::vector<CString> texts2;
    CByteArray bytes;
    std::vector<std::int32_t> blockNumbers;
    std::vector<CString> blockTexts;
    std::vector<ArchiveChannel> channels;
    std::vector<ArchiveGroup> groups;
  };
  // 'i' an integer, 't' a text, in stored order.
  static constexpr const char* kBlockLayout = "itiiiiitittiii";
  const ArchiveSettings& GetArchiveSettings() const { return m_archiveSettings; }

protected:
  bool LoadTail(CByteStream& stream, CDevLoadContext& context) override;
  void StoreTail(CByteStream& stream) const override;

private:
  // The parent link's messaging object; none when the parent is no link.
  ILinkDispatch* GetLinkDispatch() const;
  void BindLink();
  std::int32_t InitProtocol();
  std::int32_t RunStep(std::int32_t mode);
  void RunHisSyncCommand(const CString& command);
  void DeleteProtocol();
  // Peer name, protocol number and the protocol object, in both forms; then
  // name, peer name, send period and enabled come from the object (the
  // archive takes the send divider as enabled unchanged).
  bool ExchangeProtocol(CDevFieldIo& io);
  bool ExchangeArchiveSettings(CDevFieldIo& io, ArchiveSettings& settings, std::int32_t& sendPeriod);

  std::uint32_t m_nLastTick = 0;
  std::int32_t m_nSkippedPasses = 0;
  std::uint8_t m_bInitPending = 1;
  std::int32_t m_bBusy = 0;
  std::int32_t m_nSendPeriod = 1000;
  CString m_strPeerName;
  std::int32_t m_nProtocol = 0;
  std::unique_ptr<CDevNetDataProtocol> m_pNetData;
  std::unique_ptr<CDevHisSyncProtocol> m_pHisSync;
  std::unique_ptr<ISystemClockSetter> m_pSystemClock;
  ISystemClockSetter* m_pClockSetter = nullptr;
  ArchiveSettings m_archiveSettings;
};
