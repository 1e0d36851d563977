// A stored-data browser in a user window printed by the view's print
// command: one picture a page while the browser asks for more, the record
// rows of each page, and the page number back at 0 afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "UserWindowTestSupport.h"
#include "ViewTestFixture.h"
#include "controls/ControlHarness.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "shell/UserView.h"
#include "storage/HisQueryFakes.h"
#include "tables/SaveDataSupport.h"
#include "support/ScopedTempDir.h"

namespace {

using namespace uw_test;
namespace fs = std::filesystem;

constexpr COLORREF kBodyText = RGB(0, 0, 200);

// Notes what each printed page shows: the sequence texts of its record
// rows, the page number and whether the row's value cell (a body cell away
// from the selection) has text pixels.
class WatchedBrowser : public CDrawSaveData {
public:
  struct Page {
    std::int32_t number;
    std::vector<std::string> sequence;
    std::vector<bool> inked;
  };
  void Draw(CDC* pDC, CDC* pClipDC) override {
    CDrawSaveData::Draw(pDC, pClipDC);
    if (!pDC->IsPrinting()) return;
    Page page{centre ? centre->GetPageNumber() : -1, {}, {}};
    for (std::int32_t row = 1; row < RowCount(); ++row) {
      page.sequence.push_back(m_pageTexts[row * ColumnCount()].str());
      const CRect cell = GetCellRect(row, 2);
      bool inked = false;
      for (int y = cell.top; y < cell.bottom && !inked; ++y)
        for (int x = cell.left; x < cell.right && !inked; ++x) inked = pDC->GetPixel(x, y) == kBodyText;
      page.inked.push_back(inked);
    }
    pages.push_back(page);
  }
  CCenterData* centre = nullptr;
  std::vector<Page> pages;
};

class SaveDataPrintTest : public ViewFixture {
protected:
  void SetUp() override {
    ViewFixture::SetUp();
    SetCenterData(&m_env.centre);
    m_doc.m_settings.nWindowId = 3;
    m_doc.m_settings.strName = CString("Records");
    m_doc.m_settings.crBackground = RGB(255, 255, 255);
    m_doc.SetRunContext(&m_run);
  }
  void TearDown() override {
    m_doc.SetRunContext(nullptr);
    SetCenterData(nullptr);
    ViewFixture::TearDown();
  }

  // The window's run context: the test's shell host goes into it.
  CRunContext m_run;
  RunEnvironment m_env;
  ctltest::FixedTestFont m_font;
};

TEST_F(SaveDataPrintTest, TwentyFiveRecordsAtTenRowsAPagePrintThreePages) {
  const ScopedTempDir spool("sdprint");
  const std::string folder = spool.String();
  CPrintSettings settings;
  settings.spoolFolder = folder;
  settings.dpi = 100;
  m_view.SetPrintSettings(settings);

  hisq::FakeTableSource tables;
  hisq::FakeDataSource source;
  auto& records = tables.AddTable("Group1", {"Value"}).records;
  for (int i = 0; i < 25; ++i) {
    hisq::FakeRecord r;
    r.time = hisq::Dt(2021, 1, 1) + COleDateTimeSpan(0, 0, i, 0);
    r.values["Value"] = COleVariant(static_cast<double>(i));
    records.push_back(r);
  }
  saverec::Browser spec = savetest::SequenceTimeValue("VEXO_Time", "0|0", "", "2|0");
  spec.rowCount = 11;
  spec.bodyColours[1] = kBodyText;
  auto owned = std::make_unique<WatchedBrowser>();
  WatchedBrowser* browser = owned.get();
  ASSERT_TRUE(savetest::LoadBrowser(*browser, spec));
  browser->centre = &m_env.centre;
  browser->SetHistoryServices(HisQueryServices{&tables, &source});
  browser->m_nIndex = m_doc.GetDrawObjectCount();
  browser->m_pDocument = &m_doc;
  m_doc.m_arrDraw.push_back(std::move(owned));
  m_doc.FileObject(browser);
  browser->Update(nullptr, 0);

  savetest::FakeHost shell{m_run};
  savetest::MethodCaller caller(*browser);
  caller.Call(26, {1, 25});
  EXPECT_EQ(shell.printed.size(), 1u);
  EXPECT_EQ(m_view.OnFilePrint(), 3);

  ASSERT_EQ(m_view.GetPrintedFiles().size(), 3u);
  for (const std::string& file : m_view.GetPrintedFiles()) EXPECT_TRUE(fs::exists(file)) << file;
  ASSERT_EQ(browser->pages.size(), 3u);
  EXPECT_EQ(browser->pages[0].number, 1);
  EXPECT_EQ(browser->pages[0].sequence.front(), "1 ");
  EXPECT_EQ(browser->pages[1].sequence.front(), "11 ");
  EXPECT_EQ(browser->pages[1].sequence.back(), "20 ");
  const WatchedBrowser::Page& third = browser->pages[2];
  EXPECT_EQ(third.number, 3);
  EXPECT_EQ(third.sequence, (std::vector<std::string>{"21 ", "22 ", "23 ", "24 ", "25 ", "", "", "", "", ""}));
  EXPECT_EQ(third.inked, (std::vector<bool>{true, true, true, true, true, false, false, false, false, false}));
  EXPECT_EQ(browser->m_bPrinting, 0);
  EXPECT_EQ(m_env.centre.GetPageNumber(), 0);
  EXPECT_EQ(m_doc.GetPrintMode(), 0);
}

}  // namespace
