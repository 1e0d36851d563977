// CDrawSaveData: the stored-data browser of a user window (graphic type
// code 0x5033). It shows the records of one stored table page by page: a
// title row of column captions, then one record per row, taken from a row
// cache of at most nine pages that the storage query slides or refills only
// when a page move leaves it. The selected record is written to the data
// objects bound to the columns; scripts read and set the selection, page
// through the records and change the columns.
//
// The query state (columns, time range, cache and paging fields) is the
// query's own (CSavedDataQuery); the browser adds its look, its page and
// its script face.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/DrawObj.h"
#include "os/Collections.h"
#include "os/LogFont.h"
#include "storage/SavedDataQuery.h"
#include "tables/HisGridCell.h"
#include "tables/TableData.h"

class CArchive;
class CFont;
class ITableData;

constexpr std::uint32_t DRAW_CODE_SAVED_DATA = 0x5033;

// The range settings the time-range dialog shows and edits.
struct SaveDataRangeChoice {
  std::array<std::int32_t, 7> flags{};  // year .. millisecond shown
  std::int32_t period = 0;
  // The dialog's choice: 0 to 3, where 3 is the moment (range mode 4).
  std::int32_t choice = 0;
  std::int32_t minutes = 0;
  std::int32_t divisionHour = 0;
  std::array<std::int32_t, 6> moment{};
};

// What the browser needs of the shell: the number of the user window that
// holds it, the print-window request to the main window and the modal
// time-range dialog. The shell puts its host into the run context of the
// user-window documents, tests put fakes there; without one no request is
// sent and no dialog is shown.
class ISaveDataHost {
public:
  virtual ~ISaveDataHost() = default;
  virtual std::int32_t WindowNumberOf(const CDrawObj& object) = 0;
  virtual void SendPrintWindow(std::int32_t window) = 0;
  // True on OK with the edited choice.
  virtual bool RunRangeDialog(SaveDataRangeChoice& choice) = 0;
};
// The host of the run context; null without a context or host.
ISaveDataHost* SaveDataHost(const CRunContext* run);

// Cursor resources of the browser's scroll bars.
enum : UINT {
  IDC_SAVEDATA_HTHUMB = 218,
  IDC_SAVEDATA_VTHUMB = 219,
  IDC_SAVEDATA_LEFT = 220,
  IDC_SAVEDATA_RIGHT = 221,
  IDC_SAVEDATA_UP = 222,
  IDC_SAVEDATA_DOWN = 223,
  IDC_SAVEDATA_PAGE_DOWN = 224,
  IDC_SAVEDATA_PAGE_UP = 226,
  IDC_SAVEDATA_PAGE_RIGHT = 227,
  IDC_SAVEDATA_PAGE_LEFT = 228
};

// One block of cells drawn from one origin: columns and rows from first to
// one before last, in one font and one set of four colours (background,
// text, light line, dark line).
struct SaveDataCellArea {
  std::int32_t firstColumn = 0;
  std::int32_t endColumn = 0;
  std::int32_t firstRow = 0;
  std::int32_t endRow = 0;
  POINT origin{0, 0};
  const COLORREF* colours = nullptr;
  CFont* font = nullptr;
};

