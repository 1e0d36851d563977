// Helpers of the control and dialog tests: a fixture that sets the UI
// thread, the font renderer and a clean input and message-box state, a
// parent window that records WM_COMMAND, and pumping.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gdi/FontTextRenderer.h"
#include "ui/Input.h"
#include "os/MessageBox.h"
#include "os/MessageTestSupport.h"
#include "os/Messages.h"
#include "gdi/TextRenderer.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"

namespace dlgtest {

inline int PumpAll() {
  MSG msg;
  int n = 0;
  for (; n < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) DispatchMessage(&msg);
  return n;
}

class UiFixture : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    ResetInputStateForTests();
    testsupport::DrainQueue();
    m_previousRenderer = GetTextRenderer();
    SetTextRenderer(GetFontTextRenderer());
    GetHeadlessMessageBoxes().Reset();
  }
  void TearDown() override {
    testsupport::DrainQueue();
    SetFocus(nullptr);
    ReleaseCapture();
    GetHeadlessMessageBoxes().Reset();
    SetTextRenderer(m_previousRenderer);
  }

private:
  ITextRenderer* m_previousRenderer = nullptr;
};

// The WM_COMMAND notifications (id, code) a parent window received.
struct Command {
  int id;
  int code;
  bool operator==(const Command& o) const { return id == o.id && code == o.code; }
};

inline std::vector<Command> CommandsOf(const testsupport::TestWnd& wnd) {
  std::vector<Command> out;
  for (const testsupport::WindowMessage& m : wnd.Of(WM_COMMAND)) {
    out.push_back({LOWORD(m.wParam), HIWORD(m.wParam)});
  }
  return out;
}

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace dlgtest
