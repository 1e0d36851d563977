// Record writers of the controls' tails, shared by the control tests and the
// window tests that load controls from a window entry: the push button, the
// edit box, the combo box, the dial gauge and the multi-state pictures and
// state values, written field by field as the project stream holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "controls/DrawButton.h"
#include "controls/DrawComboBox.h"
#include "controls/DrawEdit.h"
#include "controls/DrawRotateTbl.h"

namespace ctltest {

// The button's tail, items 1 to 17, as the project stream holds it.
struct ButtonRecord {
  std::int32_t frameStyle = 0;
  std::uint32_t textColor = 0;
  std::string text;
  std::int32_t hAlign = 1, vAlign = 1;
  std::vector<BYTE> picture;  // BMP file bytes; empty: none
  std::int32_t fontHeight = 12;
  std::int32_t hotKey = 0, hotKeyMods = 0;
  std::int32_t invert = 0;
  CByteArray clickScript;
  CByteArray condition;
  std::vector<std::string> texts = std::vector<std::string>(8);
  std::vector<std::int32_t> params = std::vector<std::int32_t>(8, -1);
  std::vector<std::int32_t> kinds = std::vector<std::int32_t>(8, 0);

  CTestBytes Tail() const {
    CTestBytes b;
    b.I32(frameStyle).I32(static_cast<std::int32_t>(textColor)).Str(text).I32(hAlign).I32(vAlign);
    b.Raw(Picture(picture)).Raw(Font(fontHeight));
    b.I32(hotKey).I32(hotKeyMods).Str("hot key text").I32(invert).Str("condition text");
    b.Raw(Block(clickScript)).Raw(Block(condition));
    b.I32(static_cast<std::int32_t>(texts.size()));
    for (const auto& t : texts) b.Str(t);
    b.I32(static_cast<std::int32_t>(params.size()));
    for (auto p : params) b.I32(p);
    b.I32(static_cast<std::int32_t>(kinds.size()));
    for (auto k : kinds) b.I32(k);
    return b;
  }
  CTestBytes Record(CRect rc = CRect(10, 10, 90, 40)) const {
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    return graphrec::Object(DRAW_CODE_BUTTON, base, Tail());
  }
};

// The edit box's tail.
struct EditRecord {
  std::uint32_t textColor = 0x000000, backColor = 0xFFFFFF;
  std::int32_t border = 1, hAlign = 1, bound = 1, dataId = -1, dataType = 2;
  float maximum = 100.0f, minimum = 0.0f;
  std::int32_t hotKey = 0, hotKeyMods = 0, invert = 0, fontHeight = 10;
  CByteArray condition;
  std::vector<graphrec::Handler> handlers;

  CTestBytes Tail() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(textColor)).I32(static_cast<std::int32_t>(backColor)).I32(border).I32(hAlign);
    b.I32(bound).I32(dataId).I32(dataType).Str("name").F32(maximum).F32(minimum).I32(hotKey).I32(hotKeyMods);
    b.Str("x").I32(invert).Raw(Font(fontHeight)).Raw(Block(condition));
    return b;
  }
  CTestBytes Record(CRect rc = CRect(0, 0, 60, 20)) const {
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    base.handlers = handlers;
    return graphrec::Object(DRAW_CODE_EDIT, base, Tail());
  }
};

// The picture list of a multi-state object: one solid 4 x 4 bitmap a colour.
inline CTestBytes Pictures(const std::vector<COLORREF>& colors) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(colors.size()));
  for (COLORREF c : colors) b.Raw(Picture(SolidBmp(4, 4, c)));
  return b;
}

// The state values of a multi-state object.
inline CTestBytes States(const std::vector<float>& values) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(values.size()));
  for (float v : values) b.F32(v);
  return b;
}

// The combo box's tail: items, the bound and index objects, colours, the
// selection mode and the font.
struct ComboRecord {
  std::vector<std::string> items = {"A", "B", "C"};
  std::int32_t dataId = -1, dataType = 3, indexId = -1, reserved = 0, selMode = 0, fontHeight = 10;
  std::uint32_t back = 0xFFFFFF, text = 0x000000;

  CTestBytes Tail() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(items.size()));
    for (const auto& t : items) b.Str(t);
    b.Str("n1").Str("n2").I32(dataId).I32(dataType).Str("n3").I32(indexId).I32(reserved);
    b.I32(static_cast<std::int32_t>(back)).I32(static_cast<std::int32_t>(text)).I32(selMode).Raw(Font(fontHeight));
    return b;
  }
  CTestBytes Record(CRect rc) const {
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    return graphrec::Object(DRAW_CODE_COMBOBOX, base, Tail());
  }
};

// The dial gauge with a round scale of 135 degrees each side, no face
// picture, its needle and sector colours and its value expression.
inline CTestBytes GaugeRecord(const CRect& rc, COLORREF needle, COLORREF sector, const CByteArray& value) {
  CTestBytes t;
  t.Str("").Str("").Str("").I32(static_cast<std::int32_t>(needle)).I32(4).I32(4).I32(0).I32(0);
  t.I32(0).I32(0).I32(0).Raw(Font(10)).I32(4).I32(1).I32(6).I32(3).I32(1).I32(1).I32(0).I32(0).I32(2);
  t.I32(135).I32(135).F32(0.0f).F32(0.0f).Str("").I32(0).I32(0);
  t.I32(0).Raw(Block(value)).I32(0).I32(0);
  graphrec::Base base;
  base.Rect(rc.left, rc.top, rc.right, rc.bottom);
  base.brushWord = 1;
  base.brush.color = sector;
  return graphrec::Object(DRAW_CODE_ROTATETBL, base, t);
}

}  // namespace ctltest
