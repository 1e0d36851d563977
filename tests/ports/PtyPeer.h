// The far side of a serial line for the port tests: a pseudo-terminal pair
// whose slave end is mapped to a port name, and a thread on the master end
// that answers each expected request with a scripted reply after a delay.
#pragma once

#include <poll.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/SerialPort.h"

namespace porttest {

struct PeerStep {
  std::string request;  // bytes to receive before answering (from the last step on)
  std::string reply;
  int delayMs = 0;
  // Computes the reply from what was received when set (instead of `reply`).
  std::function<std::string(const std::string&)> answer;
};

class PtyPeer {
public:
  explicit PtyPeer(const char* portName) {
    m_ok = m_pty.Open();
    if (!m_ok) return;
    SetSerialPortMap({{portName, m_pty.GetSlavePath()}});
    // An observer on the slave end, opened before the port takes it
    // exclusively: the tests read the line settings through it.
    m_observer = ::open(m_pty.GetSlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  }
  ~PtyPeer() {
    Stop();
    if (m_observer >= 0) ::close(m_observer);
    SetSerialPortMap({});
  }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  bool IsOk() const { return m_ok && m_observer >= 0; }
  int Master() const { return m_pty.GetMasterDescriptor(); }
  const std::string& SlavePath() const { return m_pty.GetSlavePath(); }
  int Observer() const { return m_observer; }

  // The baud rate the line runs at now, read on the slave end.
  unsigned LineBaud() const {
    termios tio;
    if (::tcgetattr(m_observer, &tio) != 0) return 0;
    switch (cfgetospeed(&tio)) {
      case B1200: return 1200;
      case B9600: return 9600;
      case B19200: return 19200;
      case B38400: return 38400;
      case B57600: return 57600;
      case B115200: return 115200;
      default: return 1;
    }
  }

  void Script(std::vector<PeerStep> steps) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_steps.insert(m_steps.end(), steps.begin(), steps.end());
  }
  void Start() {
    m_run = true;
    m_thread = std::thread([this] { Loop(); });
  }
  void Stop() {
    m_run = false;
    if (m_thread.joinable()) m_thread.join();
  }
  void Send(const std::string& bytes) const {
    if (!bytes.empty()) (void)!::write(Master(), bytes.data(), bytes.size());
  }
  std::string Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  // Waits (bounded) until at least n bytes came from the port.
  bool WaitReceived(size_t n) const {
    for (int i = 0; i < 1000; ++i) {
      if (Received().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Reads what the port wrote, without the thread (tests that do not start it).
  // The terminal hands written bytes to the master side from a kernel worker,
  // which a busy machine can hold back: the first byte gets a long wait, the
  // rest of a burst a short one.
  std::string Drain() const {
    std::string got;
    char buffer[4096];
    for (int i = 0; i < 20; ++i) {
      pollfd p{Master(), POLLIN, 0};
      if (::poll(&p, 1, got.empty() ? 250 : 10) <= 0) break;
      const ssize_t n = ::read(Master(), buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

private:
  void Loop() {
    size_t consumed = 0;  // received bytes that earlier steps answered
    while (m_run) {
      pollfd p{Master(), POLLIN, 0};
      if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(Master(), buffer, sizeof buffer);
        if (n > 0) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_received.append(buffer, static_cast<size_t>(n));
        }
      }
      PeerStep step;
      std::string pending;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_steps.empty()) continue;
        pending = m_received.substr(consumed);
        if (pending.find(m_steps.front().request) == std::string::npos) continue;
        step = m_steps.front();
        m_steps.erase(m_steps.begin());
        consumed = m_received.size();
      }
      if (step.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
      Send(step.answer ? step.answer(pending) : step.reply);
    }
  }

  CPseudoTerminal m_pty;
  bool m_ok = false;
  int m_observer = -1;
  std::atomic<bool> m_run{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::string m_received;
  std::vector<PeerStep> m_steps;
};

}  // namespace porttest
