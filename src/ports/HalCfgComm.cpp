/*
 * Compares, stores and copies a serial port's settings, and matches them to a transport or makes a
 * new one. IsEqual feeds CHalComm's test for whether the port must be set up again. IsMyHal looks
 * at the port number alone, so devices with different line settings can share one transport.
 */
#include "ports/HalCfgComm.h"

#include "os/Archive.h"
#include "ports/HalComm.h"

namespace {

// Settings and archives hold the position in this table, not the rate, so reordering it would
// change the meaning of stored settings. Index 12, for example, gives 115200.
constexpr std::uint32_t kBaudTable[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                        19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr std::int32_t kBaudCount = static_cast<std::int32_t>(sizeof kBaudTable / sizeof kBaudTable[0]);

}  // namespace

std::uint32_t CHalCfgComm::BaudRateOfIndex(std::int32_t index) {
  if (index < 0 || index >= kBaudCount) return 9600;
  return kBaudTable[index];
}

// A field left out here could change without CHalComm::Configure noticing, and the port would keep
// running with the old value.
bool CHalCfgComm::IsEqual(const CHalCfgComm& o) const {
  return m_nReservedSize == o.m_nReservedSize && m_nStopBits == o.m_nStopBits && m_nPort == o.m_nPort &&
         m_nParity == o.m_nParity && m_nBaudIndex == o.m_nBaudIndex && m_nEightBits == o.m_nEightBits &&
         m_nModem == o.m_nModem && m_nSpeaker == o.m_nSpeaker && m_strPhone.CompareNoCase(o.m_strPhone) == 0 &&
         m_nRings == o.m_nRings && m_nRtsAroundWrites == o.m_nRtsAroundWrites && m_nRtsLead == o.m_nRtsLead &&
         m_nRtsTail == o.m_nRtsTail && m_nRedialBusy == o.m_nRedialBusy && m_nRedialCount == o.m_nRedialCount &&
         m_nRedialWait == o.m_nRedialWait;
}

bool CHalCfgComm::IsMyHal(const IPortTransport& transport) const {
  const auto* comm = dynamic_cast<const CHalComm*>(&transport);
  if (comm == nullptr) return false;
  // The match goes by the attached clients, not the transport's own settings, so a transport
  // without clients matches nothing.
  for (const IPortSettings* client : comm->GetClients()) {
    const auto* settings = dynamic_cast<const CHalCfgComm*>(client);
    if (settings != nullptr && settings->m_nPort == m_nPort) return true;
  }
  return false;
}

void CHalCfgComm::Serialize(CArchive& archive) {
  using Field = std::int32_t CHalCfgComm::*;
  // Saving and loading walk the same two tables, so their order is the archive layout: 32 bytes,
  // the phone text, then 28 bytes.
  static constexpr Field kBeforePhone[] = {&CHalCfgComm::m_nReservedSize, &CHalCfgComm::m_nStopBits,
                                           &CHalCfgComm::m_nPort,         &CHalCfgComm::m_nParity,
                                           &CHalCfgComm::m_nBaudIndex,    &CHalCfgComm::m_nEightBits,
                                           &CHalCfgComm::m_nModem,        &CHalCfgComm::m_nSpeaker};
  static constexpr Field kAfterPhone[] = {&CHalCfgComm::m_nRings,      &CHalCfgComm::m_nRtsAroundWrites,
                                          &CHalCfgComm::m_nRtsLead,    &CHalCfgComm::m_nRtsTail,
                                          &CHalCfgComm::m_nRedialBusy, &CHalCfgComm::m_nRedialCount,
                                          &CHalCfgComm::m_nRedialWait};
  if (archive.IsStoring()) {
    for (Field field : kBeforePhone) archive.WriteInt32(this->*field);
    archive.WriteString(m_strPhone);
    for (Field field : kAfterPhone) archive.WriteInt32(this->*field);
    return;
  }
  // Reads go into a copy, so an exception leaves this object untouched. Starting from *this also
  // carries the sink and transport pointers through the final assignment.
  CHalCfgComm loaded(*this);
  for (Field field : kBeforePhone) loaded.*field = archive.ReadInt32();
  loaded.m_strPhone = archive.ReadString();
  for (Field field : kAfterPhone) loaded.*field = archive.ReadInt32();
  *this = loaded;
}

std::unique_ptr<IPortSettings> CHalCfgComm::Copy() const {
  auto copy = std::make_unique<CHalCfgComm>(*this);
  // Transports list their clients by address, so the copy is not attached to the original's
  // transport. The sink pointer is kept.
  copy->m_pTransport = nullptr;
  return copy;
}

// The new transport has no clients and its port is still closed; CHalComm::Configure opens it
// later.
IPortTransport* CHalCfgComm::CreateTransport() const {
  // The transport owns itself from here on: it deletes itself when its last
  // client detaches (CHalBase::DetachClient).
  return std::make_unique<CHalComm>().release();
}
