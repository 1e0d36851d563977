// A modem emulation behind the serial line of a modem link: AT commands in
// command mode ("AT", "ATM1", "ATS0=n", "ATDT<number>", "ATH0"), data mode
// after CONNECT, "+++" back to command mode, and carrier detect. Two
// emulations meet through a CFakeTelephone: a call to the number of an
// answering modem connects both; what one sends in data mode the other
// receives. Zero bytes after a command are ignored, as a modem does.
#pragma once

#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ports/FakeSerialLineBase.h"

class CFakeModemLine;

struct CFakeTelephone {
  std::map<std::string, CFakeModemLine*> numbers;
};

class CFakeModemLine : public CFakeSerialLineBase {
public:
  CFakeModemLine(CFakeTelephone& telephone, const std::string& number) : m_telephone(telephone) {
    telephone.numbers[number] = this;
  }

  // State the tests look at and set.
  bool dead = false;   // answers nothing
  bool stuck = false;  // takes no bytes
  std::string busyNumber;
  bool dataMode = false;
  bool carrier = false;
  int autoAnswer = 0;
  CFakeModemLine* peer = nullptr;
  std::vector<std::string> commands;
  int rawEscapes = 0;  // "+++" seen in data mode
  std::string dataReceived;  // what arrived from the peer, undecoded

  int Write(const BYTE* data, int count) override {
    if (!open) return -1;
    if (stuck) return 0;
    for (int i = 0; i < count; ++i) Take(static_cast<char>(data[i]));
    // Data is passed on at the end of a write, but for a "+" or "++" that
    // may still become an escape.
    if (dataMode) {
      size_t keep = 0;
      while (keep < 2 && keep < m_pending.size() && m_pending[m_pending.size() - 1 - keep] == '+') ++keep;
      Forward(m_pending.substr(0, m_pending.size() - keep));
      m_pending.erase(0, m_pending.size() - keep);
    }
    return count;
  }
  bool GetModemStatus(std::uint32_t& bits) override {
    if (!open) return false;
    bits = carrier ? CSerialPort::kRlsdOn : 0;
    return true;
  }

  // The far end hangs up: both carriers drop.
  void DropCarrier() {
    if (peer) peer->Disconnect();
    Disconnect();
  }
  void Disconnect() {
    carrier = false;
    dataMode = false;
    peer = nullptr;
  }

private:
  void Reply(const std::string& text) {
    if (dead) return;
    for (char c : "\r\n" + text + "\r\n") m_input.push_back(static_cast<BYTE>(c));
  }
  void Take(char c) {
    if (dataMode) {
      m_pending += c;
      if (m_pending.size() >= 3 && m_pending.compare(m_pending.size() - 3, 3, "+++") == 0) {
        ++rawEscapes;
        dataMode = false;
        Forward(m_pending.substr(0, m_pending.size() - 3));
        m_pending.clear();
        Reply("OK");
        return;
      }
      return;
    }
    if (c == '\0') {
      if (m_line == "+++") {
        m_line.clear();
        Reply("OK");
      }
      return;
    }
    if (c != '\r') {
      m_line += c;
      return;
    }
    const std::string command = m_line;
    m_line.clear();
    commands.push_back(command);
    Run(command);
  }
  void Forward(const std::string& bytes) {
    if (!peer) return;
    peer->dataReceived += bytes;
    for (char b : bytes) peer->m_input.push_back(static_cast<BYTE>(b));
  }
  void Run(const std::string& command) {
    if (command.rfind("ATDT", 0) == 0) {
      const std::string number = command.substr(4);
      auto it = m_telephone.numbers.find(number);
      if (number == busyNumber) return Reply("BUSY");
      if (it == m_telephone.numbers.end() || it->second == this || it->second->autoAnswer == 0 ||
          it->second->carrier || !it->second->open) {
        return Reply("NO CARRIER");
      }
      peer = it->second;
      peer->peer = this;
      carrier = peer->carrier = true;
      dataMode = peer->dataMode = true;
      peer->Reply("RING");
      peer->Reply("CONNECT 38400");
      return Reply("CONNECT 38400");
    }
    if (command.rfind("ATS0=", 0) == 0) autoAnswer = std::atoi(command.c_str() + 5);
    if (command == "ATH0") DropCarrier();
    if (command == "ATO" && carrier) {
      dataMode = true;
      return Reply("CONNECT");
    }
    Reply("OK");
  }
  CFakeTelephone& m_telephone;
  std::string m_line;
  std::string m_pending;
};
