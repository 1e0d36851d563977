// Helpers of the owner-drawn list and alarm display tests: a text renderer of
// fixed metrics (every byte 6 x 12) that paints each text as a block in the
// text colour and counts its calls, a memory canvas, and the comparison of
// two pictures.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawRect.h"

namespace listtest {

class BlockRenderer : public ITextRenderer {
public:
  bool TextOut(CDC&, int, int, const char*, int) override { return true; }
  int DrawText(CDC& dc, const char* text, int length, RECT* rect, unsigned format) override {
    texts.emplace_back(text, static_cast<size_t>(length));
    const int w = std::min(6 * length, rect->right - rect->left);
    const int h = std::min(12, rect->bottom - rect->top);
    int x = rect->left;
    if (format & DT_CENTER) x += (rect->right - rect->left - w) / 2;
    const int y = (format & DT_VCENTER) ? rect->top + (rect->bottom - rect->top - h) / 2 : rect->top;
    if (w > 0 && h > 0) dc.FillSolidRect(x, y, w, h, dc.GetTextColor());
    return h;
  }
  SIZE GetTextExtent(const CDC&, const char*, int length) override { return SIZE{length * 6, 12}; }
  bool GetTextMetrics(const CDC&, TEXTMETRIC*) override { return false; }
  std::vector<std::string> texts;
};

// A memory DC over a white bitmap.
struct Canvas {
  CDC dc;
  CBitmap bitmap;
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  COLORREF At(int x, int y) const { return dc.GetSurface()->GetPixel(x, y); }
};

// The first differing pixel of two equally sized pictures, or (-1, -1).
inline POINT FirstDifference(const CSurface& a, const CSurface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return POINT{0, 0};
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return POINT{x, y};
    }
  }
  return POINT{-1, -1};
}

}  // namespace listtest
