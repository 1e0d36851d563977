/*
 * Draws and measures text for a device context with the font selected into it. TextOut, DrawText
 * and the two measuring calls begin at FontOf, which yields the realised font of the selected
 * CFont or falls back to the SYSTEM_FONT stock font. The drawing calls then pass that font, a
 * snapshot of the DC's text settings and a painter over the DC to TextOutWithFont or
 * DrawTextWithFont. Stock fonts are made on first request and stay owned by the single renderer.
 */
#include "gdi/FontTextRenderer.h"

#include <cstring>

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextDraw.h"

namespace {

// Paints through the device context: logical coordinates, its clip region.
class CDcPainter : public ITextPainter {
public:
  explicit CDcPainter(CDC& dc) : m_dc(dc) {}
  void BlendMask(int x, int y, int width, int height, const std::uint8_t* mask, int pitch,
                 COLORREF color) override {
    m_dc.BlendMask(x, y, width, height, mask, pitch, color);
  }
  void FillRect(const RECT& rect, COLORREF color) override {
    // FillSolidRect leaves its colour as the background colour: keep the
    // DC's own.
    const COLORREF bk = m_dc.GetBkColor();
    m_dc.FillSolidRect(&rect, color);
    m_dc.SetBkColor(bk);
  }
  // Only RGN_ERROR counts as failure; any other region kind leaves its box for the caller to use.
  bool VisibleBox(RECT& box) const override { return m_dc.GetClipBox(&box) != RGN_ERROR; }

private:
  // Borrowed: a painter lives on the stack for one TextOut or DrawText call.
  CDC& m_dc;
};

CTextStyle StyleOf(const CDC& dc) {
  CTextStyle style;
  style.textColor = dc.GetTextColor();
  style.bkColor = dc.GetBkColor();
  style.opaque = dc.GetBkMode() == OPAQUE;
  style.align = dc.GetTextAlign();
  return style;
}

// A positive height is a cell height and a negative one an em height, so 16 and -12 are different
// measures. The default branch takes whatever index is left, so callers check IsStockFontIndex
// first.
LOGFONT StockLogFont(int index) {
  LOGFONT lf = DefaultLogFont();
  switch (index) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      lf.lfHeight = 16;
      break;
    case DEFAULT_GUI_FONT:
      lf.lfHeight = -12;
      break;
    case ANSI_VAR_FONT:
      lf.lfHeight = -12;
      lf.lfCharSet = ANSI_CHARSET;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      std::strcpy(lf.lfFaceName, "Arial");
      break;
    default:  // the fixed-pitch fonts
      lf.lfHeight = -12;
      lf.lfCharSet = ANSI_CHARSET;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      std::strcpy(lf.lfFaceName, "Courier New");
      break;
  }
  return lf;
}

// Seven of the indices 10 to 17 are fonts; 15 is a palette in the Windows numbering, so its slot
// stays empty.
bool IsStockFontIndex(int index) {
  return index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == ANSI_VAR_FONT || index == SYSTEM_FONT ||
         index == DEVICE_DEFAULT_FONT || index == SYSTEM_FIXED_FONT || index == DEFAULT_GUI_FONT;
}

}  // namespace

// Defined here because destroying the CFont slots needs the complete class, which the header only
// forward-declares.
CFontTextRenderer::CFontTextRenderer() = default;
CFontTextRenderer::~CFontTextRenderer() = default;

CGdiObject* CFontTextRenderer::GetStockFont(int index) {
  if (!IsStockFontIndex(index)) return nullptr;
  // The subtraction maps the index to its slot: DEFAULT_GUI_FONT, 17, less 10 gives slot 7, the
  // last of the eight.
  std::unique_ptr<CFont>& slot = m_stock[index - OEM_FIXED_FONT];
  if (!slot) slot = CFont::MakeStock(StockLogFont(index));
  return slot.get();
}

const CRenderFont* CFontTextRenderer::FontOf(const CDC& dc) {
  CGdiObject* object = dc.GetCurrentFont();
  const CFont* font = object ? dynamic_cast<const CFont*>(object) : nullptr;
  // A deleted CFont has dropped its realised font and so takes the fallback too. The pointer
  // returned is borrowed, so the CFont must keep its font while the caller uses it.
  if (font && font->GetRenderFont()) return font->GetRenderFont().get();
  const CGdiObject* system = GetStockFont(SYSTEM_FONT);
  const CFont* fallback = static_cast<const CFont*>(system);
  return fallback ? fallback->GetRenderFont().get() : nullptr;
}

bool CFontTextRenderer::TextOut(CDC& dc, int x, int y, const char* text, int length) {
  const CRenderFont* font = FontOf(dc);
  if (!font) return false;
  CTextStyle style = StyleOf(dc);
  const bool updateCp = (style.align & TA_UPDATECP) != 0;
  // With TA_UPDATECP the caller's x and y are ignored.
  if (updateCp) {
    const POINT cp = dc.GetCurrentPosition();
    x = cp.x;
    y = cp.y;
  }
  CDcPainter painter(dc);
  const POINT moved = TextOutWithFont(*font, painter, x, y, text, length, style);
  if (updateCp) {
    // Left-aligned text leaves the position at its end, right-aligned text
    // at its start; centred text leaves it where it was.
    const unsigned h = style.align & TA_CENTER;
    // TA_CENTER is 6 and contains TA_RIGHT's bit 2, so the masked value is compared whole. From x
    // 100 with a move of 40, left-aligned text ends at 140 and right-aligned text at 60.
    if (h == TA_LEFT) dc.MoveTo(x + moved.x, y + moved.y);
    if (h == TA_RIGHT) dc.MoveTo(x - moved.x, y - moved.y);
  }
  return true;
}

int CFontTextRenderer::DrawText(CDC& dc, const char* text, int length, RECT* rect, unsigned format) {
  const CRenderFont* font = FontOf(dc);
  if (!font) return 0;
  CDcPainter painter(dc);
  return DrawTextWithFont(*font, painter, text, length, rect, format, StyleOf(dc));
}

SIZE CFontTextRenderer::GetTextExtent(const CDC& dc, const char* text, int length) {
  const CRenderFont* font = FontOf(dc);
  if (!font) return SIZE{};
  return font->GetTextExtent(text, length);
}

bool CFontTextRenderer::GetTextMetrics(const CDC& dc, TEXTMETRIC* metrics) {
  const CRenderFont* font = FontOf(dc);
  if (!font || !metrics) return false;
  *metrics = font->Metrics();
  return true;
}

CFontTextRenderer* GetFontTextRenderer() {
  static CFontTextRenderer renderer;
  return &renderer;
}
