/*
 * Turns a port name into a device path, opens that device as a raw non-blocking terminal and moves
 * bytes over it. Since the descriptor never blocks, all waiting happens in poll: Read and Write
 * derive their deadline from the stored time-outs, ReadWithin and WriteWithin from their argument.
 * An empty m_device with an open descriptor marks an attached one, which Close and Read treat
 * differently. The port map is shared by the whole process under a mutex and is consulted when a
 * name is resolved, so a new map does not move ports already open.
 */
#include "os/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/CString.h"
#include "os/Path.h"

// The speed of a line through the kernel's extended termios (any rate);
// defined apart because its header clashes with <termios.h>.
bool SerialSetAnyBaud(int fd, std::uint32_t baud);
bool SerialGetBaud(int fd, std::uint32_t& baud);

namespace {

constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

struct PortMapState {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> map;
};

// The local static is built on the first call, so the map can be used even while other static
// objects are still being initialised.
PortMapState& PortMap() {
  static PortMapState state;
  return state;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    const char y = (b[i] >= 'a' && b[i] <= 'z') ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The port number of "COMn" (any case), or 0.
int PortNumberOf(const std::string& name) {
  if (name.size() < 4 || !EqualNoCase(name.substr(0, 3), "COM")) return 0;
  int n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    // The bound is tested before the multiplication, so n reaches at most 100000 * 10 + 9 and
    // cannot overflow. "COM0" yields 0 and therefore counts as no port.
    if (name[i] < '0' || name[i] > '9' || n > 100000) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// Needs a port of at least 1; port 1 gives /dev/ttyS0.
std::string DefaultDevice(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

// Returns 0 for a rate that has no termios constant. SetSettings turns away a rate of 0
// beforehand, so there 0 can only mean that the extended call must set the speed.
speed_t SpeedCode(std::uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return 0;
  }
}

// Milliseconds from a product and a constant of time-out words; false for
// "no limit" (both 0).
bool TotalLimit(std::uint32_t multiplier, std::uint32_t constant, int count, std::uint64_t& ms) {
  if (multiplier == 0 && constant == 0) return false;
  // Widened to 64 bits before multiplying, as the product may exceed 32 bits. A multiplier of 10,
  // a constant of 50 and 20 bytes give 250 ms.
  ms = static_cast<std::uint64_t>(multiplier) * static_cast<std::uint64_t>(count) + constant;
  return true;
}

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll: -1 without a limit.
int PollWait(bool limited, SteadyClock::time_point deadline) {
  if (!limited) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  // The cast drops fractions, so less than one millisecond left already counts as expired. The cap
  // below is needed because poll takes an int.
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Returns a positive number when ready, 0 on time-out, -1 on failure and -2 on a hang-up without
// the requested event. A hang-up with input still queued counts as ready, so the last bytes can be
// read first.
int PollFor(int fd, short events, int waitMs) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, waitMs);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return -1;
    if (r > 0 && (p.revents & POLLHUP) && !(p.revents & events)) return -2;  // the far end has gone
    return r;
  }
}

}  // namespace

std::string ResolveSerialDevice(const CString& name) {
  std::string s = name.str();
  // Cuts the four characters of the "\\.\" prefix, so both spellings of a port name meet the same
  // map entry.
  if (s.rfind("\\\\.\\", 0) == 0) s = s.substr(4);
  if (!s.empty() && s[0] == '/') return s;
  const int port = PortNumberOf(s);
  if (port <= 0) return {};
  std::string mapped;
  {
    // The entry is copied inside this block, so the lock is released before any path conversion
    // looks at the disk.
    PortMapState& st = PortMap();
    std::lock_guard<std::mutex> lock(st.mutex);
    for (const auto& entry : st.map) {
      // Compares the name as text, not by number: "COM03" does not find an entry for "COM3",
      // though both default to /dev/ttyS2.
      if (EqualNoCase(entry.first, s)) {
        mapped = entry.second;
        break;
      }
    }
  }
  // An entry with an empty device behaves like no entry at all.
  if (mapped.empty()) return DefaultDevice(port);
  if (mapped[0] == '/') return mapped;
  // A port mapped to another port name takes that port's default device.
  const int other = PortNumberOf(mapped);
  // The map is not consulted a second time, so entries that point at each other cannot loop.
  // "COM3" mapped to "COM5" gives /dev/ttyS4 whatever "COM5" is mapped to.
  if (other > 0) return DefaultDevice(other);
  return ToNativePath(CString(mapped));
}

void SetSerialPortMap(std::vector<std::pair<std::string, std::string>> map) {
  PortMapState& st = PortMap();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.map = std::move(map);
}

