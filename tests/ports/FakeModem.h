// A scripted modem on the master end of a pseudo-terminal: it takes the AT
// commands the transport sends (each ended by a carriage return and a zero
// byte, "+++" by the zero byte alone), answers them, and drives the carrier
// line that its IModemLines face reports to the transport.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/SerialPort.h"
#include "ports/HalComm.h"

namespace porttest {

class FakeModem {
public:
  explicit FakeModem(int master) : m_master(master) {}
  ~FakeModem() { Stop(); }
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  // A dial reply that makes the modem say nothing.
  static constexpr const char* kSilent = "__silent__";
  // Replies to the dial commands in turn ("CONNECT 9600" raises carrier);
  // once used up every dial gets "NO CARRIER".
  void DialReplies(std::vector<std::string> replies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialReplies.assign(replies.begin(), replies.end());
  }
  void SetCarrier(bool on) { m_carrier = on; }
  // A modem that never answers (none on the line).
  void SetSilent(bool silent) { m_silent = silent; }
  bool Carrier() const { return m_carrier; }
  void Start() {
    m_run = true;
    m_thread = std::thread([this] { Loop(); });
  }
  void Stop() {
    m_run = false;
    if (m_thread.joinable()) m_thread.join();
  }
  // Every byte the transport sent.
  std::string Wire() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wire;
  }
  // The wire once it holds at least `size` bytes, or after two seconds: a
  // plain write has no reply to wait for, so the modem's reader may still be
  // behind when the transport returns.
  std::string WaitForWire(size_t size) const {
    for (int i = 0; i < 400 && Wire().size() < size; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Wire();
  }
  void ClearWire() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wire.clear();
  }

  // The carrier line as the transport sees it.
  class Lines final : public IModemLines {
  public:
    explicit Lines(FakeModem& modem) : m_modem(modem) {}
    bool GetModemStatus(CSerialPort&, std::uint32_t& bits) override {
      bits = m_modem.Carrier() ? CSerialPort::kRlsdOn : 0;
      return true;
    }
    bool SetRts(CSerialPort&, bool) override { return true; }
    bool SetDtr(CSerialPort&, bool) override { return true; }

  private:
    FakeModem& m_modem;
  };

private:
  void Loop() {
    std::string pending;
    while (m_run) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
      char buffer[1024];
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      if (n <= 0) continue;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wire.append(buffer, static_cast<size_t>(n));
      }
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\0')) != std::string::npos;) {
        std::string command = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!command.empty() && command.back() == '\r') command.pop_back();
        Answer(command);
      }
    }
  }
  void Answer(const std::string& command) {
    if (m_silent) return;
    std::string reply = "OK";
    if (command.rfind("+++", 0) == 0) {
      if (command.find("ATH0") != std::string::npos) m_carrier = false;
    } else if (command.rfind("ATDT", 0) == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      reply = m_dialReplies.empty() ? "NO CARRIER" : m_dialReplies.front();
      if (!m_dialReplies.empty()) m_dialReplies.pop_front();
      if (reply.rfind("CONNECT", 0) == 0) m_carrier = true;
    } else if (command == "ATH0") {
      m_carrier = false;
    }
    if (reply == kSilent) return;
    const std::string framed = "\r\n" + reply + "\r\n";
    (void)!::write(m_master, framed.data(), framed.size());
  }

  int m_master;
  std::atomic<bool> m_run{false};
  std::atomic<bool> m_carrier{false};
  std::atomic<bool> m_silent{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::string m_wire;
  std::deque<std::string> m_dialReplies;
};

}  // namespace porttest
