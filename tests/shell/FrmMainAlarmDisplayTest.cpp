// The main window's alarm message reaches every alarm display of the shown
// window, those inside composite cells too, before the alarm strategies run.
#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "graphics/DrawContainers.h"
#include "shell/UserDoc.h"
#include "tables/AlarmTestSupport.h"
#include "tables/DrawAlm.h"

namespace frm_test {
namespace {

class FrmMainAlarmDisplayTest : public FrameFixture {
protected:
  CDrawAlm* Add(C0DocUser& doc, std::unique_ptr<CDrawAlm> display) {
    CDrawAlm* raw = display.get();
    raw->m_nIndex = doc.GetDrawObjectCount();
    raw->m_pDocument = &doc;
    doc.m_arrDraw.push_back(std::move(display));
    return raw;
  }
  std::unique_ptr<CDrawAlm> Display(std::int32_t id) {
    auto d = std::make_unique<CDrawAlm>();
    d->m_nDataId = id;
    d->SetData(&data);
    return d;
  }
  almtest::FakeAlarmData data;
};

TEST_F(FrmMainAlarmDisplayTest, TheAlarmMessageIsOfferedToEveryDisplayOfTheShownWindow) {
  CreateFrame();
  C0DocUser* doc = m_frame->GetCurrentDoc();
  ASSERT_NE(doc, nullptr);
  CDrawAlm* top = Add(*doc, Display(5));
  CDrawAlm* other = Add(*doc, Display(6));
  auto cell = std::make_unique<CDrawCell>();
  auto nested = Display(5);
  CDrawAlm* inner = nested.get();
  cell->m_arrChildren.push_back(std::move(nested));
  doc->m_arrDraw.push_back(std::move(cell));
  data.queue[3] = almtest::Event(3, "A", 4, 0, 5);
  ::SendMessage(m_frame->GetSafeHwnd(), WMU_ALARM_CHANGED, 3, 5);
  ASSERT_EQ(top->m_arrPending.size(), 1u);
  EXPECT_EQ(top->m_arrPending[0].serial, 3);
  EXPECT_EQ(inner->m_arrPending.size(), 1u);
  EXPECT_TRUE(other->m_arrPending.empty()) << "another object's display";
}

}  // namespace
}  // namespace frm_test