CSerialPort::~CSerialPort() { Close(); }

bool CSerialPort::Fail() const {
  // Must run before any other call that can change errno. The constant false lets callers write
  // "return Fail()".
  m_lastError = errno;
  return false;
}

bool CSerialPort::Open(const CString& name) {
  Close();
  const std::string device = ResolveSerialDevice(name);
  if (device.empty()) {
    m_lastError = ENOENT;
    return false;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier and makes later transfers return at once;
  // O_NOCTTY keeps the line from becoming the controlling terminal of the process.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail();
  termios tio;
  // tcgetattr fails on anything that is not a terminal, which turns ordinary files away. The lock
  // attempt does not wait: a device locked through another open fails here immediately.
  if (::tcgetattr(fd, &tio) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saves errno before close can overwrite it.
    Fail();
    ::close(fd);
    return false;
  }
  ::ioctl(fd, TIOCEXCL);
  // Raw line: bytes pass unchanged both ways.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag |= CLOCAL | CREAD;
  // With both at 0 a read of an empty queue can return 0 instead of EAGAIN, which is why Read does
  // not take 0 from an opened device as its end.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    Fail();
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_device = device;
  // Every open starts without time limits, so a caller sets its time-outs after opening, not
  // before.
  m_timeouts = SerialTimeouts();
  m_oneAndHalfStop = false;
  return true;
}

bool CSerialPort::Attach(int fd) {
  Close();
  if (fd < 0) return false;
  const int flags = ::fcntl(fd, F_GETFL, 0);
  // The descriptor is not taken over yet, so on this failure it remains the caller's to close.
  if (flags < 0) return Fail();
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // From here on the port owns the descriptor, and Close will close it.
  m_fd = fd;
  m_device.clear();
  m_timeouts = SerialTimeouts();
  return true;
}

void CSerialPort::Close() {
  if (m_fd < 0) return;
  // Exclusive mode belongs to the terminal, not to this descriptor, and would outlast the close
  // while another descriptor keeps the terminal open. Attach never set it, so attached descriptors
  // skip this.
  if (!m_device.empty()) ::ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  m_fd = -1;
  m_device.clear();
}

bool CSerialPort::GetSettings(SerialLineSettings& out) const {
  termios tio;
  if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0) return Fail();
  // Filled locally and copied at the end, so a failure leaves the caller's record untouched.
  SerialLineSettings s;
  if (!SerialGetBaud(m_fd, s.baudRate)) return Fail();
  switch (tio.c_cflag & CSIZE) {
    case CS5: s.byteSize = 5; break;
    case CS6: s.byteSize = 6; break;
    case CS7: s.byteSize = 7; break;
    default: s.byteSize = 8; break;
  }
  if (!(tio.c_cflag & PARENB)) {
    s.parity = 0;
  } else if (tio.c_cflag & CMSPAR) {
    // With CMSPAR the parity bit is constant, and PARODD selects mark (3) over space (4); without
    // it the same flag selects odd over even.
    s.parity = (tio.c_cflag & PARODD) ? 3 : 4;
  } else {
    s.parity = (tio.c_cflag & PARODD) ? 1 : 2;
  }
  // CSTOPB alone cannot tell 1.5 from 2 stop bits, so the remembered flag decides between codes 1
  // and 2.
  s.stopBits = (tio.c_cflag & CSTOPB) ? (m_oneAndHalfStop ? 1 : 2) : 0;
  s.ctsFlow = (tio.c_cflag & CRTSCTS) != 0;
  s.xonXoffOut = (tio.c_iflag & IXON) != 0;
  s.xonXoffIn = (tio.c_iflag & IXOFF) != 0;
  out = s;
  return true;
}

