// Drawing helpers of the table tests: a text renderer with fixed metrics
// (6 x 12 pixels a character) that records every DrawText and draws
// nothing, and a memory DC over a white bitmap.
#pragma once

#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawRect.h"

// Records every DrawText with its rectangle and draws nothing.
class RecordingRenderer : public ITextRenderer {
public:
  struct Call {
    std::string text;
    CRect rect;
    unsigned format;
  };
  bool TextOut(CDC&, int, int, const char*, int) override { return true; }
  int DrawText(CDC&, const char* text, int length, RECT* rect, unsigned format) override {
    calls.push_back(Call{std::string(text, static_cast<size_t>(length)), CRect(*rect), format});
    return 12;
  }
  SIZE GetTextExtent(const CDC&, const char*, int length) override { return SIZE{length * 6, 12}; }
  bool GetTextMetrics(const CDC&, TEXTMETRIC*) override { return false; }
  std::vector<Call> calls;
};

// A memory DC over a white bitmap.
struct MemoryCanvas {
  CDC dc;
  CBitmap bitmap;
  MemoryCanvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h);
    dc.SelectObject(&bitmap);
    CRect all(0, 0, w, h);
    dc.FillSolidRect(&all, dctest::kWhite);
  }
  const CSurface& Surface() const { return *dc.GetSurface(); }
  COLORREF At(int x, int y) const { return Surface().GetPixel(x, y); }
};
