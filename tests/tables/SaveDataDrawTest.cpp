// The stored-data browser's drawing on a memory DC: the button bar and its
// captions, the scroll bars, the grid's row count from the fonts, the four
// cell areas with the fill-rest strips, clipping under a moved origin, the
// selected cell, and the pages of a print job.
#include <functional>

#include "tables/SaveDataDrawSupport.h"

namespace {

using namespace savedraw;

class SaveDataDrawTest : public BrowserFixture {
protected:
  std::vector<std::string> DrawnTexts() const {
    std::vector<std::string> texts;
    for (const auto& call : font.calls) texts.push_back(call.text);
    return texts;
  }
  const ctltest::FixedTestFont::Call* CallFor(const std::string& text) const {
    for (const auto& call : font.calls)
      if (call.text == text) return &call;
    return nullptr;
  }
};

TEST_F(SaveDataDrawTest, TheBarEndsTwoPixelsInsideTheRightEdgeWithTheEnabledButtons) {
  browser->m_bPrintButton = 0;
  auto canvas = Drawn();
  EXPECT_EQ(browser->m_rcButton, CRect(274, 264, 314, 298));
  EXPECT_EQ(browser->m_rcTable, CRect(0, 0, 392, 254));
  // Black frames of buttons 0 and 2; the print position stays empty.
  EXPECT_EQ(canvas->At(274, 270), RGB(0, 0, 0));
  EXPECT_EQ(canvas->At(397, 297), RGB(0, 0, 0));
  EXPECT_EQ(canvas->At(398, 280), dctest::kWhite);
  EXPECT_EQ(canvas->At(330, 280), dctest::kWhite);
  // Inside the edges the face is grey, the caption centred on one line.
  EXPECT_EQ(canvas->At(279, 268), RGB(192, 192, 192));
  const auto* modify = CallFor(browser->m_captions[0].str());
  ASSERT_NE(modify, nullptr);
  EXPECT_EQ(modify->rect, CRect(277, 267, 311, 295));
  EXPECT_EQ(modify->format, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(CallFor(browser->m_captions[1].str()), nullptr);
  EXPECT_NE(CallFor(browser->m_captions[2].str()), nullptr);
}

TEST_F(SaveDataDrawTest, TheFrameTakesThePenAndBrushAndTheTableLiesInsideThePen) {
  browser->m_bUsePen = 1;
  browser->m_logPen.lopnStyle = PS_SOLID;
  browser->m_logPen.lopnWidth = POINT{3, 3};
  browser->m_logPen.lopnColor = RGB(255, 0, 0);
  browser->m_bUseBrush = 1;
  browser->m_logBrush.lbStyle = BS_SOLID;
  browser->m_logBrush.lbColor = RGB(0, 255, 0);
  browser->m_bFillRest = 0;
  auto canvas = Drawn();
  EXPECT_EQ(browser->m_rcTable.left, 3);
  EXPECT_EQ(browser->m_rcTable.top, 3);
  EXPECT_EQ(canvas->At(1, 100), RGB(255, 0, 0));
  EXPECT_EQ(canvas->At(300, 100), RGB(0, 255, 0));
  EXPECT_EQ(canvas->At(8, 8), kTitleBack);
}

TEST_F(SaveDataDrawTest, ABrushThatCannotBeMadeDrawsNothing) {
  browser->m_logBrush.lbStyle = 99;
  auto canvas = Drawn();
  EXPECT_TRUE(font.calls.empty());
  for (POINT p : {POINT{5, 5}, POINT{395, 60}, POINT{280, 270}, POINT{300, 100}})
    EXPECT_EQ(canvas->At(p.x, p.y), dctest::kWhite) << p.x << "," << p.y;
}

TEST_F(SaveDataDrawTest, ANarrowObjectKeepsItsButtonsAtTheLeft) {
  browser->m_rcPos = CRect(0, 0, 120, 300);
  Drawn();
  EXPECT_EQ(browser->m_rcButton, CRect(2, 264, 42, 298));
}

TEST_F(SaveDataDrawTest, EditModeShowsItsThreeCaptionsWhateverTheEnables) {
  browser->m_bModifyButton = browser->m_bPrintButton = browser->m_bSettingsButton = 0;
  browser->m_nEditMode = 1;
  Drawn();
  const char* const captions[3] = {"完成", "增加", "删除"};
  for (int p = 0; p < 3; ++p) {
    const auto* call = CallFor(savetest::Gbk(captions[p]));
    ASSERT_NE(call, nullptr) << p;
    EXPECT_EQ(call->rect.left, 277 + p * 42);
  }
}

TEST_F(SaveDataDrawTest, APressedButtonIsSunken) {
  browser->m_nPressedButton = 2;
  auto canvas = Drawn();
  // The outer top-left ring just inside the black frame.
  EXPECT_EQ(canvas->At(317, 270), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(canvas->At(275, 270), GetSysColor(COLOR_3DLIGHT));
}

TEST_F(SaveDataDrawTest, WithoutBarFlagsThereIsNoBarAndNoScrollBar) {
  browser->m_barFlags = {0, 0};
  auto canvas = Drawn();
  EXPECT_TRUE(browser->m_rcButton.IsRectEmpty());
  EXPECT_EQ(browser->m_nScrollThickness, 0);
  EXPECT_EQ(browser->m_rcTable, CRect(0, 0, 400, 300));
  // The page keeps its eleven rows, which share the full height.
  EXPECT_EQ(browser->RowCount(), 11);
  EXPECT_EQ(browser->m_rowHeights[0], 300 / 11);
  for (int y = 0; y < 300; y += 7) EXPECT_NE(canvas->At(396, y), kStrip) << y;
  EXPECT_EQ(canvas->At(296, 5), kFill);
  EXPECT_EQ(canvas->At(100, 299), kFill);
}

TEST_F(SaveDataDrawTest, ScrollBarsShowStripsArrowsAndThumbs) {
  browser->m_query.rowTotal = 50;
  browser->m_nFirstShown = 25;
  browser->m_nFirstScrollColumn = 2;
  browser->UpdateThumbs();  // tracks of the last draw are 0 still
  EXPECT_EQ(browser->m_nVThumb, 0);
  Drawn();
  browser->UpdateThumbs();
  auto canvas = Drawn();
  EXPECT_EQ(browser->m_nScrollThickness, 8);
  EXPECT_EQ(browser->m_nVTrack, 254 - 24);
  EXPECT_EQ(browser->m_nHTrack, 392 - 24);
  EXPECT_EQ(browser->m_nVThumb, 115);
  EXPECT_EQ(browser->m_nHThumb, 184);
  EXPECT_EQ(browser->GetVThumbRect(), CRect(392, 123, 400, 131));
  EXPECT_EQ(browser->GetHThumbRect(), CRect(192, 254, 200, 262));
  EXPECT_EQ(canvas->At(395, 60), kStrip);
  EXPECT_EQ(canvas->At(100, 258), kStrip);
  // The triangles at the arrow centres, black; the corners of the arrow
  // boxes raised.
  for (POINT p : {POINT{396, 4}, POINT{396, 250}, POINT{4, 258}, POINT{388, 258}})
    EXPECT_EQ(canvas->At(p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
  EXPECT_EQ(canvas->At(392, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(canvas->At(399, 7), GetSysColor(COLOR_3DDKSHADOW));
  // The thumbs' raised edges.
  EXPECT_EQ(canvas->At(392, 123), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(canvas->At(399, 130), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(canvas->At(199, 261), GetSysColor(COLOR_3DDKSHADOW));
  // The square between the two bars is not painted.
  EXPECT_EQ(canvas->At(396, 258), dctest::kWhite);
}

TEST_F(SaveDataDrawTest, FourAreasInTheirColoursAndTheRestFilled) {
  auto canvas = Drawn();
  struct Case {
    int x, y;
    COLORREF colour;
    const char* where;
  };
  const Case cases[] = {
      {5, 5, kTitleBack, "corner"},          {0, 10, kLight, "corner left edge"},
      {79, 10, kDark, "corner right edge"},  {10, 25, kDark, "corner bottom edge"},
      {165, 5, kTitleBack, "title row"},     {5, 30, kTitleBack, "fixed column"},
      {5, 245, kDark, "last fixed cell"},    {165, 30, kBodyBack, "body"},
      {160, 30, kLight, "body left edge"},   {239, 60, kDark, "body right edge"},
      {300, 100, kFill, "right of the grid"}, {100, 250, kFill, "below the grid"},
  };
  for (const Case& c : cases) EXPECT_EQ(canvas->At(c.x, c.y), c.colour) << c.where;
  // Row 0 centred, the other rows by the column's alignment, never with
  // prefix processing; the title texts in the title font, 16 high.
  const auto* caption = CallFor("Level");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->rect, CRect(162, 2, 238, 24));
  EXPECT_EQ(caption->format, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CENTER);
  EXPECT_EQ(canvas->At(200, 6), RGB(0, 0, 0));
  EXPECT_EQ(canvas->At(200, 21), kTitleBack) << "16 high from y 5";
}

TEST_F(SaveDataDrawTest, RecordRowsAreAlignedByTheirColumn) {
  AddRecords(3);
  browser->Columns()[2].alignment = 2;
  browser->Update(nullptr, 0);
  Drawn();
  const auto* value = CallFor(Cell(1, 2));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->format, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_RIGHT);
  EXPECT_EQ(value->rect, CRect(162, 28, 238, 46));
  EXPECT_EQ(value->color, kBodyText);
}

TEST_F(SaveDataDrawTest, TheRowCountFollowsTheFonts) {
  struct Case {
    std::int32_t title, body, rows, titleHeight, bodyHeight;
  };
  // Without a bar the table is the object's 300 pixels.
  const Case cases[] = {{-16, -12, 13, 26, 22}, {-16, -20, 10, 26, 30}, {-40, -12, 12, 50, 22},
                        {-140, -12, 7, 150, 22}, {-300, -12, 0, 310, 22}};
  for (const Case& c : cases) {
    saverec::Browser spec = DrawBrowser();
    spec.rowCount = 0;  // an empty page takes the rows the fonts give
    spec.barFlags[0] = 0;
    spec.titleHeight = c.title;
    spec.bodyHeight = c.body;
    Load(spec);
    Drawn();
    EXPECT_EQ(browser->RowCount(), c.rows) << c.title << " " << c.body;
    if (c.rows < 2) {
      EXPECT_EQ(browser->m_pageTexts.GetSize(), 0);
      continue;
    }
    ASSERT_EQ(browser->m_rowHeights.size(), static_cast<size_t>(c.rows));
    EXPECT_EQ(browser->m_rowHeights[0], c.titleHeight);
    EXPECT_EQ(browser->m_rowHeights[1], c.bodyHeight);
    EXPECT_EQ(browser->m_pageTexts.GetSize(), c.rows * 3);
    EXPECT_EQ(Cell(0, 1), "Time");
    EXPECT_EQ(browser->m_rowRecords[1], -1);
  }
}

TEST_F(SaveDataDrawTest, APageOfFewerTextsThanColumnsDrawsNoGrid) {
  browser->m_pageTexts.SetSize(2);
  auto canvas = Drawn();
  EXPECT_EQ(browser->RowCount(), 0);
  EXPECT_EQ(canvas->At(5, 5), dctest::kWhite);
  EXPECT_EQ(CallFor("No"), nullptr);
  // The bar is drawn all the same.
  EXPECT_EQ(canvas->At(395, 60), kStrip);
}

TEST_F(SaveDataDrawTest, DamagedSizesDrawOnlyWhatFitsTheTable) {
  constexpr std::int32_t kHuge = 0x7FFFFFFF;
  const struct {
    const char* what;
    std::function<void(CDrawSaveData&)> damage;
    bool firstCaption, lastCaption;
  } cases[] = {
      // More fixed rows than a page holds: no grid, and no heights for them.
      {"fixed rows", [](CDrawSaveData& b) { b.m_nFixedRows = kHuge; }, false, false},
      // A column wider than any screen: what follows it lies beyond.
      {"column width", [](CDrawSaveData& b) { b.m_query.columns[1].width = kHuge; }, true, false},
      {"negative column width", [](CDrawSaveData& b) { b.m_query.columns[0].width = -kHuge; }, false, false},
      // A frame pen wider than the object leaves no table.
      {"pen width",
       [](CDrawSaveData& b) {
         b.m_bUsePen = 1;
         b.m_logPen.lopnWidth = POINT{kHuge, kHuge};
       },
       false, false},
  };
  for (const auto& c : cases) {
    Load(DrawBrowser());
    font.calls.clear();
    c.damage(*browser);
    Drawn();
    EXPECT_LE(browser->m_rowHeights.size(), 13u) << c.what;
    EXPECT_EQ(CallFor("No") != nullptr, c.firstCaption) << c.what;
    EXPECT_EQ(CallFor("Level") != nullptr, c.lastCaption) << c.what;
  }
}

TEST_F(SaveDataDrawTest, ABodyFontTallerThanTheTitleFontSharesTheHeightInProportion) {
  saverec::Browser spec = DrawBrowser();
  spec.barFlags[0] = 0;
  spec.titleHeight = -12;  // title rows 22
  spec.bodyHeight = -20;   // body rows 30: the fonts give 10 rows, the page holds 11
  Load(spec);
  Drawn();
  EXPECT_EQ(browser->RowCount(), 11);
  ASSERT_EQ(browser->m_rowHeights.size(), 11u);
  EXPECT_EQ(browser->m_rowHeights[0], 300 / 11);
  EXPECT_EQ(browser->m_rowHeights[1], 36);  // 27 / (22 / 30)
}

TEST_F(SaveDataDrawTest, TheGridIsClippedToTheTableUnderAMovedOrigin) {
  for (SaveDataColumn& c : browser->Columns()) c.width = 200;
  MemoryCanvas canvas(460, 360);
  canvas.dc.SetViewportOrg(30, 20);
  browser->Draw(&canvas.dc, &canvas.dc);
  // Logical 370, 80 lies inside the table, in the second body column.
  EXPECT_EQ(canvas.At(400, 100), kBodyBack);
  // The vertical bar beside the table keeps its strip.
  EXPECT_EQ(canvas.At(426, 100), kStrip);
  // Nothing of the grid below the table: the horizontal bar.
  EXPECT_EQ(canvas.At(130, 278), kStrip);
}

TEST_F(SaveDataDrawTest, TheSelectedCellIsInvertedAndComesBackWhenErased) {
  auto selected = Drawn();
  EXPECT_EQ(browser->GetCellRect(1, 1), CRect(80, 26, 160, 48));
  EXPECT_EQ(selected->At(85, 30), ~kBodyBack & 0xFFFFFF);
  // The focus rectangle inverts the cell's frame, dot by dot.
  EXPECT_EQ(selected->At(80, 26), ~kLight & 0xFFFFFF);
  EXPECT_EQ(selected->At(81, 26), kLight);
  browser->DrawSelection(&selected->dc, 1, 1, true);
  // Drawn without a shown selection (it lies in the fixed column).
  browser->m_nSelColumn = 0;
  auto plain = Drawn();
  EXPECT_EQ(plain->At(85, 30), kBodyBack);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 420; ++x) ASSERT_EQ(selected->At(x, y), plain->At(x, y)) << x << "," << y;
}

TEST_F(SaveDataDrawTest, ASelectionInAFixedColumnIsNotInverted) {
  browser->m_nFixedColumns = 2;
  browser->m_nFirstScrollColumn = 2;
  browser->m_nSelColumn = 1;
  auto canvas = Drawn();
  EXPECT_EQ(canvas->At(85, 30), kTitleBack);
  EXPECT_EQ(canvas->At(81, 26), kLight);
}

// A document that records the more-pages requests.
class PrintingDocument : public IDrawDocument {
public:
  std::int32_t GetDrawObjectCount() const override { return 0; }
  CDrawObj* GetDrawObjectAt(std::int32_t) const override { return nullptr; }
  CDrawView* GetDrawView() const override { return nullptr; }
  const CRunContext* GetRunContext() const override { return &run; }
  void SetPrintMode(std::int32_t mode) override { this->mode = mode; }
  std::int32_t mode = 0;
  CRunContext run;
};

TEST_F(SaveDataDrawTest, PrintingPagesThroughTheRangeAndEnds) {
  PrintingDocument document;
  savetest::FakeHost shell{document.run};
  browser->m_pDocument = &document;
  AddRecords(25);
  browser->Update(nullptr, 0);
  caller->Call(26, {1, 25});
  EXPECT_EQ(shell.printed, (std::vector<std::int32_t>{7}));
  std::vector<std::vector<std::string>> pages;
  document.mode = 1;
  while (document.mode == 1 && pages.size() < 5) {
    document.mode = 0;
    CSurface page(420, 320, 0x00FFFFFF);
    CDC dc(&page);
    dc.SetPrinting(true);
    browser->Draw(&dc, &dc);
    std::vector<std::string> numbers;
    for (int row = 1; row < browser->RowCount(); ++row) numbers.push_back(Cell(row, 0));
    pages.push_back(numbers);
  }
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].front(), "1 ");
  EXPECT_EQ(pages[1].front(), "11 ");
  EXPECT_EQ(pages[2], (std::vector<std::string>{"21 ", "22 ", "23 ", "24 ", "25 ", "", "", "", "", ""}));
  EXPECT_EQ(browser->m_rowStates[6], 4);
  EXPECT_EQ(browser->m_rowRecords[10], -1);
  EXPECT_EQ(browser->m_bPrinting, 0);
  EXPECT_EQ(browser->m_nPrintNext, -1);
  EXPECT_EQ(browser->m_nPrintRowsLeft, -1);
  // A screen draw after the job does not page.
  Drawn();
  EXPECT_EQ(Cell(1, 0), "21 ");
  // The next update pass gives the screen back the page it showed before
  // the job, with its selection written out again.
  EXPECT_EQ(browser->Update(nullptr, 0), 1);
  EXPECT_EQ(Cell(1, 0), "1 ");
  EXPECT_EQ(Cell(10, 0), "10 ");
  EXPECT_EQ(browser->m_rowStates[10], 0);
  EXPECT_EQ(browser->m_nFirstShown, 0);
  caller->Call(7, {});
  EXPECT_EQ(Cell(1, 0), "11 ") << "paging goes on from the page shown";
}

TEST_F(SaveDataDrawTest, APrintedPageStaysUntilTheJobHasEnded) {
  PrintingDocument document;
  browser->m_pDocument = &document;
  AddRecords(25);
  browser->Update(nullptr, 0);
  caller->Call(7, {});
  ASSERT_EQ(Cell(1, 0), "11 ");
  // From the first record: rows count from the first shown one.
  caller->Call(26, {-9, 25});
  CSurface page(420, 320, 0x00FFFFFF);
  CDC dc(&page);
  dc.SetPrinting(true);
  data.page = 1;
  browser->Draw(&dc, &dc);
  ASSERT_EQ(Cell(1, 0), "1 ");
  // Between pages of the job the update pass keeps the printed page.
  EXPECT_EQ(browser->Update(nullptr, 0), 0);
  EXPECT_EQ(Cell(1, 0), "1 ");
  data.page = 2;
  browser->Draw(&dc, &dc);
  data.page = 3;
  browser->Draw(&dc, &dc);
  ASSERT_EQ(browser->m_bPrinting, 0);
  data.page = 0;
  browser->Update(nullptr, 0);
  EXPECT_EQ(Cell(1, 0), "11 ");
  EXPECT_EQ(browser->m_nFirstShown, 10);
}

TEST_F(SaveDataDrawTest, PrintingAPartOfThePageStopsAtItsCount) {
  PrintingDocument document;
  browser->m_pDocument = &document;
  AddRecords(25);
  browser->Update(nullptr, 0);
  caller->Call(26, {3, 4});
  CSurface page(420, 320, 0x00FFFFFF);
  CDC dc(&page);
  dc.SetPrinting(true);
  browser->Draw(&dc, &dc);
  EXPECT_EQ(document.mode, 0);
  EXPECT_EQ(Cell(1, 0), "3 ");
  EXPECT_EQ(Cell(4, 0), "6 ");
  EXPECT_EQ(Cell(5, 0), "");
  EXPECT_EQ(browser->m_bPrinting, 0);
}

}  // namespace
