// CDevCommModem: the link device (type 37) that carries the message exchange
// over a dial-up modem on a serial port of its own. With a phone number
// (property 6) it dials; without one it sets the modem to answer the first
// ring. It talks to the modem with AT commands, watches carrier detect and
// redials or re-arms when the carrier drops. Both ends use the address "1";
// the exchange gets a window of one fragment and long poll times.
//
// The data stream is escaped both ways so that no "+++" reaches the modem in
// data mode: on sending, each "{}" becomes "{}0", then each "+++" becomes
// "{}1"; on receiving, "{}0" and "{}1" are turned back, and a "{" or "{}"
// that ends a read waits for the next one. A peer that sends unescaped data
// is read as it stands (a raw "+++" passes through).
//
// Commands (channel writes): "NetFlowIn <float object>", "NetFlowOut <float
// object>", "DIAL(<number>)" (dials a different number), "HANGUP" (forgets
// the number and answers calls).
#pragma once

#include <cstdint>
#include <memory>

#include "ports/DevCommBase.h"
#include "ports/LinkSerialLine.h"

class CArchive;
class CDevCommModem : public CDevCommBase {
public:
  static constexpr std::int32_t kTypeId = 37;
  // The link base's archive form is the whole of the class's.
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  static constexpr std::uint32_t kWriteSliceBytes = 64;
  // The longest a write may take: a fixed part and a part per byte.
  static constexpr std::uint32_t kWriteBoundMs = 2000;
  static constexpr std::uint32_t kWriteBoundPerByteMs = 5;

  CDevCommModem();
  ~CDevCommModem() override;

  // The line to use from now on (tests give a modem emulation).
  void SetLine(std::unique_ptr<ILinkSerialLine> line);

  std::int32_t GetDevType() const override { return kTypeId; }
  std::int32_t AttachThread(CThreadCollect* thread) override;
  void StopRun() override;
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override;

  std::int32_t OpenPort();
  void ClosePort();
  bool Command(const CString& text, std::uint32_t timeoutMs, CString& reply, bool ignoreStop = false);
  std::int32_t Dial();
  void HangUp();
  std::int32_t WritePort(CByteArray& bytes);

  void OpenLine() override { Dial(); }
  void CloseLine() override { HangUp(); }
  std::int32_t GetMaxWindow() override { return 1; }
  void ScaleBudget(std::int32_t& budget) override { budget *= 10; }
  std::int32_t GetPollSleep() override { return 50; }
  std::int32_t GetPollStep() override { return 100; }
  void GetOwnAddress(CString& address) override { address = "1"; }
  void GetRemoteAddress(CString& address) override { address = "1"; }
  void WriteBytes(const CByteArray& bytes, const CString& target) override;
  bool ReadBytes(CByteArray& bytes) override;
  bool CheckLine() override;

  // The escapes of the data stream. Decode keeps an unfinished escape that
  // ends the bytes in carry for the next call.
  static void EncodeEscapes(CByteArray& bytes);
  static void DecodeEscapes(CByteArray& bytes, CByteArray& carry);

  std::int32_t GetPortNumber() const { return m_nPortNumber; }
  bool IsPortOpen() const { return m_line && m_line->IsOpen(); }
  std::int32_t GetBytesSent() const { return m_nBytesSent; }
  std::int32_t GetBytesReceived() const { return m_nBytesReceived; }
  std::int32_t GetNetFlowInId() const { return m_nFlowInId; }
  std::int32_t GetNetFlowOutId() const { return m_nFlowOutId; }
  CString GetPhoneNumber() const;

private:
  bool CarrierOn(bool& on);
  bool CommandAbandoned(bool ignoreStop);

  std::unique_ptr<ILinkSerialLine> m_line;
  std::int32_t m_nPortNumber = -1;
  std::int32_t m_nFlowOutId = -1;
  std::int32_t m_nFlowInId = -1;
  std::int32_t m_nBytesSent = 0;
  std::int32_t m_nBytesReceived = 0;
  CByteArray m_rxCarry;
};
