// CDrawComboBox: a drop-down list drawn by the control itself: a header with
// the current text and a drop button, and, when open, a list of the item
// texts with its own scroll bar. The current text follows a data object of
// any type and the current index a float data object; by its selection mode
// a chosen item can also run the strategy or open the user window it names,
// and a click on the text opens the pop-up input for free entry. Scripts
// reach it through methods 0 to 10.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DrawObj.h"
#include "os/CString.h"
#include "os/LogFont.h"

constexpr std::uint32_t DRAW_CODE_COMBOBOX = 0x503C;

namespace ctrl {
class IItems;
}

class CDrawComboBox : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  static constexpr std::int32_t kMaxRows = 100;

  CDrawComboBox();
  ~CDrawComboBox() override;

  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t GetSpecialKind() const override { return 4; }
  void GetRect(CRect* pOut) const override;
  HCURSOR GetCursor(std::int32_t x, std::int32_t y) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;
  bool SetProperty(CObjPropRecord* pRecord) override;
  bool CallMethod(CObjMethodRecord* pRecord) override;

  // The geometry from the object rectangle, the item height and the view's
  // client rectangle (taken on the first layout).
  void Layout();
  // The first update: from the index data object, then written back.
  void SyncFromIndex();
  // A refresh pass: pulls a changed data object; true when it changed.
  bool Refresh();
  void WriteBack();
  void Click(POINT pt);
  // 1 when the hover or a thumb drag changed what the list shows.
  std::int32_t Hover(POINT pt);
  void PopupInput();

  bool Names(std::int32_t index) const {
    return !m_arrItems.empty() && index >= 0 && index < static_cast<std::int32_t>(m_arrItems.size());
  }
  std::int32_t ItemCount() const { return static_cast<std::int32_t>(m_arrItems.size()); }
  std::int32_t FindItem(const CString& text) const;
  CRect RowRect(std::int32_t row) const;
  // A row without the scroll bar's column.
  CRect RowHitRect(std::int32_t row) const;
  void Select(std::int32_t index);
  void Close() { m_bOpen = 0; }

  // Stored fields.
  std::vector<CString> m_arrItems;
  CString m_strName1, m_strName2, m_strName3;
  std::int32_t m_nDataId = -1;
  std::int32_t m_nDataType = 0;
  std::int32_t m_nIndexId = -1;
  std::int32_t m_nReserved = 0;
  COLORREF m_crBack = 0xFFFFFF;
  COLORREF m_crText = 0;
  std::int32_t m_nSelMode = 0;
  LOGFONT m_lfFont{};

  // Run-time fields.
  std::int32_t m_bBound = 0;
  CString m_strCur;
  std::int32_t m_nCurIndex = -1;
  std::int32_t m_nItemHeight = 25;
  CRect m_rcClient;
  bool m_bHaveClient = false;
  BYTE m_bDown = 1;
  BYTE m_bOpen = 0;
  std::int32_t m_nListMode = 0;
  std::int32_t m_nRows = 0;
  std::int32_t m_nFirst = 0;
  std::int32_t m_nHover = -1;
  std::int32_t m_nHoverDrawn = -1;
  std::int32_t m_nClicked = -1;
  BYTE m_bDragging = 0;
  BYTE m_bDragEnded = 0;  // the last release ended a thumb drag: its click is the drag's
  POINT m_ptAnchor{0, 0};
  BYTE m_bScroll = 0;
  CRect m_rcHeader, m_rcButton, m_rcText, m_rcList, m_rcUp, m_rcDown, m_rcTrack, m_rcThumb, m_rcCover;
  std::int32_t m_nButtonWidth = 0;
  COLORREF m_crHighlight = 0x801111;
  COLORREF m_crThumb = 0xC0C0C0;
  BYTE m_bLaidOut = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool NameItems(ctrl::IItems& io);
  bool LookItems(ctrl::IItems& io);
  void AfterLoad();
  void LayoutScrollBar();
  void ClampFirst();
  void DrawList(CDC* pDC);
  bool ReadDataText(CString& text);
  // Writes the number to the object by its type (methods 2 and 5).
  void WriteNumber(std::int32_t id, std::int32_t type, double number) const;
  // The script methods that take more than a few lines: clear the list (0),
  // write an item to a data object as a string or a number (4, 5), insert an
  // item at an index, the list filled up to it (10; 0 for a negative index).
  bool ObjectType(std::int32_t id, std::int32_t& type) const;
  void ClearItems();
  void WriteItemToObject(CObjMethodRecord& record, bool asNumber);
  std::int32_t InsertItem(std::int32_t index, const CString& text);
};
