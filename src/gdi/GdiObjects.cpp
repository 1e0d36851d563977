/*
 * Implements pens, brushes and bitmaps, together with the system colours and the stock objects.
 * The create calls check their arguments before they release the old contents, so a rejected
 * request leaves the object as it was; they then store the new record or surface and mark the
 * object created. A bitmap also tells the DC it is selected into before its pixels go away. Stock
 * brushes, pens and the stock bitmap live in one process-wide StockObjects, while stock fonts come
 * from the registered text renderer.
 */
#include "gdi/GdiObjects.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"

COLORREF GetSysColor(int index) {
  // The classic grey operator-panel scheme.
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(192, 192, 192);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_INACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    case COLOR_3DLIGHT: return RGB(192, 192, 192);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    // Black is also a real entry of the table, so a caller cannot recognise an unknown index by
    // the result.
    default: return RGB(0, 0, 0);
  }
}

// ---- CPen ----

bool CPen::CreatePen(std::uint32_t style, int width, COLORREF color) {
  // The style is unsigned, so this one comparison covers the whole range.
  if (style > PS_INSIDEFRAME) return false;
  DeleteObject();
  m_log.lopnStyle = style;
  // Zero and negative widths are both stored as 0; a width of -3 reads back as 0 from GetLogPen.
  m_log.lopnWidth.x = width > 0 ? width : 0;
  m_log.lopnWidth.y = 0;
  m_log.lopnColor = color;
  MarkCreated();
  return true;
}

// Only the x of the width is passed on, so a y in the caller's record is not kept.
bool CPen::CreatePenIndirect(const LOGPEN* logPen) {
  if (!logPen) return false;
  return CreatePen(logPen->lopnStyle, logPen->lopnWidth.x, logPen->lopnColor);
}

bool CPen::GetLogPen(LOGPEN* logPen) const {
  // Deleting a pen clears only its created flag and leaves m_log as it was, so this test is what
  // stops an old record from being returned.
  if (!IsCreated() || !logPen) return false;
  *logPen = m_log;
  return true;
}

// ---- CBrush ----

bool CBrush::CreateSolidBrush(COLORREF color) {
  LOGBRUSH lb;
  lb.lbStyle = BS_SOLID;
  lb.lbColor = color;
  return CreateBrushIndirect(&lb);
}

bool CBrush::CreateHatchBrush(int hatch, COLORREF color) {
  LOGBRUSH lb;
  lb.lbStyle = BS_HATCHED;
  lb.lbColor = color;
  lb.lbHatch = hatch;
  return CreateBrushIndirect(&lb);
}

bool CBrush::CreateBrushIndirect(const LOGBRUSH* logBrush) {
  if (!logBrush) return false;
  // Works on a copy: the normalising below must not alter the caller's record, and the pointer may
  // even refer to this brush's own m_log.
  LOGBRUSH lb = *logBrush;
  switch (lb.lbStyle) {
    case BS_SOLID:
      // Fields that the style does not use are zeroed, so two solid brushes of one colour hold
      // identical records whatever hatch was passed in.
      lb.lbHatch = 0;
      break;
    case BS_NULL:
      lb.lbColor = 0;
      lb.lbHatch = 0;
      break;
    case BS_HATCHED:
      if (lb.lbHatch < HS_HORIZONTAL || lb.lbHatch > HS_DIAGCROSS) return false;
      break;
    default:
      return false;
  }
  DeleteObject();
  m_log = lb;
  MarkCreated();
  return true;
}

bool CBrush::GetLogBrush(LOGBRUSH* logBrush) const {
  if (!IsCreated() || !logBrush) return false;
  *logBrush = m_log;
  return true;
}

// ---- CBitmap ----

CBitmap::CBitmap() = default;

CBitmap::~CBitmap() {
  // The base destructor does not call OnDelete, so the DC has to be told here as well, or it would
  // keep a pointer to a destroyed bitmap.
  if (m_pSelectedInto) m_pSelectedInto->ForgetBitmap(this);
}

