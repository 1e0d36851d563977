// The history table's model: CHisGrid (rows, frame, pen, brush, font and
// columns), CHisGridCol (a column with one cell per row) and the scroll
// button records of its storage blocks. This part holds the stored fields,
// both stored forms and the cell access by row and column; the table's run
// time (layout, update pass, drawing) builds on it.
//
// Stream form of the table (int32 little-endian, word = 2 bytes, raw blocks
// as stored): R; R x (row bottom, 16-byte row record); frame 4 x int32; pen
// flag word; pen 16; brush flag word; brush 12; font 60; C; C columns.
// A column: word, right edge, pen 16, N, N cells (CHisGridCell).
// Archive form (load only): the column array by object tags ("CHisGridCol"),
// then R, R x (bottom, record), frame 16, pen flag 16-bit, pen, brush flag,
// brush, font; a column: its cell array ("CHisGridCell"), word, right edge,
// pen. After either form the scroll button records are built.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/DrawRect.h"
#include "os/WinTypes.h"
#include "tables/GridExpression.h"
#include "tables/HisGridCell.h"

class CArchive;
class CDC;
class CGraphReader;
class CHisGridEdit;
class CWnd;
namespace tables {
struct TableHeadRefs;
}

// What the table needs of the view that shows it: the scroll position, the
// window its in-place editor is a child of, and the document's more-pages
// flag while printing. The view's side implements it; tests use fakes.
class IHisGridView {
public:
  virtual ~IHisGridView() = default;
  virtual POINT GetScrollPosition() const = 0;
  // Null: no window to edit in.
  virtual CWnd* GetEditorParent() = 0;
  virtual void SetPrintMode(std::int32_t flag) = 0;
};

// Button kinds.
constexpr std::int32_t HISGRID_BUTTON_NONE = 0, HISGRID_BUTTON_LEFT = 1, HISGRID_BUTTON_RIGHT = 2,
                       HISGRID_BUTTON_UP = 3, HISGRID_BUTTON_DOWN = 4;
// Cursor resources of the scroll buttons.
constexpr UINT IDC_HISGRID_UP = 209, IDC_HISGRID_DOWN = 210, IDC_HISGRID_LEFT = 211, IDC_HISGRID_RIGHT = 212;
// The editor's control id.
constexpr UINT IDC_HISGRID_EDIT = 124;

// One per storage block that shows scroll buttons; its rectangles are laid
// out by the table's run time.
struct CHisGridScrollButton {
  CHisGridCell* cell = nullptr;  // the block's master cell, not owned
  std::int32_t row = 0;
  std::int32_t column = 0;
  CRect block;
  CRect hit;
  std::int32_t kind = 0;
  std::int32_t pressTick = -1;
  std::int32_t lastStepTick = 0;
};

class CHisGridCol {
public:
  static constexpr std::int32_t kMinStreamBytes = 4 + 4 + 16 + 4;

  bool LoadFromStream(CGraphReader& in);
  void Serialize(CArchive& ar);
  // Null for a row the column holds no cell for.
  CHisGridCell* GetCell(std::int32_t row) const;
  std::int32_t GetCellCount() const { return static_cast<std::int32_t>(m_cells.size()); }

  std::int32_t m_nWord = 0;
  std::int32_t m_nRight = 0;
  LOGPEN m_pen;
  std::vector<std::unique_ptr<CHisGridCell>> m_cells;
};

class CHisGrid : public IGridCellNumbers {
public:
  // The 16-byte record kept per row.
  using RowRecord = LOGPEN;

  CHisGrid();
  ~CHisGrid() override;
  CHisGrid(const CHisGrid&) = delete;
  CHisGrid& operator=(const CHisGrid&) = delete;

  // False when the stream ends inside the table; what was read stays, and
  // the scroll buttons are built over it.
  bool LoadFromStream(CGraphReader& in);
  // Throws CArchiveException on a malformed archive.
  void Serialize(CArchive& ar);

  std::int32_t GetRowCount() const { return static_cast<std::int32_t>(m_rowBottoms.size()); }
  std::int32_t GetColumnCount() const { return static_cast<std::int32_t>(m_columns.size()); }
  // 0-based; null outside the table or past a column's cells.
  CHisGridCell* GetCell(std::int32_t row, std::int32_t column) const;

