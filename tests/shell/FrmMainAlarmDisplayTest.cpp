// The main window's alarm message reaches the alarm displays filed with the
// shown window, those inside composite cells too, before the alarm
// strategies run; a display taken out of the window gets no more offers.
#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawShapes.h"
#include "shell/UserDoc.h"
#include "tables/AlarmTestSupport.h"
#include "tables/DrawAlm.h"

namespace frm_test {
namespace {

class FrmMainAlarmDisplayTest : public FrameFixture {
protected:
  std::unique_ptr<CDrawAlm> Display(std::int32_t id) {
    auto d = std::make_unique<CDrawAlm>();
    d->m_nDataId = id;
    d->SetData(&data);
    return d;
  }
  // Added as the run adds objects: filed into the window's lists.
  CDrawAlm* Add(C0DocUser& doc, std::unique_ptr<CDrawAlm> display) {
    CDrawAlm* raw = display.get();
    doc.AddObject(std::move(display));
    return raw;
  }
  almtest::FakeAlarmData data;
};

TEST_F(FrmMainAlarmDisplayTest, TheAlarmMessageIsOfferedToEveryDisplayOfTheShownWindow) {
  CreateFrame();
  C0DocUser* doc = m_frame->GetCurrentDoc();
  ASSERT_NE(doc, nullptr);
  for (int i = 0; i < 50; ++i) doc->AddObject(std::make_unique<CDrawRect>());
  CDrawAlm* top = Add(*doc, Display(5));
  CDrawAlm* other = Add(*doc, Display(6));
  auto cell = std::make_unique<CDrawCell>();
  auto nested = Display(5);
  CDrawAlm* inner = nested.get();
  cell->m_arrChildren.push_back(std::move(nested));
  doc->AddObject(std::move(cell));
  ASSERT_EQ(doc->GetAlarmDisplays().GetDisplays(), (std::vector<CDrawAlm*>{top, other, inner}));
  data.queue[3] = almtest::Event(3, "A", 4, 0, 5);
  ::SendMessage(m_frame->GetSafeHwnd(), WMU_ALARM_CHANGED, 3, 5);
  ASSERT_EQ(top->m_arrPending.size(), 1u);
  EXPECT_EQ(top->m_arrPending[0].serial, 3);
  EXPECT_EQ(inner->m_arrPending.size(), 1u);
  EXPECT_TRUE(other->m_arrPending.empty()) << "another object's display";
}

TEST_F(FrmMainAlarmDisplayTest, ADisplayDeletedFromTheWindowGetsNoMoreOffers) {
  CreateFrame();
  C0DocUser* doc = m_frame->GetCurrentDoc();
  ASSERT_NE(doc, nullptr);
  CDrawAlm* kept = Add(*doc, Display(5));
  CDrawAlm* deleted = Add(*doc, Display(5));
  doc->DeleteObject(deleted);
  ASSERT_EQ(doc->GetAlarmDisplays().GetDisplays(), (std::vector<CDrawAlm*>{kept}));
  data.queue[4] = almtest::Event(4, "A", 4, 0, 5);
  // Under the sanitizer an offer to the deleted display would be caught.
  ::SendMessage(m_frame->GetSafeHwnd(), WMU_ALARM_CHANGED, 4, 5);
  EXPECT_EQ(kept->m_arrPending.size(), 1u);
}

}  // namespace
}  // namespace frm_test
