// CDrawAlm: the alarm display of a user window (graphic type code 0x502C),
// listing the alarms of one data object, or of the members of one group
// object, in an owner-drawn alarm list blitted onto the view. It refills
// from the newest queued events when its window opens (update reason -1);
// afterwards the main window offers it each new alarm event, which it
// queues and moves into the list at most once a second; an event the refill
// took already is not queued (again). A compiled
// visibility expression may show and hide it.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DrawObj.h"
#include "os/Collections.h"
#include "rtdb/AlmEvent.h"
#include "tables/AlmList.h"
#include "tables/TableData.h"

class CArchive;
class ITableData;

constexpr std::uint32_t DRAW_CODE_ALARM_DISPLAY = 0x502C;
// The display-mode property and the empty-the-list method.
constexpr std::uint32_t ALMDISP_PROP_MODE = 7;
constexpr std::int32_t ALMDISP_METHOD_RESET = 0;

class CDrawAlm : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawAlm();
  ~CDrawAlm() override;

  bool LoadFromStream(CGraphReader& in) override;
  // The archive form; a malformed archive throws and leaves the display as
  // it was.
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

  // Queues a copy of the event when it belongs to the watched object.
  void OfferAlarm(std::int32_t serial, std::int32_t dataId);
  // Creates the list in the view and fills it from the event queue; nothing
  // outside a user window.
  void CreateList();

  // The data face events and expressions are read through (the run's by
  // default).
  void SetData(ITableData* data) { m_pData = data; }

  std::vector<CAlmEvent> m_arrPending;
  std::uint32_t m_nLastFlushTick;
  CByteArray m_visibilityCode;
  std::int32_t m_nDataId = -1;
  std::int32_t m_nGroupFlag = 0;
  BYTE m_bRedrawOnce = 1;
  CAlmList m_list;
  std::vector<std::int32_t> m_columnWidths;
  std::vector<CString> m_columnTexts;
  COLORREF m_rowColors[3] = {0, 0, 0};
  std::int32_t m_bResizable = 0;
  std::int32_t m_nRowLimit = 0;
  std::int32_t m_bInvert = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool IsGroup() const { return m_nGroupFlag == -1; }
  void Refill();
  void AfterLoad();
  // The list's update region invalidated in the view; true when there was
  // one.
  bool InvalidateListRegion(CDrawView* pView);
  void ScaleListFonts(CRect rcRef, bool toScreen);
  void ScaleColumns(double ratio);

  // The run's face through this table's document; m_pData points to it
  // unless a test hands in another.
  CRunTableData m_runData{this};
  ITableData* m_pData;
};

// Registers the alarm display with the graphic object factory; false when
// refused (reported on standard error).
[[nodiscard]] bool RegisterAlarmDisplay();
