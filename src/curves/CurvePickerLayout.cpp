/*
 * Turns item numbers of the colour and line-style pop-ups into rectangles, colours, pen styles and
 * texts, and turns points back into item numbers. The hit tests search the very rectangles the
 * item functions give, so a changed size or gap moves both together. No state is kept between
 * calls: the none kind passed in decides how many colour entries exist, so it must be the same in
 * each call for one pop-up.
 */
#include "curves/CurvePickerLayout.h"

#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "os/StringTable.h"
#include "widgets/CtrlCommon.h"

namespace curvepick {

namespace {

// Line items: 7 pixels high for the four dashed ones, item + 3 for the bars,
// 6 pixels between one item and the next.
constexpr int kLineLeft = 4;
constexpr int kLineRight = 90;
constexpr int kLineFirstTop = 6;
constexpr int kLineGap = 6;

// Item 4 is 7 pixels high too and item 9 is 12, so a row grows by one pixel with each pixel of pen
// width.
int LineItemHeight(int item) { return item < 4 ? 7 : item + 3; }

// COLORREF keeps blue in its high byte: 0xFF0000 is blue and 0x0000FF is red.
constexpr COLORREF kPalette[kSwatchCount] = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x0000FF,
    0xC0C0C0, 0x808080, 0x008080, 0x800080, 0x606060, 0x6060FF, 0x60C880, 0xFF8000,
};

constexpr int kSwatchOrigin = 6;
constexpr int kSwatchPitch = 26;
constexpr int kSwatchSize = 24;

}  // namespace

RECT LineItemRect(int item) {
  if (item < 0 || item >= kLineItemCount) return ctrl::MakeRect(0, 0, 0, 0);
  int top = kLineFirstTop;
  // Heights differ, so the top is summed: item 5 starts at 6 + 5 * (7 + 6) = 71 and ends at 79.
  for (int i = 0; i < item; ++i) top += LineItemHeight(i) + kLineGap;
  return ctrl::MakeRect(kLineLeft, top, kLineRight, top + LineItemHeight(item));
}

int LineItemOf(int width, int style) {
  switch (style) {
    case PS_DASH: return 3;
    case PS_DOT: return 0;
    case PS_DASHDOT: return 1;
    case PS_DASHDOTDOT: return 2;
    // Width 4 gives item 7, and LineItemValue turns that back into 7 - 3 = 4.
    case PS_INSIDEFRAME: return width + 3;
    default: return 4;
  }
}

int ClampLineItem(int item) {
  if (item < 0) return 0;
  return item >= kLineItemCount ? kLineItemCount - 1 : item;
}

void LineItemValue(int item, int& style, int& width) {
  static constexpr int kDashed[4] = {PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_DASH};
  item = ClampLineItem(item);
  if (item < 4) {
    style = kDashed[item];
    width = 1;
  } else {
    style = PS_INSIDEFRAME;
    width = item - 3;
  }
}

COLORREF PaletteColor(int item) { return item >= 0 && item < kSwatchCount ? kPalette[item] : 0; }

RECT ColorItemRect(int item) {
  if (item >= 0 && item < kSwatchCount) {
    // Item 6 lies in column 2 of row 1: left 6 + 52 = 58, top 6 + 26 = 32.
    const int left = kSwatchOrigin + kSwatchPitch * (item % 4);
    const int top = kSwatchOrigin + kSwatchPitch * (item / 4);
    return ctrl::MakeRect(left, top, left + kSwatchSize, top + kSwatchSize);
  }
  if (item == 16) return ctrl::MakeRect(6, 110, 108, 134);
  if (item == 17) return ctrl::MakeRect(6, 136, 108, 160);
  return ctrl::MakeRect(0, 0, 0, 0);
}

int ColorPopupHeight(int noneKind) { return noneKind >= 2 ? kColorPopupShortHeight : kColorPopupHeight; }

int ColorItemCount(int noneKind) { return noneKind >= 2 ? 17 : 18; }

int OtherColorItem(int noneKind) { return ColorItemCount(noneKind) - 1; }

CString ColorEntryText(int item, int noneKind) {
  // Tested before 16, because for a none kind of 2 or more item 16 is this entry.
  if (item == OtherColorItem(noneKind)) return LoadResString(IDS_PICK_OTHER_COLOR_ENTRY);
  if (item != 16) return CString();
  return LoadResString(noneKind == 0 ? IDS_PICK_NO_FILL_ENTRY : IDS_PICK_NO_LINE_ENTRY);
}

CString NoColorText(int noneKind) { return LoadResString(noneKind == 0 ? IDS_PICK_NO_FILL : IDS_PICK_NO_LINE); }

int HitColorItem(POINT pt, int noneKind) {
  // The count keeps entry 17, which starts at 136, from being hit in the short pop-up of height
  // 138.
  for (int i = 0; i < ColorItemCount(noneKind); ++i) {
    if (ctrl::PtInRect(ColorItemRect(i), pt)) return i;
  }
  return -1;
}

int HitLineItem(POINT pt) {
  for (int i = 0; i < kLineItemCount; ++i) {
    if (ctrl::PtInRect(LineItemRect(i), pt)) return i;
  }
  return -1;
}

POINT PlacePopup(const RECT& button, int offset, int parentWidth, int parentHeight, int popupWidth, int popupHeight) {
  POINT pt{button.left + offset, button.bottom};
  // In a parent 200 wide, a pop-up of 114 wanted at 100 moves to 200 - 114 - 1 = 85.
  if (pt.x > parentWidth - popupWidth) pt.x = parentWidth - popupWidth - 1;
  if (pt.y > parentHeight - popupHeight) pt.y = button.top - popupHeight - 1;
  return pt;
}

RECT DrawButtonFrame(CDC& dc, int width, int height) {
  RECT rc = ctrl::MakeRect(0, 0, width, height);
  dc.FillSolidRect(&rc, RGB(255, 255, 255));
  dc.DrawEdge(&rc, EDGE_SUNKEN, BF_RECT);
  // The drop part: as wide as it is high, inside the frame at the right.
  RECT drop = ctrl::MakeRect(0, rc.top + 2, rc.right - 2, rc.bottom - 2);
  // For a button of 100 by 24 the drop part runs from 82 to 98 and the returned field from 5 to
  // 79.
  drop.left = rc.right - (drop.bottom - drop.top) + 2;
  dc.FillSolidRect(&drop, RGB(0xC0, 0xC0, 0xC0));
  dc.DrawEdge(&drop, EDGE_RAISED, BF_RECT);
  RECT field = ctrl::MakeRect(rc.left + 3, rc.top + 3, drop.left - 1, rc.bottom - 3);
  return ctrl::MakeRect(field.left + 2, field.top + 2, field.right - 2, field.bottom - 2);
}

}  // namespace curvepick
