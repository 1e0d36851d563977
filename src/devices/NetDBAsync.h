// CDevNetDBAsync (type 31): copies the stored records of one data group
// between two runtimes over a serial line or a socket. It is a child of a
// serial or TCP/IP port device and plays one of two roles: the requesting
// side asks its peer on every pass for the records newer than its own newest
// one and stores what comes back; the providing side answers each request
// with at most 30 newer records from its storage. It keeps the channel
// machinery of the driver-library device (DevChannelDevice.h) and reports
// through channel texts only: channel 0 a status text, channel 1 (requesting
// side) the time of the last request.
//
// Storage work runs on the user-interface thread: the device fills its
// exchange slot of the run database and sends the main window a storage
// request (WMU_STORAGE_READ, _WRITE, _LAST_TIME), which answers at once.
//
// Packets, on either kind of parent: "@@@", a 32-bit length of the whole
// packet, the body (CByteStream items), "&&&". A packet is taken from the
// receive buffer once its length word says it is whole and its end marker is
// in place, and is removed from the buffer; bytes before a start marker are
// dropped and the buffer is capped. Everything read from a peer is bounded
// by the bytes left; a damaged packet is dropped and counted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "devices/DevChannelDevice.h"
#include "devices/DriverAbi.h"
#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/WinTypes.h"

class CArchive;
class CByteStream;
class CRunDatabase;

// The port of one exchange, from the context the parent filled: a serial
// line's descriptor (port kind 2) or a socket's call table (any other kind).
class CNetDBPortAccess {
public:
  static constexpr std::int32_t kSerialReadMax = 4096;
  static constexpr std::int32_t kSocketReadMax = 1 << 20;

  explicit CNetDBPortAccess(const VexoDriverContext& context);
  // Appends what has arrived, without waiting; false only without a port.
  bool Read(CByteArray& into);
  // All bytes (serial: within 1000 ms + 10 ms a byte); false only without a
  // port.
  bool Write(const CByteArray& bytes);

private:
  const VexoSocketCalls* m_pSocket = nullptr;
  int m_nSerial = -1;
};

class CDevNetDBAsync : public CDevChannelDevice {
public:
  static constexpr std::int32_t kTypeId = 31;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // The archive form: the device base's, then the class's own fields.
  void Serialize(CArchive& archive) override;
  static constexpr std::int32_t kMaxRecordsPerAnswer = 30;
  static constexpr std::int32_t kRepeatLimit = 30;
  static constexpr std::int32_t kStoreGapMs = 20;
  static constexpr std::int32_t kFailed = -100;
  // The receive buffer never holds more than this.
  static constexpr std::int32_t kReceiveCap = 4 << 20;
  static constexpr std::int32_t kMinPacket = 10;

  // Sends a storage request to the main window and answers its result.
  using Sender = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

  CDevNetDBAsync();
  // Takes every setting of another network database device (written into
  // a memory archive and read back), never its run state. A copy onto
  // itself changes nothing.
  void CopyFrom(const CDevNetDBAsync& other);
  ~CDevNetDBAsync() override;

  std::int32_t GetDevType() const override { return kTypeId; }
  // The first call of a run sizes the arrays and answers 1 (that pass does
  // no exchange); later calls re-open a serial parent's port and answer 0.
  std::int32_t InitRun() override;
  std::int32_t EditProperties() override { return 1; }
  void StopRun() override;
  void PrepareRun() override {}
  std::int32_t AttachThread(CThreadCollect* thread) override;
  // Writes do nothing: the text is freed, 0.
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override;
  std::int32_t Collect(std::int32_t argument) override;

  // Tests may give their own run database, sender and pause.
  void SetRunDatabase(CRunDatabase* database) { m_pDatabase = database; }
  void SetSender(Sender sender) { m_send = std::move(sender); }
  void SetSleeper(std::function<void(std::uint32_t)> sleeper) { m_sleep = std::move(sleeper); }

  // Takes the first whole packet out of the buffer: true and its body
  // (markers and length word removed). Bytes before a start marker and
  // packets whose length word or end marker is wrong leave the buffer
  // (counted in `dropped`); a packet not yet whole stays.
  static bool ExtractPacket(CByteArray& buffer, CByteArray& body, std::int32_t& dropped);
  // "@@@", the length of the whole packet, the body, "&&&".
  static CByteArray FramePacket(const CByteArray& body);

  const CString& GetGroupName() const { return m_strGroupName; }
  std::int32_t GetRole() const { return m_nRole; }
  std::int32_t GetExchangeSlot() const { return m_nSlot; }
  std::int32_t GetRepeatCount() const { return m_nRepeatCount; }
  std::int32_t GetExchangeChannelCount() const { return m_nExchangeChannels; }
  std::int32_t GetBadPackets() const { return m_nBadPackets; }
  std::int32_t GetRecordsStored() const { return m_nRecordsStored; }
  const CByteArray& GetReceiveBuffer() const { return m_receive; }
  const CString& GetChannelText(int channel) const;

protected:
  bool LoadTail(CByteStream& stream, CDevLoadContext& context) override;
  void StoreTail(CByteStream& stream) const override;
  bool ExchangeTail(CDevFieldIo& io);

private:
  struct Answer;

  CRunDatabase* Database() const;
  LRESULT Send(UINT message);
  void Pause(std::uint32_t ms);
  void RefreshPortContext();
  void SetStatus(const char* utf8);
  void SetTimeText(const COleDateTime& time);
  // Appends what the port has; false without a port.
  bool ReadPort(CNetDBPortAccess& port);
  std::int32_t Exchange();
  std::int32_t Request(CNetDBPortAccess& port);
  std::int32_t Provide(CNetDBPortAccess& port);
  // The answer's records, each as its stored bytes, when its field types
  // fit the group; -1 mismatch, 0 damaged, 1 read.
  std::int32_t ReadAnswer(const CByteArray& body, std::vector<CByteArray>& records);
  bool GroupTypes(std::vector<std::int32_t>& types) const;
  void StoreRecords(const std::vector<CByteArray>& records);
  void PrepareExchangeValues();
  void WriteFailedChannel(CCenterData& centre, std::int32_t result);
  void TakeExchangeValues();
  void BuildMask();

  CByteArray m_receive;
  std::int32_t m_nExchangeChannels = 0;
  VexoDriverContext m_context{};
  CString m_strGroupName;
  std::int32_t m_nRole = 0;
  std::int32_t m_nSlot = -1;
  bool m_bFirstRequest = true;
  std::int32_t m_nRepeatCount = 0;
  CString m_strEditorName;
  bool m_bNoSlotLogged = false;
  std::int32_t m_nBadPackets = 0;
  std::int32_t m_nRecordsStored = 0;
  CRunDatabase* m_pDatabase = nullptr;
  Sender m_send;
  std::function<void(std::uint32_t)> m_sleep;
};