bool CSerialPort::SetSettings(const SerialLineSettings& s) {
  if (m_fd < 0) return false;
  if (s.byteSize < 5 || s.byteSize > 8 || s.parity > 4 || s.stopBits > 2 || s.baudRate == 0) {
    m_lastError = EINVAL;
    return false;
  }
  termios tio;
  if (::tcgetattr(m_fd, &tio) != 0) return Fail();
  // Kept for putting the line back if a later step fails.
  const termios before = tio;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The range check above keeps the index within 0 to 3; 8 bits pick entry 3, CS8.
  tio.c_cflag |= kSizes[s.byteSize - 5];
  switch (s.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.stopBits != 0) tio.c_cflag |= CSTOPB;
  if (s.ctsFlow) tio.c_cflag |= CRTSCTS;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  if (s.xonXoffOut) tio.c_iflag |= IXON;
  if (s.xonXoffIn) tio.c_iflag |= IXOFF;
  // A rate without a constant leaves the speed in tio as it was; the extended call sets it after
  // the other fields are in place.
  const speed_t code = SpeedCode(s.baudRate);
  if (code != 0) {
    ::cfsetispeed(&tio, code);
    ::cfsetospeed(&tio, code);
  }
  if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return Fail();
  if (code == 0 && !SerialSetAnyBaud(m_fd, s.baudRate)) {
    Fail();
    ::tcsetattr(m_fd, TCSANOW, &before);
    return false;
  }
  // tcsetattr succeeds when the device took any part of the change; a
  // device that keeps a field of its own (a pseudo-terminal always carries
  // 8 bits without parity) has refused the setting.
  termios now;
  std::uint32_t baud = 0;
  constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  // Reads the line back and compares it with the request. The rate must match exactly, so a driver
  // that rounds it to a nearby one counts as refusing.
  const bool taken = ::tcgetattr(m_fd, &now) == 0 && (now.c_cflag & kLineBits) == (tio.c_cflag & kLineBits) &&
                     (now.c_iflag & (IXON | IXOFF)) == (tio.c_iflag & (IXON | IXOFF)) && SerialGetBaud(m_fd, baud) &&
                     baud == s.baudRate;
  if (!taken) {
    ::tcsetattr(m_fd, TCSANOW, &before);
    m_lastError = EINVAL;
    return false;
  }
  // Changed only after the device took everything, so a refused request keeps the earlier stop-bit
  // code.
  m_oneAndHalfStop = s.stopBits == 1;
  return true;
}

bool CSerialPort::GetTimeouts(SerialTimeouts& out) const {
  if (m_fd < 0) return false;
  out = m_timeouts;
  return true;
}

bool CSerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (m_fd < 0) return false;
  // Only stored; no system call is made, and the next Read or Write picks the values up.
  m_timeouts = timeouts;
  return true;
}

bool CSerialPort::HasHungUp() const {
  if (m_fd < 0) return false;
  // poll reports hang-up and error even though only input is asked for, and a wait of 0 makes this
  // a mere query.
  pollfd p{m_fd, POLLIN, 0};
  int r = 0;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int CSerialPort::GetQueuedInput() const {
  int n = 0;
  if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0) {
    Fail();
    return -1;
  }
  return n;
}

int CSerialPort::GetQueuedOutput() const {
  int n = 0;
  if (m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &n) != 0) {
    Fail();
    return -1;
  }
  return n;
}

int CSerialPort::Read(void* buffer, int count) {
  if (m_fd < 0 || count < 0) return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const SerialTimeouts& t = m_timeouts;
  const bool immediate = t.readInterval == kMaxDword && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
  std::uint64_t totalMs = 0;
  const bool limited = TotalLimit(t.readTotalMultiplier, t.readTotalConstant, count, totalMs);
  // The total runs from the start of the call, not from the first byte.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limited ? totalMs : 0);
  int got = 0;
  while (got < count) {
    const ssize_t n = ::read(m_fd, out + got, static_cast<size_t>(count - got));
    if (n > 0) {
      got += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Fail();
      // Bytes already received take precedence over the error, since -1 would hide them from the
      // caller.
      return got > 0 ? got : -1;
    }
    if (n == 0 && m_device.empty()) break;  // an attached descriptor at its end
    // Must come before the wait: in this mode both totals are 0, so there is no limit and poll
    // would block until a byte arrived.
    if (immediate) break;
    int wait = PollWait(limited, deadline);
    if (limited && wait == 0) break;
    // The gap limit applies once a byte has come, and the shorter wait wins: with 250 ms left and
    // a gap of 20, poll waits 20. Each new byte starts the gap afresh.
    if (got > 0 && t.readInterval != 0 && t.readInterval != kMaxDword) {
      const int gap = static_cast<int>(t.readInterval > 0x7FFFFFFF ? 0x7FFFFFFF : t.readInterval);
      if (wait < 0 || gap < wait) wait = gap;
    }
    const int r = PollFor(m_fd, POLLIN, wait);
    // A hang-up ends the read like a time-out, with the bytes received so far, possibly 0.
    if (r == -2) break;
    if (r < 0) {
      Fail();
      return got > 0 ? got : -1;
    }
    if (r == 0 && (got > 0 || limited)) break;
  }
  return got;
}

