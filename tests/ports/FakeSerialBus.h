// A multi-drop serial line for tests: what one station writes, every other
// station on the bus reads.
#pragma once

#include <deque>
#include <vector>

#include "ports/LinkSerialLine.h"

class CFakeBusLine;

struct CFakeSerialBus {
  std::vector<CFakeBusLine*> stations;
};

class CFakeBusLine : public ILinkSerialLine {
public:
  explicit CFakeBusLine(CFakeSerialBus& bus) : m_bus(bus) { bus.stations.push_back(this); }
  bool open = false;
  bool lineError = false;
  SerialLineSettings settings;
  std::deque<BYTE> input;
  std::vector<CString> openedNames;

  bool Open(const CString& name) override {
    openedNames.push_back(name);
    open = true;
    return true;
  }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  bool GetSettings(SerialLineSettings& out) override {
    out = settings;
    return open;
  }
  bool SetSettings(const SerialLineSettings& in) override {
    settings = in;
    return open;
  }
  bool SetTimeouts(const SerialTimeouts&) override { return open; }
  int Write(const BYTE* data, int count) override {
    if (!open) return -1;
    for (CFakeBusLine* other : m_bus.stations) {
      if (other != this && other->open) other->input.insert(other->input.end(), data, data + count);
    }
    return count;
  }
  int QueuedInput() override { return open && !lineError ? static_cast<int>(input.size()) : -1; }
  int Read(BYTE* buffer, int count) override {
    int n = 0;
    while (n < count && !input.empty()) {
      buffer[n++] = input.front();
      input.pop_front();
    }
    return n;
  }
  bool GetModemStatus(std::uint32_t& bits) override {
    bits = 0;
    return open;
  }
  bool Flush() override { return open; }

private:
  CFakeSerialBus& m_bus;
};
