// What the colour and line-style pickers of the curve properties dialog
// share, apart from their windows: the item rectangles of both pop-ups, the
// palette, the mapping between line items and pen styles, the packing of the
// picker message, where a pop-up opens beside its button, and the drawing of
// a picker button's frame.
#pragma once

#include <cstdint>

#include "os/CString.h"
#include "os/WinTypes.h"

class CDC;

namespace curvepick {

// Posted by a pop-up to its button with the choice, and by the colour button
// to its parent (both parameters 0) after a colour was taken.
constexpr UINT kPickMessage = WM_APP + 1;

// --- line-style pop-up -----------------------------------------------------
constexpr int kLineItemCount = 10;
constexpr int kLinePopupWidth = 94;
constexpr int kLinePopupHeight = 152;

// The rectangle of line item 0-9 in the pop-up; an empty one for another item.
RECT LineItemRect(int item);
// The item that stands for a pen of the width and style (not clamped: a
// solid pen wider than 6 gives an item beyond 9).
int LineItemOf(int width, int style);
// The style and width of an item, the item first clamped to 0-9.
void LineItemValue(int item, int& style, int& width);
int ClampLineItem(int item);

// --- colour pop-up -----------------------------------------------------------
constexpr int kSwatchCount = 16;
constexpr int kColorPopupWidth = 114;
constexpr int kColorPopupHeight = 166;
constexpr int kColorPopupShortHeight = 138;
// The item of the colour pop-up while the colour-choice dialog is open.
constexpr int kColorDialogOpen = -111;

COLORREF PaletteColor(int item);  // 0 for an item outside 0-15
// Swatches 0-15, then the text entries 16 and 17; empty for another item.
RECT ColorItemRect(int item);
int ColorPopupHeight(int noneKind);
// Items that exist for the none kind: 18, or 17 without the no-colour entry.
int ColorItemCount(int noneKind);
// The entry that opens the colour-choice dialog.
int OtherColorItem(int noneKind);
// The text of entry 16 or 17 for the none kind; empty for a swatch.
CString ColorEntryText(int item, int noneKind);
// The text a colour button shows without a colour.
CString NoColorText(int noneKind);

// The item whose rectangle holds the point among the first `count` of
// `rect(item)`; -1 when none does.
int HitColorItem(POINT pt, int noneKind);
int HitLineItem(POINT pt);

// --- the picker message ----------------------------------------------------
inline LPARAM PackColorFlags(int hasColor, int noneKind) {
  return static_cast<LPARAM>((hasColor & 0xFF) | ((noneKind & 0xFF) << 8));
}
inline LPARAM PackLineWidth(int width) { return static_cast<LPARAM>((width & 0xFF) | 0x300); }
inline int LowByte(LPARAM value) { return static_cast<int>(static_cast<std::uintptr_t>(value) & 0xFF); }

// The top-left corner of a pop-up of the size under the button (its
// rectangle in the parent's client coordinates), moved left when it would
// pass the parent's right side and above the button when it would pass the
// parent's bottom.
POINT PlacePopup(const RECT& button, int offset, int parentWidth, int parentHeight, int popupWidth, int popupHeight);

// Draws the white sunken frame and the grey drop part of a picker button of
// the client size and gives the field inside, where the value is shown.
RECT DrawButtonFrame(CDC& dc, int width, int height);

}  // namespace curvepick
