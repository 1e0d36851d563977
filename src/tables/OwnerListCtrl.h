// COwnerListCtrl: a windowless list with a title row, fixed columns, rows of
// texts and its own vertical and horizontal scroll bars, painted into its
// memory bitmap. Only the parts named by its part flags are repainted; rows
// already in the bitmap are moved by a block copy when the list scrolls by
// less than a page; after the first two paints repaints are held back to
// one per 500 ms unless the mouse just touched the list (a held-back paint
// keeps the list dirty and happens at the first chance after the wait).
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/Font.h"
#include "os/CString.h"
#include "tables/OwnerScrollBar.h"

class CRgn;

// Part flags of the list: what must be repainted.
enum : std::int32_t {
  LIST_PART_ALL = 0,
  LIST_PART_TITLE = 1,
  LIST_PART_ROWS = 2,
  LIST_PART_ALL_ROWS = 3,  // every row, none reused from the bitmap
  LIST_PART_VBAR = 4,
  LIST_PART_HBAR = 5,
};

class COwnerListCtrl : public COwnerDrawPart {
public:
  struct Row {
    std::vector<CString> texts;
    COLORREF color = 0;
    std::int32_t itemData = 0;
  };

  COwnerListCtrl();
  ~COwnerListCtrl() override;

  bool CreateMemoryBitmap(std::int32_t width, std::int32_t height) override;
  void SetDirty() override;
  bool GetDirtyRect(CRect& rc) const override;
  void DestroyMemoryBitmap() override;
  void OnMouse(std::int32_t reason, std::int32_t x, std::int32_t y) override;
  void Draw(CDC* pMemDC) override;
  void OnButtonUp(std::int32_t x, std::int32_t y) override;
  void OnButtonDown(std::int32_t x, std::int32_t y) override;
  void OnMouseMove(std::int32_t x, std::int32_t y) override;
  void Layout() override;
  virtual bool CreateList(const CRect& rc, const std::vector<CString>& titles, HWND owner);

  // -1 when not created or the text count is not the column count.
  std::int32_t InsertItem(std::int32_t index, const std::vector<CString>& texts, COLORREF color);
  void DeleteItems(std::int32_t first, std::int32_t count);
  void DeleteAllItems() { DeleteItems(0, GetRowCount()); }
  std::int32_t GetItemData(std::int32_t row) const;
  void SetItemData(std::int32_t row, std::int32_t value);
  std::int32_t GetRowCount() const { return static_cast<std::int32_t>(m_rows.size()); }
  void SetTopRow(std::int32_t row);
  void ScrollToEnd();
  void SetColumnWidth(std::int32_t column, std::int32_t width);
  void ScaleMetrics(double ratio);
  // The parts to repaint in the owner's coordinates; false when not created
  // or not dirty.
  bool GetUpdateRegion(CRgn& region) const;
  // Marks everything and invalidates it in the owner window.
  void Invalidate();

  void SetResizable(bool resizable) { m_bResizable = resizable ? 1 : 0; }
  bool IsResizable() const { return m_bResizable != 0; }
  bool IsResizing() const { return m_nResizeColumn >= 0; }
  std::int32_t GetTopRow() const { return m_nTopRow; }
  std::int32_t GetPage() const { return m_nPage; }
  std::int32_t GetRowHeight() const { return m_nRowHeight; }
  std::int32_t GetColumnCount() const { return m_nColumnCount; }
  std::int32_t GetColumnWidth(std::int32_t column) const;
  std::int32_t GetColumnLeft(std::int32_t column) const;
  std::int32_t GetHorizontalOffset() const { return m_nHorzOffset; }
  std::int32_t GetScrollBarWidth() const { return m_nScrollBarWidth; }
  const Row& GetRow(std::int32_t row) const { return m_rows[static_cast<size_t>(row)]; }
  bool HasPart(std::int32_t part) const { return (m_nParts & (1 << part)) != 0; }
  void MarkPart(std::int32_t part);
  COwnerScrollBar& VerticalBar() { return m_vBar; }
  COwnerScrollBar& HorizontalBar() { return m_hBar; }
  LOGFONT& TitleFont() { return m_titleFont; }
  LOGFONT& RowFont() { return m_rowFont; }
  // The column whose right border lies within 3 pixels of the local point
  // in the title band (last column first); -1 for none or when resizing is
  // not allowed.
  std::int32_t BorderAt(std::int32_t x, std::int32_t y) const;

protected:
  void ResetDrawCounter() { m_nDrawCount = 0; }
  // While deferred, Layout only notes that it is due (it may make scroll
  // bars, which takes the owner window's DC); ending the deferral lays out.
  void DeferLayout(bool defer);

private:
  std::int32_t ContentWidth() const;
  std::int32_t ContentRight() const;
  void ComputeLefts();
  void MeasureRowHeight();
  void PlaceBar(COwnerScrollBar& bar, const CRect& rc, std::int32_t orientation, std::int32_t pos, std::int32_t total,
                std::int32_t page, std::int32_t lineStep);
  CRect TitleBand() const;
  CRect RowArea() const;
  void ReDrawTitle(CDC* pDC);
  void ReDrawItemList(CDC* pDC);
  void PaintRow(CDC* pDC, std::int32_t row);
  void FreeRows();

  std::int32_t m_nDrawCount = 0;
  std::uint32_t m_nLastDrawTick = 0;
  LOGFONT m_titleFont{};
  LOGFONT m_rowFont{};
  std::int32_t m_nScrollBarWidth;
  std::int32_t m_nHorzOffset = 0;
  std::int32_t m_nColumnCount = 0;
  std::int32_t m_nPage = 0;
  std::vector<std::int32_t> m_widths;
  std::vector<std::int32_t> m_lefts;
  std::int32_t m_nRowHeight = 0;
  std::vector<Row> m_rows;
  std::int32_t m_nTopRow = 0;
  std::int32_t m_nPrevTop = -1;
  std::int32_t m_nPrevEnd = -1;
  std::vector<CString> m_titles;
  std::int32_t m_bTitleShown = 0;
  COwnerScrollBar m_vBar;
  COwnerScrollBar m_hBar;
  std::int32_t m_nParts = 0;
  std::int32_t m_nResizeColumn = -1;
  POINT m_ptPress;
  std::int32_t m_nPressWidth = 0;
  std::int32_t m_bResizable = 1;
  bool m_bLayoutDeferred = false;
  bool m_bLayoutDue = false;
};
