// CDrawEdit: the operator's input box of a user window. It shows the value
// of one data object as text; a press (or its hot key) opens the numeric
// keypad for integer and float objects and the keyboard for string and
// event objects, and an accepted entry is written back through the data
// centre, after which the box's handler of event 8 (value changed) runs.
#pragma once

#include <cstdint>

#include "graphics/DrawObj.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/LogFont.h"

constexpr std::uint32_t DRAW_CODE_EDIT = 0x5025;

// The title of the keypad and keyboard of the controls.
CString PopupInputTitle();

namespace ctrl {
class IItems;
}

class CDrawEdit : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawEdit();
  ~CDrawEdit() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void GetRect(CRect* pOut) const override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;
  bool SetProperty(CObjPropRecord* pRecord) override;
  bool GetProperty(CObjPropRecord* pRecord) override;

  // The keypad or the keyboard by the data type; writes back a change.
  void PopupInput();
  // Trims the text, writes it to the data object by type (floats limited
  // unless the limits are reversed) and runs the handler of event 8 unless
  // the write failed.
  void WriteBack();
  // 1 when the text followed a changed value; 0 unchanged or a failed read.
  std::int32_t RefreshText();

  COLORREF m_crText = 0;
  COLORREF m_crBack = 0xFFFFFF;
  std::int32_t m_nBorder = 1;
  std::int32_t m_nHAlign = 1;
  LOGFONT m_lfFont{};
  std::int32_t m_bBound = 0;
  std::int32_t m_nDataId = -1;
  std::int32_t m_nDataType = 0;
  CByteArray m_condition;
  std::int32_t m_bInvert = 0;
  float m_fMax = 100.0f;
  float m_fMin = 0.0f;
  std::int32_t m_nHotKey = 0;
  std::int32_t m_nHotKeyMods = 0;
  CString m_strText;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadItems(ctrl::IItems& in);
  void AfterLoad();
  bool m_bInValueEvent = false;  // the handler of event 8 is running
};

// Property 7 of the edit box: its text.
constexpr std::uint32_t OBJPROP_EDIT_TEXT = 7;

// Runs the object's handler of event 8 unless it is already running.
void RunValueChangedEvent(CDrawObj& obj, bool& bRunning);
