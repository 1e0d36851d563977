// CLinkSerialChannel: a host-link channel on a serial line "\\.\COM<n>"
// (mapped to a device by the platform's port map). Used as the host link
// itself and for the serial ports of scripts.
//
// Opening sets the given baud rate, 8 data bits, no parity, one stop bit, no
// flow control, DTR and RTS on, and the time-outs of the link; a step that
// fails ends the set-up with the port open in the state reached. A port
// that cannot be opened leaves the channel without a port: it reads and
// writes nothing.
//
// As the host link (a framed channel) the line recovers by itself: at the
// start of every poll a line whose device has gone (a USB adapter pulled
// out) is closed, and a line that is not open is opened again with the
// same settings, until its device is back; the line starts empty then.
// Standard error says once that the line is missing and once that it is
// open again. A partial frame that stays silent for
// kPartialFrameSilenceMs is dropped (see CLinkChannel). The serial ports of
// scripts keep the port they opened, as before.
#pragma once

#include <cstdint>
#include <string>

#include "hostlink/LinkChannel.h"
#include "os/SerialPort.h"

class CLinkSerialChannel : public CLinkChannel {
public:
  // A partial frame on the host link is dropped after this much silence
  // inside it: a serial peer never pauses within a frame, so its rest was
  // lost on the line.
  static constexpr std::uint32_t kPartialFrameSilenceMs = 2000;

  CLinkSerialChannel(CLinkManager* manager, std::uint32_t port, std::uint32_t baudRate);
  ~CLinkSerialChannel() override;

  // All bytes: 1 when written, -1 when the port is not open or the write
  // failed or ran out of time.
  int Write(const BYTE* data, int count) override;
  // Takes what the line has queued, chunk after chunk while more arrives
  // (10 ms apart), each chunk at most what still fits below maxCount.
  int Read(BYTE* buffer, int maxCount) override;

  bool IsPortOpen() const { return m_port.IsOpen(); }
  std::uint32_t GetPortNumber() const { return m_nPort; }
  // "serial line COM3 (/dev/ttyUSB0) at 115200 baud".
  std::string Describe() const;

  // 0, or -1 when the port refuses the setting; 0 on a port that is not open.
  int SetBaudRate(std::uint32_t baud);
  int SetByteSize(BYTE bits);
  int SetStopBits(BYTE code);
  int SetParity(BYTE code);
  // The current setting; 0 on a port that is not open.
  std::uint32_t GetBaudRate() const;
  BYTE GetByteSize() const;
  BYTE GetStopBits() const;
  BYTE GetParity() const;

protected:
  // The host link's recovery of a line that has gone (see above).
  void BeginLinkPoll() override;
  std::uint32_t GetPartialFrameSilenceMs() const override { return kPartialFrameSilenceMs; }

private:
  template <class Change>
  int ChangeSettings(Change change);
  // Opens the line with the channel's settings; true when it is open.
  bool OpenLine();
  // "COM3 (/dev/ttyUSB0)".
  std::string LineName() const;

  std::uint32_t m_nPort;
  std::uint32_t m_nBaudRate;
  CSerialPort m_port;
  // Set once standard error has said that the line is missing.
  bool m_bMissingReported = false;
};
