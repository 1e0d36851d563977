// Shared by the real-window tests of the controls and dialogs (run under
// xvfb-run): the SDL backend on the X server, the font renderer, the X
// client that moves, presses and takes screenshots, and pumping of both
// the backend and the core. Include it last: the X headers define macros.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"
#include "os/MessageTestSupport.h"
#include "ui/Input.h"
#include "ui/SdlBackend.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"

#include "support/WaitUntil.h"
#include "support/XClient.h"

namespace xvfbwnd {

// Where to keep the screen's picture, when asked.
inline const char* KeepPath() { return getenv("VEXO_KEEP_SCREENSHOT"); }

class SdlWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    InitUiThread();
    ResetInputStateForTests();
    testsupport::DrainQueue();
    m_previousRenderer = GetTextRenderer();
    SetTextRenderer(GetFontTextRenderer());
    ASSERT_TRUE(x.Ready()) << "no X connection";
    ASSERT_TRUE(x.HasTestExtension()) << "the X server has no test extension";
    std::string error;
    backend = CSdlBackend::Create(&error);
    ASSERT_NE(backend, nullptr) << error;
    backend->Install();
  }
  void TearDown() override {
    testsupport::DrainQueue();
    backend.reset();
    ResetInputStateForTests();
    if (m_previousRenderer != nullptr) SetTextRenderer(m_previousRenderer);
  }

  // Pumps the core and the backend until the condition holds (5 s at most).
  bool PumpUntil(const std::function<bool()>& condition) {
    return WaitUntil(
        [&] {
          backend->PumpNow();
          PumpMessages(1000);
          return condition();
        },
        5000);
  }
  void Pump(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }
  // A pixel of the screen; CLR_INVALID without a screenshot.
  COLORREF ScreenPixel(int sx, int sy) {
    return x.Screenshot(0, 0, x.Width(), x.Height(), &screen) ? screen.GetPixel(sx, sy) : CLR_INVALID;
  }

  XClient x;
  std::unique_ptr<CSdlBackend> backend;
  CSurface screen;

private:
  ITextRenderer* m_previousRenderer = nullptr;
};

}  // namespace xvfbwnd
