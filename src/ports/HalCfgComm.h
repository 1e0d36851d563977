// CHalCfgComm: the line settings a serial port device hands its shared
// transport before every operation (port number, baud index, data bits,
// parity, stop bits, the modem dialogue's settings and the RTS-around-writes
// timing). The data centre's port registry keeps a copy of each device's
// settings and attaches it to the transport that serves its port number.
#pragma once

#include <cstdint>
#include <memory>

#include "os/CString.h"
#include "rtdb/ComPortRegistry.h"

// Where a transport shows its status texts (the serial port device).
class IPortStatusSink {
public:
  virtual ~IPortStatusSink() = default;
  virtual void ShowStatus(const CString& text) = 0;
};

class CArchive;

class CHalCfgComm final : public IPortSettings {
public:
  static constexpr std::int32_t kMinPort = 0;
  static constexpr std::int32_t kMaxPort = 254;

  CHalCfgComm() = default;
  CHalCfgComm(const CHalCfgComm& other) = default;
  CHalCfgComm& operator=(const CHalCfgComm& other) = default;

  // The baud rate of a baud index; 9600 for an index outside the table.
  static std::uint32_t BaudRateOfIndex(std::int32_t index);

  // Every field from reserved size to redial wait equal, the phone number
  // compared without regard to case; the sink and the transport are not
  // compared.
  bool IsEqual(const CHalCfgComm& other) const;
  // True when the transport is a serial transport with a client on the same
  // port number.
  bool IsMyHal(const IPortTransport& transport) const;

  // The archive form: the fields from reserved size to redial wait in
  // order, each 4 bytes, the phone number as an archive text. A load takes
  // the whole record or, when the archive ends early (CArchiveException),
  // leaves the settings as they were.
  void Serialize(CArchive& archive);

  // IPortSettings: the registry's view (copy, match, create).
  std::unique_ptr<IPortSettings> Copy() const override;
  bool EqualsTransport(const IPortTransport& transport) const override { return IsMyHal(transport); }
  IPortTransport* CreateTransport() const override;
  void SetTransport(IPortTransport* transport) override { m_pTransport = transport; }
  IPortTransport* GetTransport() const override { return m_pTransport; }

  std::int32_t m_nReservedSize = 512;
  std::int32_t m_nStopBits = 0;   // 0 one, 1 one and a half, 2 two
  std::int32_t m_nPort = 2;       // n of "\\.\COM%d"
  std::int32_t m_nParity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t m_nBaudIndex = 6;  // 9600
  std::int32_t m_nEightBits = 1;  // 0 seven data bits, else eight
  std::int32_t m_nModem = 0;
  std::int32_t m_nSpeaker = 0;
  CString m_strPhone;             // empty: the modem answers calls
  std::int32_t m_nRings = 1;
  std::int32_t m_nRtsAroundWrites = 0;
  std::int32_t m_nRtsLead = 10;   // ms
  std::int32_t m_nRtsTail = 10;   // ms
  std::int32_t m_nRedialBusy = 0;
  std::int32_t m_nRedialCount = 3;
  std::int32_t m_nRedialWait = 60;  // s
  IPortStatusSink* m_pStatusSink = nullptr;  // not owned, not stored

private:
  IPortTransport* m_pTransport = nullptr;  // set by the registry, not owned
};
