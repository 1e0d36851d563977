// The hour-by-day grid window of the login-time settings: draws the cells
// of a CHourGridModel with slanted column titles and hour row titles, and
// flips a cell on a left-button press. The scroll positions move the
// picture (WM_HSCROLL / WM_VSCROLL); the bars themselves are not drawn yet.
#pragma once

#include <memory>

#include "ui/Window.h"
#include "userdlg/HourGridModel.h"

class CDC;
class CFont;

class CGridCtrl : public CWnd {
public:
  CGridCtrl();
  ~CGridCtrl() override;

  CHourGridModel& Model() { return m_model; }
  const CHourGridModel& Model() const { return m_model; }
  // Measures the titles and sets the layout values.
  void RecalcLayout();
  // The cell under a client point: column and row, -1 outside the cells.
  void HitTest(POINT pt, int* column, int* row) const;
  bool ToggleCell(int column, int row);
  bool AddColumn(const CString& title, bool redraw = true);
  bool RemoveColumn(const CString& title);
  void SetFontName(const CString& face);
  void SetFontSize(int size);

  int GetHeaderHeight() const { return m_headerHeight; }
  int GetRowHeaderWidth() const { return m_rowHeaderWidth; }
  int GetCellWidth() const { return m_cellWidth; }
  int GetRowHeight() const { return m_rowHeight; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void CreateFonts();
  void DropFonts();
  void Paint(CDC& dc);
  void Scroll(bool vertical, WORD code, int thumb);
  void Changed();

  CHourGridModel m_model;
  CString m_fontFace = "System";
  int m_fontSize = 12;
  std::unique_ptr<CFont> m_titleFont;
  std::unique_ptr<CFont> m_slantFont;
  int m_headerHeight = 0;
  int m_rowHeaderWidth = 0;
  int m_cellWidth = 0;
  int m_rowHeight = 0;
  int m_totalWidth = 0;
  int m_totalHeight = 0;
  int m_scrollX = 0;
  int m_scrollY = 0;
};
