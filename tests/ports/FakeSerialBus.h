// A multi-drop serial line for tests: what one station writes, every other
// station on the bus reads.
#pragma once

#include <string>
#include <vector>

#include "ports/FakeSerialLineBase.h"

// Models a shared line as a list of stations: building a line enters it on the bus, and a write
// copies the bytes straight into the input queue of every other open station, so a closed one
// misses them.
class CFakeBusLine;

struct CFakeSerialBus {
  std::vector<CFakeBusLine*> stations;
};

class CFakeBusLine : public CFakeSerialLineBase {
public:
  // The bus keeps a bare pointer, so a line must outlive later writes.
  explicit CFakeBusLine(CFakeSerialBus& bus) : m_bus(bus) { bus.stations.push_back(this); }
  bool lineError = false;

  void Receive(const std::string& bytes) { m_input.insert(m_input.end(), bytes.begin(), bytes.end()); }
  int Write(const BYTE* data, int count) override {
    if (!open) return -1;
    for (CFakeBusLine* other : m_bus.stations) {
      if (other != this && other->open) other->m_input.insert(other->m_input.end(), data, data + count);
    }
    return count;
  }
  int QueuedInput() override { return lineError ? -1 : CFakeSerialLineBase::QueuedInput(); }
  bool GetModemStatus(std::uint32_t& bits) override {
    bits = 0;
    return open;
  }

private:
  CFakeSerialBus& m_bus;
};