namespace {

// The most pixels a bitmap takes (256 MB of 32-bit pixels, far beyond any
// screen): a larger request fails as out of memory, instead of asking for
// gigabytes (32767 x 32767 would be 4 GB).
constexpr std::int64_t kMostBitmapPixels = std::int64_t{1} << 26;

}  // namespace

bool CBitmap::CreateBitmap(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
  // The limit is 67,108,864 pixels: 8192 x 8192 is exactly that and passes, 8193 x 8192 fails.
  if (static_cast<std::int64_t>(width) * height > kMostBitmapPixels) return false;
  // A selected bitmap's surface is in use by its DC, and DeleteObject would refuse a stock bitmap,
  // so neither can be replaced.
  if (m_pSelectedInto || IsStock()) return false;
  // The new pixels first: a bitmap whose new pixels cannot be had keeps its
  // old ones.
  auto surface = std::make_unique<CSurface>(width, height, 0u);
  // No DC is involved here, since a selected bitmap was turned away above; OnDelete just frees the
  // old surface.
  DeleteObject();
  m_surface = std::move(surface);
  MarkCreated();
  return true;
}

// The DC is ignored because every bitmap has the same 32-bit pixel format.
bool CBitmap::CreateCompatibleBitmap(CDC* /*dc*/, int width, int height) { return CreateBitmap(width, height); }

SIZE CBitmap::GetSize() const {
  SIZE s;
  if (m_surface) {
    s.cx = m_surface->Width();
    s.cy = m_surface->Height();
  }
  return s;
}

void CBitmap::OnDelete() {
  // The DC is told first, while the surface it may still refer to exists.
  if (m_pSelectedInto) m_pSelectedInto->ForgetBitmap(this);
  m_surface.reset();
}

// ---- stock objects ----

struct StockObjects {
  // A brush's position is its stock index, 0 to 5; pens are stored from 0 and so are offset by
  // WHITE_PEN.
  CBrush brushes[6];
  CPen pens[3];
  CBitmap bitmap;

  StockObjects() {
    const COLORREF brushColors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                     RGB(0, 0, 0)};
    for (int i = 0; i < 5; ++i) {
      // Written straight into the record through friendship, then MarkStock sets both flags, after
      // which DeleteObject returns false.
      brushes[i].m_log.lbStyle = BS_SOLID;
      brushes[i].m_log.lbColor = brushColors[i];
      brushes[i].MarkStock();
    }
    brushes[NULL_BRUSH].m_log.lbStyle = BS_NULL;
    brushes[NULL_BRUSH].MarkStock();
    pens[0].m_log.lopnColor = RGB(255, 255, 255);
    pens[1].m_log.lopnColor = RGB(0, 0, 0);
    pens[2].m_log.lopnStyle = PS_NULL;
    for (CPen& p : pens) p.MarkStock();
    // Marked as created but given no surface, so GetSurface returns null for it.
    bitmap.MarkStock();
  }

  static StockObjects& Get() {
    // Built on the first request and shared from then on; the pointers handed out belong to this
    // object and must not be deleted by callers.
    static StockObjects objects;
    return objects;
  }
};

CGdiObject* GetStockObject(int index) {
  StockObjects& s = StockObjects::Get();
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return &s.brushes[index];
  // NULL_PEN, 8, less WHITE_PEN, 6, gives pens[2].
  if (index >= WHITE_PEN && index <= NULL_PEN) return &s.pens[index - WHITE_PEN];
  // Every other index, negative ones included, goes to the renderer, so stock fonts are null until
  // one is registered.
  if (ITextRenderer* r = GetTextRenderer()) return r->GetStockFont(index);
  return nullptr;
}

CBitmap* GetStockBitmap() { return &StockObjects::Get().bitmap; }
