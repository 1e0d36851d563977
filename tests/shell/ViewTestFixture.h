// The view on a headless parent for the view tests, and an object that
// records what the view asks of it: the fake clock, the
// view rectangle at (10, 20) 200 x 150 inside a 300 x 300 parent, a
// picture cache and the document the view shows.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/DrawShapes.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "shell/FrmMainStartup.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "shell/WndDCCache.h"
#include "ui/Window.h"

namespace uw_test {

class PlainParent final : public CWnd {};

// An object that writes what the view asks of it into a shared log.
class RecordingObj final : public CDrawRect {
public:
  RecordingObj(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  std::int32_t Update(CDrawView*, std::int32_t reason) override {
    m_log->push_back(m_name + ":" + std::to_string(reason));
    auto it = answers.find(reason);
    return it != answers.end() ? it->second : 0;
  }
  void OnMouseMove(CDrawView*, UINT, std::int32_t x, std::int32_t y) override {
    moves.push_back(POINT{x, y});
    m_log->push_back(m_name + ":move");
  }
  void OnDblClick(CDrawView*, UINT, POINT* pt) override {
    dblClicks.push_back(*pt);
    m_log->push_back(m_name + ":dbl");
  }
  HCURSOR GetCursor(std::int32_t, std::int32_t) override { return ::LoadCursor(IDC_WAIT); }
  std::map<std::int32_t, std::int32_t> answers;
  std::vector<POINT> moves;
  std::vector<POINT> dblClicks;

private:
  std::string m_name;
  std::vector<std::string>* m_log;
};


class ViewFixture : public ::testing::Test {
protected:
  // A recording object with the mouse flag, filed into the document as the
  // loader would file it.
  RecordingObj* AddRecording(const char* name, const CRect& rc, std::vector<std::string>* log) {
    auto obj = std::make_unique<RecordingObj>(name, log);
    obj->m_rcPos = rc;
    obj->m_nListFlags = LIST_MOUSE;
    RecordingObj* raw = obj.get();
    raw->m_nIndex = m_doc.GetDrawObjectCount();
    raw->m_pDocument = &m_doc;
    m_doc.m_arrDraw.push_back(std::move(obj));
    m_doc.FileObject(raw);
    return raw;
  }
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
