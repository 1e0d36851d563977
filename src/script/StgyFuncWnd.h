// CStgyFuncWnd (code 0x1000C): opens, prints and closes user windows or
// leaves the runtime, by requests to the main window. Its actions 0 to 5 use
// the window number, the action flag and the text with their index (a
// missing entry counts as 0 or empty).
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "script/StrategyFunc.h"

class CStgyFuncWnd final : public CStrategyFunc {
public:
  static constexpr int kActionOpen = 0;
  static constexpr int kActionClose = 1;
  static constexpr int kActionRequest = 2;
  static constexpr int kActionPrint = 3;
  static constexpr int kActionNone = 4;
  static constexpr int kActionLeave = 5;

  void LoadFromStream(CByteStream& stream) override;
  // In this order: open (sent), the window request (sent), print (sent),
  // leave (posted), close (sent last). The strategy thread waits for each
  // sent request until the user-interface thread has handled it.
  ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag) override;

  std::vector<std::int32_t> m_windows;
  std::vector<std::int32_t> m_flags;
  std::vector<CString> m_texts;

private:
  std::int32_t WindowOf(int action) const;
  bool FlagOf(int action) const;
  // Sends the request for the action's window when its flag is set and its
  // window number is 0 or more.
  void SendWindowRequest(int action, unsigned int message) const;
  void Leave() const;
};