int CSerialPort::Write(const void* data, int count) {
  if (m_fd < 0 || count < 0) return -1;
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::uint64_t totalMs = 0;
  const bool limited = TotalLimit(m_timeouts.writeTotalMultiplier, m_timeouts.writeTotalConstant, count, totalMs);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limited ? totalMs : 0);
  int put = 0;
  while (put < count) {
    const ssize_t n = ::write(m_fd, in + put, static_cast<size_t>(count - put));
    if (n > 0) {
      put += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Fail();
      // Unlike Read, an error here returns -1 even if part of the data was already accepted.
      return -1;
    }
    const int wait = PollWait(limited, deadline);
    if (limited && wait == 0) break;
    // Both negative results count as failure, so a hang-up fails a write although it merely ends a
    // read.
    if (PollFor(m_fd, POLLOUT, wait) < 0) {
      m_lastError = errno ? errno : EIO;
      return -1;
    }
  }
  return put;
}

namespace {

// One transfer of up to count bytes before the deadline: read or write as
// `step` says, waiting for the descriptor between steps.
template <typename Step>
int TransferWithin(int fd, short events, int count, int timeoutMs, Step step) {
  // A negative time-out counts as 0. The step runs before the clock is checked, so even then
  // whatever can go at once is transferred.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int done = 0;
  while (done < count) {
    // The step receives the count done so far as its offset into the buffer.
    const ssize_t n = step(done);
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return done > 0 ? done : -1;
    const int wait = PollWait(true, deadline);
    if (wait == 0) break;
    const int r = PollFor(fd, events, wait);
    if (r == -2) break;
    if (r < 0) return done > 0 ? done : -1;
    if (r == 0) break;
  }
  return done;
}

}  // namespace

int CSerialPort::ReadWithin(void* buffer, int count, int timeoutMs) {
  if (m_fd < 0 || count < 0) return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  return TransferWithin(m_fd, POLLIN, count, timeoutMs,
                        [&](int done) { return ::read(m_fd, out + done, static_cast<size_t>(count - done)); });
}

int CSerialPort::WriteWithin(const void* data, int count, int timeoutMs) {
  if (m_fd < 0 || count < 0) return -1;
  const auto* in = static_cast<const std::uint8_t*>(data);
  return TransferWithin(m_fd, POLLOUT, count, timeoutMs,
                        [&](int done) { return ::write(m_fd, in + done, static_cast<size_t>(count - done)); });
}

bool CSerialPort::Purge(bool input, bool output) {
  if (m_fd < 0) return false;
  if (!input && !output) return true;
  const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
  // Fail returns false, so the expression stores errno and yields false when the flush fails.
  return ::tcflush(m_fd, which) == 0 || Fail();
}

bool CSerialPort::GetModemStatus(std::uint32_t& bits) const {
  int lines = 0;
  if (m_fd < 0 || ::ioctl(m_fd, TIOCMGET, &lines) != 0) return Fail();
  bits = 0;
  if (lines & TIOCM_CTS) bits |= kCtsOn;
  if (lines & TIOCM_DSR) bits |= kDsrOn;
  if (lines & TIOCM_RNG) bits |= kRingOn;
  if (lines & TIOCM_CAR) bits |= kRlsdOn;
  return true;
}

bool CSerialPort::SetModemLine(int bit, bool on) {
  int lines = 0;
  if (m_fd < 0 || ::ioctl(m_fd, TIOCMGET, &lines) != 0) return Fail();
  // TIOCMSET replaces all lines together, so the current state is read first and one bit changed;
  // raising RTS thus leaves DTR as it was.
  lines = on ? (lines | bit) : (lines & ~bit);
  return ::ioctl(m_fd, TIOCMSET, &lines) == 0 || Fail();
}

bool CSerialPort::SetDtr(bool on) { return SetModemLine(TIOCM_DTR, on); }

bool CSerialPort::SetRts(bool on) { return SetModemLine(TIOCM_RTS, on); }

// --- pseudo-terminal pair ---------------------------------------------------

CPseudoTerminal::~CPseudoTerminal() { Close(); }

bool CPseudoTerminal::Open() {
  Close();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  char name[128] = {};
  // The slave end cannot be opened until it is unlocked, so these calls precede the open below.
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    return false;
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    ::close(master);
    return false;
  }
  termios tio;
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  // Members are set once both ends are open, so a failed Open leaves the object closed.
  m_master = master;
  m_slave = slave;
  m_slavePath = name;
  return true;
}

int CPseudoTerminal::ReleaseMaster() {
  const int fd = m_master;
  // Forgetting the descriptor keeps Close from closing what the caller now owns; the slave end
  // stays open here.
  m_master = -1;
  return fd;
}

void CPseudoTerminal::Close() {
  if (m_master >= 0) ::close(m_master);
  if (m_slave >= 0) ::close(m_slave);
  m_master = -1;
  m_slave = -1;
  m_slavePath.clear();
}
