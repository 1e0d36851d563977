// What the fake serial lines of the link tests share: opening by name (the
// names kept), the settings as set, time-outs taken, and an input queue that
// the line's far side fills.
#pragma once

#include <deque>
#include <vector>

#include "ports/LinkSerialLine.h"

class CFakeSerialLineBase : public ILinkSerialLine {
public:
  bool open = false;
  SerialLineSettings settings;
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
  int QueuedInput() override { return open ? static_cast<int>(m_input.size()) : -1; }
  int Read(BYTE* buffer, int count) override {
    int n = 0;
    while (n < count && !m_input.empty()) {
      buffer[n++] = m_input.front();
      m_input.pop_front();
    }
    return n;
  }
  bool Flush() override { return open; }

protected:
  std::deque<BYTE> m_input;
};
