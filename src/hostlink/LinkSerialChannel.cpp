#include "hostlink/LinkSerialChannel.h"

#include <algorithm>

#include "os/Clock.h"
#include "os/SerialLineOpen.h"

namespace {

constexpr std::uint32_t kChunkPauseMs = 10;

}  // namespace

CLinkSerialChannel::CLinkSerialChannel(CLinkManager* manager, std::uint32_t port, std::uint32_t baudRate)
    : CLinkChannel(manager), m_nPort(port) {
  // 8 data bits, no parity, one stop bit; a failed step ends the set-up
  // there.
  SerialFrame frame;
  frame.baudRate = baudRate;
  CPortModemLines lines;
  OpenSerialLine(m_port, port, &frame, lines);
}

CLinkSerialChannel::~CLinkSerialChannel() = default;

int CLinkSerialChannel::Write(const BYTE* data, int count) {
  if (!m_port.IsOpen() || count < 0) return -1;
  if (count == 0) return 1;
  return m_port.Write(data, count) == count ? 1 : -1;
}

int CLinkSerialChannel::Read(BYTE* buffer, int maxCount) {
  if (!m_port.IsOpen() || maxCount <= 0) return 0;
  int queued = m_port.GetQueuedInput();
  if (queued < 0) return 0;
  int taken = 0;
  while (queued > 0 && taken < maxCount) {
    const int chunk = std::min(queued, maxCount - taken);
    const int got = m_port.Read(buffer + taken, chunk);
    if (got <= 0) break;
    taken += got;
    if (taken >= maxCount) break;
    Sleep(kChunkPauseMs);
    queued = m_port.GetQueuedInput();
  }
  return taken;
}

template <class Change>
int CLinkSerialChannel::ChangeSettings(Change change) {
  if (!m_port.IsOpen()) return 0;
  SerialLineSettings s;
  if (!m_port.GetSettings(s)) return -1;
  change(s);
  return m_port.SetSettings(s) ? 0 : -1;
}

int CLinkSerialChannel::SetBaudRate(std::uint32_t baud) {
  return ChangeSettings([baud](SerialLineSettings& s) { s.baudRate = baud; });
}

int CLinkSerialChannel::SetByteSize(BYTE bits) {
  return ChangeSettings([bits](SerialLineSettings& s) { s.byteSize = bits; });
}

int CLinkSerialChannel::SetStopBits(BYTE code) {
  return ChangeSettings([code](SerialLineSettings& s) { s.stopBits = code; });
}

int CLinkSerialChannel::SetParity(BYTE code) {
  return ChangeSettings([code](SerialLineSettings& s) { s.parity = code; });
}

std::uint32_t CLinkSerialChannel::GetBaudRate() const {
  SerialLineSettings s;
  return m_port.IsOpen() && m_port.GetSettings(s) ? s.baudRate : 0;
}

BYTE CLinkSerialChannel::GetByteSize() const {
  SerialLineSettings s;
  return m_port.IsOpen() && m_port.GetSettings(s) ? s.byteSize : 0;
}

BYTE CLinkSerialChannel::GetStopBits() const {
  SerialLineSettings s;
  return m_port.IsOpen() && m_port.GetSettings(s) ? s.stopBits : 0;
}

BYTE CLinkSerialChannel::GetParity() const {
  SerialLineSettings s;
  return m_port.IsOpen() && m_port.GetSettings(s) ? s.parity : 0;
}