  // 0-based: false (and the empty text) outside the column range or the
  // column's cells.
  bool GetCellText(std::int32_t row, std::int32_t column, CString& text) const;
  // 0-based: false outside; a text that is a decimal number is set as that
  // number (shown in the cell's format), any other as text.
  bool SetCellText(std::int32_t row, std::int32_t column, const CString& text);
  // 1-based, for cell formulas: the number the cell's text shows; 0 outside.
  double GetCellNumber(std::int32_t row, std::int32_t column) const override;

  // The data face of every cell's write-back and of the formulas.
  void SetData(ITableData* data);
  ITableData* GetData() const { return m_pData; }

  // --- run time
  // One update pass for the view's reason (0 refresh, -1 window opened,
  // 22222 press, 33333 release, 11111 click); nonzero: redraw.
  std::int32_t Update(IHisGridView* view, std::int32_t reason);
  void Draw(CDC* pDC, IHisGridView* view);
  // The span a cell heads, by its merge id or its data-block id (0-based).
  void GetSpanEnd(std::int32_t row, std::int32_t column, bool useBlockId, std::int32_t& lastRow,
                  std::int32_t& lastColumn) const;
  // Empty for a covered cell (negative merge id) or one outside the table.
  CRect GetCellRect(std::int32_t row, std::int32_t column, bool useBlockId) const;
  CHisGridCell* HitTestCell(POINT point, std::int32_t& row, std::int32_t& column) const;
  // Chooses the active scroll button under the point (and its kind).
  HCURSOR GetCursorAt(std::int32_t x, std::int32_t y);
  void LayoutScrollButtons();
  void BuildRangeOrder();
  bool IsRangeReady(const CHisGridCell* cell, size_t position) const;
  void EvalRangeCell(const CHisGridCell& cell, CString& text) const;
  // Every storage block queried anew; true when there is one.
  bool ReloadStoredCells();
  void ReloadCell(CHisGridCell& cell, std::int32_t row, std::int32_t column);
  // The stored history the blocks are queried from (the run's by default).
  void SetHistoryServices(const HisQueryServices& services);
  // The tick clock of the hold-repeat (GetTickCount by default).
  void SetTickSource(std::function<std::uint32_t()> ticks) { m_ticks = std::move(ticks); }
  CHisGridEdit& GetEditor() { return *m_pEdit; }

  // --- stored fields
  std::vector<RowRecord> m_rowRecords;
  std::vector<std::unique_ptr<CHisGridCol>> m_columns;
  std::vector<std::int32_t> m_rowBottoms;
  CRect m_rcFrame;
  std::int32_t m_bPen = 0;
  LOGPEN m_pen;
  std::int32_t m_bBrush = 0;
  LOGBRUSH m_brush;
  LOGFONT m_font;

  // --- run-time state kept with the model
  std::uint8_t m_bPressed = 0;
  CHisGridScrollButton* m_pActiveButton = nullptr;
  std::unique_ptr<CHisGridEdit> m_pEdit;
  std::vector<CHisGridCell*> m_rangeCells;
  std::vector<std::unique_ptr<CHisGridScrollButton>> m_buttons;
  POINT m_ptLastMouse{0, 0};
  std::uint8_t m_bFirstUpdate = 1;
  // Set while the storage blocks show a printed page instead of their own.
  std::uint8_t m_bShowsPrintedPage = 0;

private:
  // A button record for every block master cell with buttons, in row
  // order and within a row in column order; laid out at once.
  void BuildScrollButtons();
  tables::TableHeadRefs Head();
  void ApplyData();
  // Update steps.
  std::int32_t HoldRepeat();
  std::int32_t OpenEditor(IHisGridView* view);
  bool EvaluateCell(CHisGridCell& cell);
  // The cell pass (formula cells only, or expressions too) and the range
  // pass; true when a text changed.
  bool EvaluateCells(bool formulasOnly);
  // After a print job: every block shows its scrolled page again; true
  // when one did.
  bool RestoreScreenPages();
  // Drawing steps.
  void DrawCells(CDC* pDC) const;
  void DrawRules(CDC* pDC) const;
  void DrawScrollButtons(CDC* pDC) const;
  std::int32_t ColumnLeft(std::int32_t column) const;
  std::int32_t RowTop(std::int32_t row) const;

  ITableData* m_pData;
  HisQueryServices m_history;
  std::function<std::uint32_t()> m_ticks;
};

// The main frame's request WM_APP + 77 (wParam a CEvent, lParam a CHisGrid),
// served on the UI thread: the table reloads its storage blocks, then the
// event is set for the thread that sent it. Either may be null. Answers 0.
LRESULT ReloadHistoryTableRequest(WPARAM event, LPARAM table);