class CDrawSaveData : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  // Most columns the browser holds.
  static constexpr std::int32_t kMaxColumns = 10000;
  // Bounds of a loaded row count and of the page texts it sizes.
  static constexpr std::int32_t kMaxRowCount = 100000;
  static constexpr std::int64_t kMaxPageCells = 4000000;

  CDrawSaveData();

  bool LoadFromStream(CGraphReader& in) override;
  // Both directions; loading throws CArchiveException on a malformed
  // archive and keeps what was read.
  void Serialize(CArchive& ar) override;
  bool SetProperty(CObjPropRecord* pRecord) override;
  bool GetProperty(CObjPropRecord* pRecord) override;
  bool CallMethod(CObjMethodRecord* pRecord) override;
  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) override;
  HCURSOR GetCursor(std::int32_t x, std::int32_t y) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  // The data face the selected record is written to (the run's by
  // default) and the stored history the query reads.
  void SetData(ITableData* data) { m_pData = data; }
  void SetHistoryServices(const HisQueryServices& services) { m_query.services = services; }

  // --- columns and formats
  std::vector<SaveDataColumn>& Columns() { return m_query.columns; }
  const std::vector<SaveDataColumn>& Columns() const { return m_query.columns; }
  std::int32_t ColumnCount() const { return static_cast<std::int32_t>(m_query.columns.size()); }
  std::int32_t RowCount() const { return m_query.gridRows; }
  std::int32_t PageRows() const { return m_query.gridRows - 1; }
  // The pattern of the time column from the display flags.
  CString BuildTimePattern() const;
  void SetColumnCount(std::int32_t count);
  void GoToRecord(std::int32_t record);
  void ShowFromRecord(std::int32_t record);

  // --- paging
  void Refresh();
  // The cache index of the first record of the wanted page, -1 with a
  // reload; the first for the time-ordered sources, the second for others.
  std::int32_t CheckCache(bool& reload);
  std::int32_t LocateInCache(bool& reload);
  // The cache index of the first cached record at or past the target key in
  // the key order; -1 when every cached record lies before it.
  std::int32_t KeyInCache();
  void FillPage(std::int32_t mode);
  CString FormatCell(std::int32_t column, const COleVariant& value) const;
  static std::int32_t CompareKey(const COleVariant& a, const COleVariant& b);
  // Trims the source time field and the time field name in place.
  bool FindTimeColumn(CString& name, std::int32_t& kind, std::int32_t& index);
  void OutputSelectedRow();
  void ButtonAction(std::int32_t position);
  // Runs the scroll action of the current code: 1 to 4 move the first
  // scrolled column, 5 to 8 the first shown record by one or a page.
  void ScrollAction();
  // The first update and the reset update of an opened window.
  void FirstUpdate();
  void ResetUpdate();

  // --- drawing; the layout of the last draw serves the input handlers
  void DrawButtonBar(CDC* pDC);
  void DrawButton(CDC* pDC, std::int32_t position);
  void DrawScrollBars(CDC* pDC);
  void DrawGrid(CDC* pDC);
  void DrawCellRange(CDC* pDC, const SaveDataCellArea& area);
  // Erasing redraws the cell in the body colours.
  void DrawSelection(CDC* pDC, std::int32_t row, std::int32_t column, bool erase);

  // --- input
  // Empty for a row or column the layout does not hold.
  CRect GetCellRect(std::int32_t row, std::int32_t column) const;
  // False when the point lies on no cell.
  bool HitTestCell(POINT point, std::int32_t& row, std::int32_t& column, CRect& cell) const;
  // Scrolls the cell into view and selects it; with a DC the old selection
  // is erased and the new one drawn at once.
  void SelectCell(std::int32_t row, std::int32_t column, CDC* pDC = nullptr);
  void UpdateThumbs();
  // The target key of the vertical thumb's position.
  void ThumbToKey();
  CRect GetHThumbRect() const;
  CRect GetVThumbRect() const;
  // The tick source of the held scroll actions (the system tick by default).
  void SetTickSource(std::function<std::uint32_t()> ticks) { m_ticks = std::move(ticks); }

  // --- design fields
  CSavedDataQuery m_query;
  std::vector<CHisGridNamedValue> m_fieldTypes;
  std::vector<CHisGridFilter> m_filters;
  std::array<BYTE, 4> m_reservedBytes{};
  std::array<std::int32_t, 6> m_reserved{};
  std::int32_t m_bModifyButton = 0, m_bPrintButton = 0, m_bSettingsButton = 0;
  std::int32_t m_nReserved = 0;
  std::array<CString, 9> m_sourceTexts;
  std::array<std::int32_t, 7> m_timeFlags{};
  CByteArray m_endObjectBlock;
  CByteArray m_startObjectBlock;
  std::array<std::int32_t, 2> m_barFlags{};
  std::int32_t m_bFillRest = 0;
  COLORREF m_fillColour = 0;
  LOGFONT m_titleFont{};
  LOGFONT m_bodyFont{};
  std::array<COLORREF, 4> m_titleColours{};
  std::array<COLORREF, 4> m_bodyColours{};
  std::int32_t m_nFixedRows = 1;
  std::int32_t m_nFixedColumns = 1;
  CRect m_rcTable;
  CRect m_rcSecond;
  CString m_archiveText;

  // --- run-time fields
  std::array<CString, 6> m_captions;
  std::int32_t m_nEditMode = 0;
  std::int32_t m_nSelRow = 1;
  std::int32_t m_nSelColumn = 1;
  std::int32_t m_nFirstScrollRow = 1;
  std::int32_t m_nFirstScrollColumn = 1;
  BYTE m_bPrinting = 0;
  std::int32_t m_nPrintRowsLeft = -1;
  std::int32_t m_nPrintNext = -1;
  CStringArray m_pageTexts;
  std::vector<std::int32_t> m_rowStates;
  std::vector<std::int32_t> m_rowRecords;
  std::int32_t m_nFirstShown = 0;
  std::int32_t m_bFirstUpdated = 0;
  // The paging state the screen showed when a print job began; put back
  // once the job has ended. Null outside a job.
  std::unique_ptr<CSavedDataQuery> m_pScreenPage;
  std::int32_t m_nScreenFirstShown = 0;

  // --- layout and input
  CRect m_rcButton;
  std::int32_t m_nPressedButton = 0;
  // Left, right, up, down.
  std::array<CRect, 4> m_rcArrows{};
  std::int32_t m_nScrollThickness = 0;
  std::int32_t m_nHThumb = 0, m_nHTrack = 0;
  std::int32_t m_nVThumb = 0, m_nVTrack = 0;
  // 0 none, 1 the horizontal thumb, 2 the vertical thumb.
  std::int32_t m_nDragState = 0;
  POINT m_ptDragStart{0, 0};
  std::int32_t m_nDragStartPos = 0;
  std::uint32_t m_dwLastStep = 0;
  std::vector<std::int32_t> m_rowHeights;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  // Methods 16 to 25: a column's pattern, width, alignment, caption, unit.
  void ColumnMethod(CObjMethodRecord& record, std::int32_t method);
  bool LoadSettings(CGraphReader& in);
  void SerializeSettings(CArchive& ar);
  void SerializeLists(CArchive& ar);
  // Steps 1 to 5 after a load (the archive form runs 2 to 5).
  void MarkTimeFieldMissing();
  void AfterLoad();
  // False (nothing allocated) for a page of more than kMaxPageCells texts.
  bool SizePage(bool captions);
  // Hands the design fields the query reads to it.
  void SyncQuery();
  bool IsTimeSource() const;
  void ClearCache();
  CString& PageText(std::int32_t row, std::int32_t column);
  std::int32_t ClampColumn(std::int32_t column) const;
  void PrintPass();
  // After a print job (printing off, page number 0 again): the page the
  // screen showed before it, with its cache; true when one was put back.
  bool RestoreScreenPage();
  // False when the frame's pen or brush cannot be made.
  bool DrawFrame(CDC* pDC);
  bool IsButtonShown(std::int32_t position) const;
  CRect ButtonRect(std::int32_t position) const;
  // The button position under the point, -1 for none.
  std::int32_t ButtonAt(POINT point) const;
  // The scroll-bar part under the point: 1 to 4 the arrows (left, right,
  // up, down), 5 and 6 the thumbs, 7 to 10 the tracks (left of, right of,
  // above, below the thumb); 0 none.
  std::int32_t ScrollPartAt(POINT point) const;
  void Press(POINT point);
  void Release();
  // Total width of the columns from first to one before end.
  std::int32_t WidthOfColumns(std::int32_t first, std::int32_t end) const;
  std::int32_t HeightOfRows(std::int32_t first, std::int32_t end) const;

  // The run's face through this table's document; m_pData points to it
  // unless a test hands in another.
  CRunTableData m_runData{this};
  ITableData* m_pData;
  std::function<std::uint32_t()> m_ticks;
};

[[nodiscard]] bool RegisterSavedDataBrowser();
