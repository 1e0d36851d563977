// CDrawGrid: the free table of a user window (graphic type code 0x502F), a
// control holding one CGrid. Each refresh evaluates its expression cells and
// asks for a redraw when a text changed; it draws at its position and scales
// with its window (row and column edges rounded up when scaled to the
// screen).
#pragma once

#include <cstdint>

#include "graphics/DrawObj.h"
#include "tables/Grid.h"
#include "tables/TableData.h"

class CArchive;
class ITableData;

constexpr std::uint32_t DRAW_CODE_FREE_TABLE = 0x502F;

class CDrawGrid : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawGrid();

  bool LoadFromStream(CGraphReader& in) override;
  // The table's archive form (load only), then the object is shown.
  void Serialize(CArchive& ar) override;
  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void GetRect(CRect* pOut) const override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  // The data face the cells are evaluated against (the run's by default).
  void SetData(ITableData* data) { m_pData = data; }

  CGrid m_grid;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  // The table rectangle moved to the object's top-left corner.
  CRect TableAtPosition() const;
  void ShowAfterLoad();

  // The run's face through this table's document; m_pData points to it
  // unless a test hands in another.
  CRunTableData m_runData{this};
  ITableData* m_pData;
};

// Registers the table controls with the graphic object factory; false when
// one is refused (each reported on standard error).
[[nodiscard]] bool RegisterTableControls();
