// Fixture of the stored-data browser's drawing and input tests: a browser
// loaded from hand-written bytes over a fake stored table, the fixed test
// font (a byte is |height| / 2 x |height| pixels), a fake view host with the
// mouse point in the run context of the browser's document, fake ticks, and
// a memory canvas.
//
// The layout of the default browser (object 0,0 - 400,300, title font 16
// high, body font 12, one bar flag set): the bar sample is 16 high, so the
// buttons are 40 x 34 at x 274, 316 and 358, y 264; the scroll bars are 8
// thick (vertical strip x 392..400, y 0..254; horizontal strip x 0..392,
// y 254..262); the table is 0,0 - 392,254 with a title row of 26 and ten
// record rows of 22; the three columns are 80 wide.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/ControlHarness.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "storage/HisQueryFakes.h"
#include "tables/SaveDataSupport.h"
#include "tables/TableDrawSupport.h"
#include "tables/TableTestSupport.h"

namespace savedraw {

constexpr COLORREF kTitleBack = 0xC0C0C0, kBodyBack = 0x00AABBCC, kBodyText = 0x00102030;
constexpr COLORREF kLight = 0xFFFFFF, kDark = 0x808080, kFill = 0x00112233, kStrip = RGB(221, 221, 221);

inline saverec::Browser DrawBrowser() {
  saverec::Browser b = savetest::SequenceTimeValue("VEXO_Time", "0|0", "", "2|0");
  b.rowCount = 11;
  b.bodyColours[0] = kBodyBack;
  b.bodyColours[1] = kBodyText;
  return b;
}

inline COleDateTime RecordTime(int i) { return hisq::Dt(2021, 1, 1) + COleDateTimeSpan(0, 0, i, 0); }

class BrowserFixture : public hisq::HisQueryClockTest {
protected:
  void SetUp() override {
    HisQueryClockTest::SetUp();
    Load(DrawBrowser());
  }
  void Load(const saverec::Browser& spec) {
    browser = std::make_unique<CDrawSaveData>();
    browser->m_pDocument = &hostDocument;
    ASSERT_TRUE(savetest::LoadBrowser(*browser, spec));
    browser->SetData(&data);
    browser->SetHistoryServices(HisQueryServices{&tables, &source});
    browser->SetTickSource([this] { return tick; });
    caller = std::make_unique<savetest::MethodCaller>(*browser);
  }
  void AddRecords(int count) {
    auto& records = tables.AddTable("Group1", {"Value"}).records;
    for (int i = 0; i < count; ++i) {
      hisq::FakeRecord r;
      r.time = RecordTime(i);
      r.values["Value"] = COleVariant(static_cast<double>(i));
      records.push_back(r);
    }
  }
  // Draws the browser on a fresh canvas.
  std::unique_ptr<MemoryCanvas> Drawn(int w = 420, int h = 320) {
    auto canvas = std::make_unique<MemoryCanvas>(w, h);
    browser->Draw(&canvas->dc, &canvas->dc);
    return canvas;
  }
  // Runs an update reason with the mouse at (x, y).
  std::int32_t At(std::int32_t reason, std::int32_t x, std::int32_t y) {
    host.mouse = POINT{x, y};
    return browser->Update(ctltest::FakeView(), reason);
  }
  std::string Cell(int row, int column) const {
    return browser->m_pageTexts[row * browser->ColumnCount() + column].str();
  }

  ctltest::FixedTestFont font;
  // The browser's document: its run context carries the view host.
  ListDocument hostDocument;
  ctltest::FakeHost host{&hostDocument.run};
  hisq::FakeTableSource tables;
  hisq::FakeDataSource source;
  FakeTableData data;
  std::uint32_t tick = 1000;
  std::unique_ptr<CDrawSaveData> browser;
  std::unique_ptr<savetest::MethodCaller> caller;
};

}  // namespace savedraw
