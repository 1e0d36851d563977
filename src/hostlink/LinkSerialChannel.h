// CLinkSerialChannel: a host-link channel on a serial line "\\.\COM<n>"
// (mapped to a device by the platform's port map). Used as the host link
// itself and for the serial ports of scripts.
//
// Opening sets the given baud rate, 8 data bits, no parity, one stop bit, no
// flow control, DTR and RTS on, and the time-outs of the link; a step that
// fails ends the set-up with the port open in the state reached. A port
// that cannot be opened leaves the channel without a port: it reads and
// writes nothing.
#pragma once

#include <cstdint>

#include "hostlink/LinkChannel.h"
#include "os/SerialPort.h"

class CLinkSerialChannel : public CLinkChannel {
public:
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

private:
  template <class Change>
  int ChangeSettings(Change change);

  std::uint32_t m_nPort;
  CSerialPort m_port;
};
