// A main window for the menu items: records what they post, send and run,
// and keeps data objects (integers, floats, or neither).
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "shell/CtrlDocMenu.h"

namespace menutest {

// Stands in for the main window in memory: a test fills the maps and flags, lets a menu item act,
// then compares the log. Posts, sends and script runs share one vector, so their relative order
// can be checked too. An id exists as an integer or float object only while the matching map has
// it.
struct Call {
  char how;  // 'P' posted, 'S' sent, 'R' a script run
  UINT message;
  WPARAM wParam;
  bool operator==(const Call& o) const { return how == o.how && message == o.message && wParam == o.wParam; }
};

// Message in hex, wParam in decimal: {'P', 0x111, 5} prints P111(5).
inline std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << c.how << std::hex << c.message << std::dec << "(" << c.wParam << ")";
}

class FakeMain final : public IMenuHost {
public:
  // One shared bit is enough: rights 6 against userRights 2 passes, against 1 fails.
  bool HoldsRight(std::uint32_t rights) override { return rights == 0 || (rights & userRights) != 0; }
  // The run is logged even when scriptSucceeds makes it fail.
  bool RunScript(const CByteArray&) override {
    calls.push_back({'R', 0, 0});
    return scriptSucceeds;
  }
  void PostToMain(UINT message, WPARAM wParam, LPARAM) override { calls.push_back({'P', message, wParam}); }
  void SendToMain(UINT message, WPARAM wParam, LPARAM) override { calls.push_back({'S', message, wParam}); }
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t v) override {
    // Checked first because ints[id] would insert a missing id.
    if (!ints.count(id)) return 1;
    ints[id] = v;
    return 0;
  }
  std::uint32_t SetFloatValue(std::int32_t id, float v) override {
    if (!floats.count(id)) return 1;
    floats[id] = v;
    return 0;
  }
  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& v) override {
    // On failure v keeps the caller's value.
    if (!ints.count(id)) return 1;
    v = ints[id];
    return 0;
  }
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override {
    if (!floats.count(id)) return 1;
    v = floats[id];
    return 0;
  }
  std::uint32_t userRights = 0;
  bool scriptSucceeds = true;
  std::vector<Call> calls;
  std::map<std::int32_t, std::int32_t> ints;
  std::map<std::int32_t, float> floats;
};

}  // namespace menutest
