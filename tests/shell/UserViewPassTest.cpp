// The update pass's reused buffers: a pass where nothing changed leaves
// nothing to paint, the blink and refresh changes of one pass are repainted
// together, and an update that starts another walk keeps the outer walk's
// regions.
#include <gtest/gtest.h>

#include "UserWindowTestSupport.h"
#include "ViewTestFixture.h"
#include "gdi/Region.h"
#include "shell/PendingRegions.h"
#include "shell/UserView.h"
#include "ui/Window.h"

namespace {

using namespace uw_test;

class UserViewPassTest : public ViewFixture {
protected:
  bool HasUpdate() {
    RECT rc;
    return ::GetUpdateRect(m_view.GetSafeHwnd(), &rc, FALSE) != FALSE;
  }
};

TEST_F(UserViewPassTest, APassWhereNothingChangedLeavesNothingToPaint) {
  ScriptedRect* lamp = Place(m_doc, MakeRect(0, 0, 10, 10, 0, LIST_REFRESH));
  m_view.OnInitialUpdate();
  ::UpdateWindow(m_view.GetSafeHwnd());
  ASSERT_FALSE(HasUpdate());
  EXPECT_FALSE(m_view.UpdatePass(0, 0));
  EXPECT_FALSE(HasUpdate());
  lamp->onUpdate = [](ScriptedRect& r, std::int32_t) {
    r.m_rcPos.OffsetRect(5, 0);
    return 1;
  };
  EXPECT_TRUE(m_view.UpdatePass(0, 0));
  RECT rc;
  ASSERT_TRUE(::GetUpdateRect(m_view.GetSafeHwnd(), &rc, FALSE));
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.right, 15);
  EXPECT_EQ(rc.bottom, 10);
}

TEST_F(UserViewPassTest, AnUpdateThatStartsAnotherWalkKeepsTheOuterObjectsOldRegion) {
  ScriptedRect* inner = Place(m_doc, MakeRect(100, 100, 110, 110, 0));
  inner->onUpdate = [](ScriptedRect& r, std::int32_t) {
    r.m_rcPos.OffsetRect(0, 20);
    return 1;
  };
  ScriptedRect* outer = Place(m_doc, MakeRect(0, 0, 10, 10, 0));
  CPendingRegions nested;
  outer->onUpdate = [this, inner, &nested](ScriptedRect& r, std::int32_t) {
    EXPECT_TRUE(m_view.UpdateList(nested, {inner}, 0));
    r.m_rcPos.OffsetRect(20, 0);
    return 1;
  };
  std::deque<std::unique_ptr<CRgn>> pending;
  EXPECT_TRUE(m_view.UpdateList(pending, {outer, inner}, 0));
  ASSERT_EQ(pending.size(), 2u);
  // The outer object's region is the back one: it was queued first.
  RECT box;
  pending.back()->GetRgnBox(&box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 10);
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested.Rects().size(), 2u);
}

}  // namespace
