// CDrawHisGrid: the history table of a user window (graphic type code
// 0x5030), a control holding one CHisGrid. The view's update passes drive
// the model (refresh, window open, press, release, click), the model draws
// at the object's position, and scripts reach its cells through six
// methods: read and write one cell, copy and paste a rectangle through the
// clipboard, save a rectangle to a text file and load one from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/DrawObj.h"
#include "tables/HisGrid.h"
#include "tables/TableData.h"

class CArchive;

constexpr std::uint32_t DRAW_CODE_HISTORY_TABLE = 0x5030;

// How the history table finds the face of the view that shows it; the shell
// puts its lookup into the run context of the user-window documents. Without
// one the table works without a view: no scroll offset, no editor window, no
// more-pages flag.
class IHisGridViewLookup {
public:
  virtual ~IHisGridViewLookup() = default;
  virtual IHisGridView* Find(CDrawView* view) = 0;
};

// Method numbers.
enum : std::int32_t {
  HISGRID_METHOD_GET_TEXT = 0,
  HISGRID_METHOD_SET_TEXT = 1,
  HISGRID_METHOD_COPY = 2,
  HISGRID_METHOD_PASTE = 3,
  HISGRID_METHOD_SAVE = 4,
  HISGRID_METHOD_LOAD = 5
};

class CDrawHisGrid : public CDrawCtrl {
  DECLARE_DRAW_CLASS()

private:
  // The run's face through this table's document, handed to the model;
  // made before the model and gone after it, whose cells write back into it.
  CRunTableData m_runData{this};

public:
  CDrawHisGrid();

  bool LoadFromStream(CGraphReader& in) override;
  // The model's archive form (load only), then the object is shown.
  void Serialize(CArchive& ar) override;
  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) override;
  HCURSOR GetCursor(std::int32_t x, std::int32_t y) override;
  // A double click acts as a press.
  void OnDblClick(CDrawView* pView, UINT nFlags, POINT* pPoint) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;
  bool CallMethod(CObjMethodRecord* pRecord) override;

  // The transfer text of a rectangle (1-based; 0 or less: the table's first
  // or last row or column): each cell's text and a tab, CR LF after a row.
  CString BuildTransferText(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                            std::int32_t lastColumn) const;
  // Fills the rectangle from a transfer text; cells past its end are
  // emptied.
  void FillFromText(const CString& text, std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                    std::int32_t lastColumn);
  // 0 copied, 1 when the clipboard does not take the text.
  std::int32_t CopyToClipboard(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                               std::int32_t lastColumn) const;
  // 0 pasted, 1 when the clipboard gives no text.
  std::int32_t PasteFromClipboard(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                                  std::int32_t lastColumn);
  // 0 saved, 1 on a file error (a read-only or undeletable file included).
  std::int32_t SaveToFile(const CString& file, std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                          std::int32_t lastColumn) const;
  // 0 loaded, 2 when the file is not found, 1 on a file error; anything but
  // a regular file of at most kMaxTableFileBytes is a file error.
  static constexpr std::size_t kMaxTableFileBytes = std::size_t(16) << 20;
  std::int32_t LoadFromFile(const CString& file, std::int32_t firstRow, std::int32_t firstColumn, std::int32_t lastRow,
                            std::int32_t lastColumn);

  CHisGrid m_model;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  void ShowAfterLoad();
  IHisGridView* ViewOf(CDrawView* pView) const;
};

// The cut of the transfer text: the next piece before the separator. A text
// that begins with the whole separator (without regard to case) loses it
// and gives an empty piece (true); an empty text gives false and leaves the
// piece; otherwise the piece is the longest prefix holding none of the
// separator's characters, it and a separator right after it are removed,
// and the result says whether the piece is not empty.
bool CutTransferPiece(CString& rest, const CString& separator, CString& piece);

// The file a history-table method works on: the name as given when it
// exists; else, for a bare name (no folder part) that exists in the project
// folder, that path; else the name as given.
CString ResolveTableFile(const CString& name);

[[nodiscard]] bool RegisterHistoryTable();
