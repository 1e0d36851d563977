// Dialog templates: the dialog's caption, style, size and font and its
// controls, all in dialog units. Dialog units are turned into pixels
// through the dialog font: x * base width / 4, y * base height / 8, where
// the base width is the average width of the font's letters and the base
// height its character height.
#pragma once

#include <vector>

#include "os/CString.h"
#include "os/WinTypes.h"

class CFont;

// The kind of window a template item makes.
enum class DlgItemKind { kButton, kEdit, kStatic, kListBox, kComboBox, kScrollBar, kCustom };

struct DlgItemTemplate {
  DlgItemKind kind = DlgItemKind::kStatic;
  int id = 0;
  CString text;
  DWORD style = 0;  // WS_CHILD | WS_VISIBLE are always added
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct DlgTemplate {
  CString caption;
  DWORD style = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  CString fontFace;   // GBK; empty: the stock dialog font
  int pointSize = 9;  // points at 96 dots per inch
  std::vector<DlgItemTemplate> items;

  // A fluent helper for building templates in code.
  DlgTemplate& Add(DlgItemKind kind, int id, const CString& text, DWORD style, int x, int y, int cx, int cy) {
    DlgItemTemplate item;
    item.kind = kind;
    item.id = id;
    item.text = text;
    item.style = style;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    items.push_back(item);
    return *this;
  }
};

// The base units of a font (pixels per 4 horizontal and 8 vertical dialog
// units).
struct DlgBaseUnits {
  int cx = 8;
  int cy = 16;
};

DlgBaseUnits GetDialogBaseUnits(CFont* font);
// Dialog units to pixels (rounding like the system: MulDiv).
RECT MapDialogRect(const DlgBaseUnits& units, int x, int y, int cx, int cy);
