// The text renderer of the device contexts: TextOut, DrawText, text extents
// and metrics with the font selected into the DC (a CFont), painted through
// the DC so that its clip region and origins apply. Start-up (and tests)
// register it with SetTextRenderer(GetFontTextRenderer()).
#pragma once

#include <memory>

#include "gdi/TextRenderer.h"

class CFont;
class CRenderFont;

class CFontTextRenderer : public ITextRenderer {
public:
  CFontTextRenderer();
  ~CFontTextRenderer() override;

  bool TextOut(CDC& dc, int x, int y, const char* text, int length) override;
  int DrawText(CDC& dc, const char* text, int length, RECT* rect, unsigned format) override;
  SIZE GetTextExtent(const CDC& dc, const char* text, int length) override;
  bool GetTextMetrics(const CDC& dc, TEXTMETRIC* metrics) override;
  // SYSTEM_FONT and DEVICE_DEFAULT_FONT: the CJK face in a 16-pixel cell;
  // DEFAULT_GUI_FONT: the CJK face at a 12-pixel em; ANSI_VAR_FONT: a sans
  // face at 12 pixels; the fixed fonts: a monospaced face at 12 pixels.
  CGdiObject* GetStockFont(int index) override;

  // The realised font that text on this DC uses: the selected CFont, or the
  // system font when none (or an empty one) is selected.
  const CRenderFont* FontOf(const CDC& dc);

private:
  static constexpr int kStockCount = 8;  // indices 10..17
  std::unique_ptr<CFont> m_stock[kStockCount];
};

// The process's renderer instance.
CFontTextRenderer* GetFontTextRenderer();
