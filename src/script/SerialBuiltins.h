// The serial-port built-ins (197-209): line settings, bytes and texts of a
// port by its number, through the main frame's channel manager; and a channel
// manager over the platform's serial ports.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class CBuiltinTable;
class CSerialPort;
class CString;

// The port operations of the channel manager. Each names the port by its
// number and opens it on first use; -1 when the port is not open (could not
// be opened) or the setting is refused.
class ISerialChannels {
public:
  virtual ~ISerialChannels() = default;
  virtual int PortSetBaud(int port, int baud) = 0;
  virtual int PortSetDataBits(int port, int bits) = 0;
  virtual int PortSetStopBits(int port, int code) = 0;
  virtual int PortSetParity(int port, int code) = 0;
  virtual int PortGetBaud(int port) = 0;
  virtual int PortGetDataBits(int port) = 0;
  virtual int PortGetStopBits(int port) = 0;
  virtual int PortGetParity(int port) = 0;
  virtual int PortWriteByte(int port, int byte) = 0;
  // The byte in `byte`; the result -1 when nothing was taken.
  virtual int PortReadByte(int port, int& byte) = 0;
  virtual int PortWriteString(int port, const CString& text) = 0;
  virtual int PortReadString(int port, CString& text) = 0;
  virtual int PortGetInputCount(int port) = 0;
};

// Where the built-ins find the channel manager: null when the main frame has
// none.
class ISerialChannelSource {
public:
  virtual ~ISerialChannelSource() = default;
  virtual ISerialChannels* GetChannels() = 0;
};

// `source` must outlive the table.
void RegisterSerialBuiltins(CBuiltinTable& table, ISerialChannelSource& source);

// Port n is the serial port "COMn"; a port opens at 57600 baud, no parity, 8
// data bits, one stop bit; at most kMaxOpen ports are open at a time.
class CSerialPortChannels : public ISerialChannels {
public:
  static constexpr int kMaxOpen = 10;

  CSerialPortChannels();
  ~CSerialPortChannels() override;

  int PortSetBaud(int port, int baud) override;
  int PortSetDataBits(int port, int bits) override;
  int PortSetStopBits(int port, int code) override;
  int PortSetParity(int port, int code) override;
  int PortGetBaud(int port) override;
  int PortGetDataBits(int port) override;
  int PortGetStopBits(int port) override;
  int PortGetParity(int port) override;
  int PortWriteByte(int port, int byte) override;
  int PortReadByte(int port, int& byte) override;
  int PortWriteString(int port, const CString& text) override;
  int PortReadString(int port, CString& text) override;
  int PortGetInputCount(int port) override;

private:
  CSerialPort* Channel(int port);
  template <typename Change>
  int ChangeSetting(int port, Change change);

  std::mutex m_lock;
  std::map<int, std::unique_ptr<CSerialPort>> m_ports;
};
