// The view on a headless parent for the view tests: the fake clock, the
// view rectangle at (10, 20) 200 x 150 inside a 300 x 300 parent, a
// picture cache and the document the view shows.
#pragma once

#include <gtest/gtest.h>

#include "os/Clock.h"
#include "os/Messages.h"
#include "shell/FrmMainStartup.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "shell/WndDCCache.h"
#include "ui/Window.h"

namespace uw_test {

class PlainParent final : public CWnd {};

class ViewFixture : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    m_clock.SetTick(5000);
    SetClockForTests(&m_clock);
    m_savedArea = g_rcViewArea;
    g_rcViewArea = RECT{10, 20, 210, 170};
    ASSERT_TRUE(m_parent.CreateEx(0, nullptr, CString(), WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0));
    m_view.SetPictureCache(&m_cache);
    ASSERT_TRUE(m_view.CreateView(m_parent.GetSafeHwnd()));
    m_view.SetDocument(&m_doc);
  }
  void TearDown() override {
    m_view.DestroyWindow();
    m_parent.DestroyWindow();
    g_rcViewArea = m_savedArea;
    ResetClockForTests();
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  FakeClock m_clock;
  RECT m_savedArea{};
  PlainParent m_parent;
  WndDCCache m_cache;
  C0DocUser m_doc;
  C0VwDraw m_view;
};

}  // namespace uw_test
