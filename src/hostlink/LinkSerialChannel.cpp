/*
 * Carries host-link bytes over one serial port and, on a framed channel, reopens that port once
 * its device has gone. The constructor and the poll share OpenLine, so a reopened line gets the
 * port number and baud rate given at construction. Reads and writes work on the port directly,
 * while the setters go through ChangeSettings, which alters one field of the current settings.
 */
#include "hostlink/LinkSerialChannel.h"

#include <algorithm>
#include <cstdio>

#include "os/Clock.h"
#include "os/SerialLineOpen.h"

namespace {

constexpr std::uint32_t kChunkPauseMs = 10;

}  // namespace

CLinkSerialChannel::CLinkSerialChannel(CLinkManager* manager, std::uint32_t port, std::uint32_t baudRate)
    : CLinkChannel(manager), m_nPort(port), m_nBaudRate(baudRate) {
  OpenLine();
}

CLinkSerialChannel::~CLinkSerialChannel() = default;

bool CLinkSerialChannel::OpenLine() {
  // 8 data bits, no parity, one stop bit; a failed step ends the set-up
  // there.
  SerialFrame frame;
  frame.baudRate = m_nBaudRate;
  CPortModemLines lines;
  OpenSerialLine(m_port, m_nPort, &frame, lines);
  // Only an open port counts: a set-up step that failed after the opening still gives true here.
  return m_port.IsOpen();
}

std::string CLinkSerialChannel::LineName() const {
  const std::string port = "COM" + std::to_string(m_nPort);
  return port + " (" + ResolveSerialDevice(CString(port.c_str())) + ")";
}

std::string CLinkSerialChannel::Describe() const {
  return "serial line " + LineName() + " at " + std::to_string(m_nBaudRate) + " baud";
}

void CLinkSerialChannel::BeginLinkPoll() {
  if (!IsFramed()) return;
  if (m_port.IsOpen() && !m_port.HasHungUp()) return;
  // The device has gone, or was not there: its descriptor is let go at
  // once, so that the device can come back under its name.
  m_port.Close();
  if (!OpenLine()) {
    // Each poll retries the opening, so the flag keeps a long outage to one message.
    if (!m_bMissingReported) {
      std::fprintf(stderr, "vexo_runtime: the host link's %s is missing; it is opened again when it is back\n",
                   LineName().c_str());
      m_bMissingReported = true;
    }
    return;
  }
  // Nothing read before belongs to the line now open.
  DiscardLinkInput();
  // A line that is reopened in the same poll that found it gone was never reported missing, so
  // nothing is said.
  if (m_bMissingReported) {
    std::fprintf(stderr, "vexo_runtime: the host link's %s is open again\n", LineName().c_str());
    m_bMissingReported = false;
  }
}

int CLinkSerialChannel::Write(const BYTE* data, int count) {
  if (!m_port.IsOpen() || count < 0) return -1;
  // The result is a success code, not a byte count: 5 bytes written give 1, but 4 taken of 5 give
  // -1.
  if (count == 0) return 1;
  return m_port.Write(data, count) == count ? 1 : -1;
}

int CLinkSerialChannel::Read(BYTE* buffer, int maxCount) {
  if (!m_port.IsOpen() || maxCount <= 0) return 0;
  int queued = m_port.GetQueuedInput();
  if (queued < 0) return 0;
  int taken = 0;
  // With maxCount 100 and 60 bytes queued, the first round takes 60 and pauses; if 70 are queued
  // then, the second takes 40 and leaves without another pause. A failed read or queue query ends
  // the loop but keeps what was taken.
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

// Reading the settings first keeps the other fields as the port has them.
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

// 0 also means that an open port did not give its settings.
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
