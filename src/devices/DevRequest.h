// A request record that a device runs on its collection thread: the
// script device's queued method calls. It belongs to the caller, who fills
// the method index, its operand stack (arguments on top, the last one
// topmost) and its list of temporary texts; the device sets the done flag
// when it has queued the call and pushed the placeholder result.
#pragma once

#include <cstdint>

class CScriptStack;
class CScriptTemps;

class CDevRequest {
public:
  virtual ~CDevRequest() = default;

  std::int32_t m_nMethod = 0;
  CScriptStack* m_pStack = nullptr;
  CScriptTemps* m_pTemps = nullptr;
  std::uint8_t m_bDone = 0;
};
