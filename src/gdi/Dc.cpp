/*
 * Implements a device context that paints 32-bit pixels into an attached surface or a selected
 * bitmap. Setters change m_state, which SaveDC and RestoreDC stack as a whole; painting turns a
 * pen or brush into an Ink, and the span routines cut each row to the effective clip before pixels
 * are written. That clip is cached, so code that changes the clip or the bitmap calls ClipChanged,
 * and m_effBounds and LocateBand may be used only after EffectiveClip has run. Text goes to the
 * one registered renderer.
 */
#include "gdi/Dc.h"

#include <algorithm>

#include "os/CString.h"
#include "gdi/DcInternal.h"
#include "gdi/Font.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"

namespace {

// A function-local static, so the slot is already null when static initialisers elsewhere use it.
// The pointer is only stored, and whoever registers a renderer keeps it alive.
ITextRenderer*& RendererSlot() {
  static ITextRenderer* renderer = nullptr;
  return renderer;
}

// The sum is formed in 64 bits, so two extreme ints cannot overflow before the clamp.
int ClampAdd(std::int64_t a, std::int64_t b) { return raster::ClampCoord(a + b); }

// What a font selection answers for the default font while no renderer has
// a system font to stand for it, so that selecting the answer back puts the
// default font back. A font object (empty, stock) so that callers holding
// the answer as a font keep a font.
class CDefaultFontMark : public CFont {
public:
  CDefaultFontMark() { MarkStock(); }
};

// One shared object, because SelectFont recognises the mark by its address.
CGdiObject* DefaultFontMark() {
  static CDefaultFontMark mark;
  return &mark;
}


}  // namespace

void SetTextRenderer(ITextRenderer* renderer) { RendererSlot() = renderer; }
ITextRenderer* GetTextRenderer() { return RendererSlot(); }

namespace dcdetail {

// One byte per row, eight rows per hatch. Bit k stands for the columns with (x - orgX) mod 8 == k,
// so rows 0x01, 0x02, 0x04 move the line one pixel right each time. An index outside 0..5 gets the
// horizontal hatch.
const std::uint8_t* HatchRows(int hatch) {
  static const std::uint8_t kCells[6][8] = {
      {0xFF, 0, 0, 0, 0, 0, 0, 0},                                  // horizontal
      {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},             // vertical
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},             // down from left to right
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},             // up from left to right
      {0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},             // cross
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},             // diagonal cross
  };
  if (hatch < 0 || hatch > 5) return kCells[0];
  return kCells[hatch];
}

}  // namespace dcdetail

using dcdetail::kRgbMask;

CDC::CDC() { ResetState(); }

// The scratch buffers are made on first use, so a DC that never needs them allocates nothing.
CDC::Scratch& CDC::ScratchHolder::operator*() const {
  if (!m_p) m_p = std::make_unique<Scratch>();
  return *m_p;
}

// The surface is not owned and must outlive its use here. No ClipChanged is needed after the
// assignment, since EffectiveClip compares the surface with the one it last saw.
CDC::CDC(CSurface* target) : CDC() { m_pSurface = target; }

// Without this the bitmap would keep pointing at a destroyed DC, and every other DC would refuse
// to select it.
CDC::~CDC() {
  if (m_state.bitmap && m_state.bitmap->m_pSelectedInto == this) m_state.bitmap->m_pSelectedInto = nullptr;
}

void CDC::ResetState() {
  // The clip's memory stays for the next clip of a DC that is used again.
  CBandedRegion clipMemory;
  // The clip is swapped out before the assignment, which would otherwise replace it, and goes back
  // emptied.
  clipMemory.Swap(m_state.clip);
  m_state = State();
  clipMemory.SetEmpty();
  m_state.clip.Swap(clipMemory);
  m_state.pen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
  m_state.penLog = m_state.pen->LogPen();
  m_state.brush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
  m_state.brushLog = m_state.brush->LogBrush();
  m_state.font = GetStockObject(SYSTEM_FONT);
  // Only the count drops; the entries of m_saved remain as slots that SaveDC assigns over.
  m_savedCount = 0;
  m_styleBase = 0;
  ClipChanged();
}

// ---- target ----

void CDC::AttachSurface(CSurface* target) {
  // DeleteDC comes first: it releases a selected bitmap and clears m_bMemory, without which
  // GetSurface would go on ignoring the new target.
  DeleteDC();
  m_pSurface = target;
}

bool CDC::CreateCompatibleDC(CDC* dc) {
  DeleteDC();
  m_bMemory = true;
  // The device's resolution carries over; a memory DC is never itself a
  // printing DC.
  if (dc) m_dpi = dc->m_dpi;
  m_state.bitmap = GetStockBitmap();
  return true;
}

bool CDC::DeleteDC() {
  // Has to precede ResetState, which overwrites the bitmap pointer needed here.
  if (m_state.bitmap && m_state.bitmap->m_pSelectedInto == this) m_state.bitmap->m_pSelectedInto = nullptr;
  m_pSurface = nullptr;
  m_bMemory = false;
  ResetState();
  return true;
}

// A memory DC has no surface of its own: it paints into whichever bitmap is selected at the
// moment, so the answer must not be kept across a bitmap selection.
CSurface* CDC::GetSurface() const {
  if (m_bMemory) return m_state.bitmap ? m_state.bitmap->GetSurface() : nullptr;
  return m_pSurface;
}

int CDC::GetDeviceCaps(int index) const {
  const CSurface* s = GetSurface();
  switch (index) {
    case HORZRES: return s ? s->Width() : 0;
    case VERTRES: return s ? s->Height() : 0;
    // Pixels to millimetres at 25.4 mm per inch, kept in integers as 254 / 10. A width of 960 at
    // 96 dpi gives 960 * 254 / 960 = 254 mm.
    case HORZSIZE: return s ? s->Width() * 254 / (m_dpi * 10) : 0;
    case VERTSIZE: return s ? s->Height() * 254 / (m_dpi * 10) : 0;
    case LOGPIXELSX:
    case LOGPIXELSY: return m_dpi;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    default: return 0;
  }
}

// Drops a bitmap from the DC by putting the stock bitmap in its place. Saved states may still name
// the old one, but RestoreDC never takes its bitmap from them.
void CDC::ForgetBitmap(CBitmap* bitmap) {
  if (!bitmap) return;
  if (m_state.bitmap == bitmap) {
    m_state.bitmap = GetStockBitmap();
    ClipChanged();
  }
  if (bitmap->m_pSelectedInto == this) bitmap->m_pSelectedInto = nullptr;
}

// ---- objects ----

CPen* CDC::SelectObject(CPen* pen) {
  if (!pen || !pen->IsCreated()) return nullptr;
  CPen* old = m_state.pen;
  m_state.pen = pen;
  // PenInk reads this copy of the pen's values, not the pen object. The brush overload keeps
  // brushLog in the same way.
  m_state.penLog = pen->LogPen();
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush || !brush->IsCreated()) return nullptr;
  CBrush* old = m_state.brush;
  m_state.brush = brush;
  m_state.brushLog = brush->LogBrush();
  return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!bitmap || !bitmap->IsCreated() || !m_bMemory) return nullptr;
  // A bitmap belongs to at most one DC at a time; selecting it into a second one fails and leaves
  // that DC's bitmap in place.
  if (bitmap->m_pSelectedInto && bitmap->m_pSelectedInto != this) return nullptr;
  CBitmap* old = m_state.bitmap;
  if (old == bitmap) return old;
  if (old && old->m_pSelectedInto == this) old->m_pSelectedInto = nullptr;
  m_state.bitmap = bitmap;
  // The stock bitmap is never marked, because any number of memory DCs hold it at once.
  if (!bitmap->IsStock()) bitmap->m_pSelectedInto = this;
  ClipChanged();
  return old;
}

int CDC::SelectObject(CRgn* region) { return SelectClipRgn(region); }

CGdiObject* CDC::SelectObject(CGdiObject* object) {
  // Fonts branch off before the IsCreated test, because SelectFont accepts an empty font and takes
  // it to mean the default font.
  if (object && object->GetObjectType() == OBJ_FONT) return SelectFont(object);
  if (!object || !object->IsCreated()) return nullptr;
  switch (object->GetObjectType()) {
    case OBJ_PEN: return SelectObject(static_cast<CPen*>(object));
    case OBJ_BRUSH: return SelectObject(static_cast<CBrush*>(object));
    case OBJ_BITMAP: return SelectObject(static_cast<CBitmap*>(object));
    // The region overload answers a clip type, not an object, so there is no previous object to
    // return.
    case OBJ_REGION: SelectClipRgn(static_cast<CRgn*>(object)); return nullptr;
    default: return nullptr;
  }
}

CGdiObject* CDC::SelectFont(CGdiObject* font) {
  // A DC made before the renderer was registered still answers the system
  // font, and one without a renderer the default font's mark, so that
  // selecting the answer back restores it: the answer is never null.
  CGdiObject* system = GetStockObject(SYSTEM_FONT);
  CGdiObject* old = m_state.font ? m_state.font : system ? system : DefaultFontMark();
  // An empty font (never created or deleted since: a restore of a font that
  // is gone) and the mark select the default font, which is what an empty
  // font draws with, so that the font being replaced never stays selected.
  const bool usable = font->IsCreated() && font != DefaultFontMark();
  m_state.font = usable ? font : system;
  return old;
}

CGdiObject* CDC::SelectStockObject(int index) {
  CGdiObject* stock = GetStockObject(index);
  return stock ? SelectObject(stock) : nullptr;
}

// ---- state ----

int CDC::SaveDC() {
  if (m_savedCount >= 4096) return 0;
  // m_saved can be longer than m_savedCount, since restoring lowers only the count. A leftover
  // slot is assigned over before the vector grows. The answer is the new level counted from 1, as
  // RestoreDC expects it, and 0 means the depth limit was reached.
  if (static_cast<size_t>(m_savedCount) < m_saved.size()) {
    m_saved[static_cast<size_t>(m_savedCount)] = m_state;  // keeps the region's capacity
  } else {
    m_saved.push_back(m_state);
  }
  return ++m_savedCount;
}

bool CDC::RestoreDC(int saved) {
  // A positive argument names a level, a negative one counts back from the newest. With three
  // levels saved, -1 gives 3 + 1 - 1 = 3 and -3 gives 1. Restoring level 1 also discards levels 2
  // and 3.
  const int level = saved > 0 ? saved : m_savedCount + 1 + saved;
  if (saved == 0 || level < 1 || level > m_savedCount) return false;
  // The selected bitmap stays: a saved state never brings back a bitmap
  // that may have been destroyed since.
  CBitmap* const bitmap = m_state.bitmap;
  // Swapped instead of copied: the slot is free from here on, and it keeps the replaced state's
  // clip memory for a later SaveDC.
  std::swap(m_state, m_saved[static_cast<size_t>(level - 1)]);
  m_state.bitmap = bitmap;
  m_savedCount = level - 1;
  ClipChanged();
  return true;
}

POINT CDC::SetViewportOrg(int x, int y) {
  const POINT old = m_state.viewportOrg;
  m_state.viewportOrg = POINT{x, y};
  return old;
}

POINT CDC::OffsetViewportOrg(int dx, int dy) {
  const POINT old = m_state.viewportOrg;
  m_state.viewportOrg = POINT{ClampAdd(old.x, dx), ClampAdd(old.y, dy)};
  return old;
}

POINT CDC::SetWindowOrg(int x, int y) {
  const POINT old = m_state.windowOrg;
  m_state.windowOrg = POINT{x, y};
  return old;
}

POINT CDC::OffsetWindowOrg(int dx, int dy) {
  const POINT old = m_state.windowOrg;
  m_state.windowOrg = POINT{ClampAdd(old.x, dx), ClampAdd(old.y, dy)};
  return old;
}

int CDC::ToDeviceX(int x) const {
  // Logical to device: with window origin 4 and viewport origin 100, x = 10 becomes 10 - 4 + 100 =
  // 106. The 64-bit arithmetic keeps extreme values from wrapping before the clamp. DPtoLP applies
  // the same origins with opposite signs.
  return raster::ClampCoord(static_cast<std::int64_t>(x) - m_state.windowOrg.x + m_state.viewportOrg.x);
}
int CDC::ToDeviceY(int y) const {
  return raster::ClampCoord(static_cast<std::int64_t>(y) - m_state.windowOrg.y + m_state.viewportOrg.y);
}
POINT CDC::ToDevice(int x, int y) const { return POINT{ToDeviceX(x), ToDeviceY(y)}; }
RECT CDC::ToDeviceRect(int left, int top, int right, int bottom) const {
  return RECT{ToDeviceX(left), ToDeviceY(top), ToDeviceX(right), ToDeviceY(bottom)};
}

void CDC::LPtoDP(POINT* points, int count) const {
  for (int i = 0; points && i < count; ++i) points[i] = ToDevice(points[i].x, points[i].y);
}
void CDC::LPtoDP(RECT* rect) const {
  if (rect) *rect = ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom);
}
void CDC::DPtoLP(POINT* points, int count) const {
  for (int i = 0; points && i < count; ++i) {
    points[i].x = raster::ClampCoord(static_cast<std::int64_t>(points[i].x) - m_state.viewportOrg.x + m_state.windowOrg.x);
    points[i].y = raster::ClampCoord(static_cast<std::int64_t>(points[i].y) - m_state.viewportOrg.y + m_state.windowOrg.y);
  }
}
void CDC::DPtoLP(RECT* rect) const {
  // Takes the rectangle as the two points (left, top) and (right, bottom), which relies on RECT
  // holding its four fields in that order with the same type as POINT's.
  if (rect) DPtoLP(reinterpret_cast<POINT*>(rect), 2);
}

POINT CDC::SetBrushOrg(int x, int y) {
  const POINT old = m_state.brushOrg;
  m_state.brushOrg = POINT{x, y};
  return old;
}

int CDC::SetBkMode(int mode) {
  // An unknown mode answers 0 and changes nothing; the other mode setters that check their
  // argument do the same.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  const int old = m_state.bkMode;
  m_state.bkMode = mode;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  const COLORREF old = m_state.bkColor;
  m_state.bkColor = color;
  return old;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  const COLORREF old = m_state.textColor;
  m_state.textColor = color;
  return old;
}

unsigned CDC::SetTextAlign(unsigned align) {
  const unsigned old = m_state.textAlign;
  m_state.textAlign = align;
  return old;
}

int CDC::SetROP2(int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  const int old = m_state.rop2;
  m_state.rop2 = mode;
  return old;
}

int CDC::SetPolyFillMode(int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  const int old = m_state.polyFillMode;
  m_state.polyFillMode = mode;
  return old;
}

int CDC::SetStretchBltMode(int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int old = m_state.stretchMode;
  m_state.stretchMode = mode;
  return old;
}

// ---- clipping ----

RECT CDC::DeviceBounds() const {
  const CSurface* s = GetSurface();
  return s ? RECT{0, 0, s->Width(), s->Height()} : RECT{};
}

// Answers the clip cut to the surface, rebuilt only when it is marked dirty or when the surface or
// its size differs from last time. The size is compared too, so a surface that is resized in place
// is noticed. The reference points at m_state.clip or m_effClip and holds only until the clip or
// the target changes.
const CBandedRegion& CDC::EffectiveClip() const {
  const CSurface* s = GetSurface();
  const int w = s ? s->Width() : 0;
  const int h = s ? s->Height() : 0;
  if (m_clipDirty || s != m_effSurface || w != m_effWidth || h != m_effHeight) {
    const RECT bounds{0, 0, w, h};
    if (m_state.hasClip) {
      const RECT box = m_state.clip.Bounds();
      if (m_state.clip.IsEmpty() ||
          (box.left >= 0 && box.top >= 0 && box.right <= w && box.bottom <= h)) {
        // Inside the picture: the clip as set, without a copy.
        m_pEffClip = &m_state.clip;
        m_effBounds = box;
      } else {
        m_effClip = m_state.clip;
        m_effClip.IntersectRect(bounds);
        m_pEffClip = &m_effClip;
        m_effBounds = m_effClip.Bounds();
      }
    } else {
      m_effClip.SetRect(bounds);
      m_pEffClip = &m_effClip;
      m_effBounds = m_effClip.Bounds();
    }
    // An empty band, top equal to bottom, matches no row, so the next LocateBand has to search the
    // new clip.
    m_bandTop = 0;
    m_bandBottom = 0;
    m_bandFirst = 0;
    m_bandEnd = 0;
    m_clipDirty = false;
    m_effSurface = s;
    m_effWidth = w;
    m_effHeight = h;
  }
  return *m_pEffClip;
}

RECT CDC::ClipWindow() const {
  EffectiveClip();
  return m_effBounds;
}

// Leaves the clip rectangles that cover row y in [m_bandFirst, m_bandEnd). It tries the current
// band, then the one right after it, and only then searches with FindBand. Painting from top to
// bottom therefore rarely searches: with bands 0..10 and 10..20, the step from row 9 to row 10
// finds its band at m_bandEnd. False means that no clip rectangle touches the row.
bool CDC::LocateBand(int y) const {
  if (y >= m_bandTop && y < m_bandBottom) return true;
  const std::vector<RECT>& rects = m_pEffClip->Rects();
  size_t k = m_bandEnd;
  if (k >= rects.size() || rects[k].top > y || rects[k].bottom <= y) {
    const int band = m_pEffClip->FindBand(y);
    if (band < 0) return false;
    k = static_cast<size_t>(band);
  }
  m_bandFirst = k;
  m_bandTop = rects[k].top;
  m_bandBottom = rects[k].bottom;
  size_t end = k + 1;
  while (end < rects.size() && rects[end].top == m_bandTop) ++end;
  m_bandEnd = end;
  return true;
}

int CDC::ClipType() const { return EffectiveClip().Type(); }

// With no clip set, the whole surface stands in for it, so that combining has a first operand.
CBandedRegion CDC::CurrentClipOrBounds() const {
  if (m_state.hasClip) return m_state.clip;
  CBandedRegion r;
  r.SetRect(DeviceBounds());
  return r;
}

int CDC::SelectClipRgn(CRgn* region) {
  // Null removes the clip and the whole surface becomes paintable. A created but empty region is
  // different: it sets a clip that hides everything.
  if (!region) {
    m_state.hasClip = false;
    m_state.clip.SetEmpty();
  } else {
    if (!region->IsCreated()) return RGN_ERROR;
    m_state.hasClip = true;
    m_state.clip = region->Data();
  }
  ClipChanged();
  return ClipType();
}

// Takes the caller's region by swapping, without a copy, and hands it back empty. ReleaseClipRgn
// is the counterpart: it moves the clip out to the caller and leaves the DC unclipped.
int CDC::AdoptClipRgn(CBandedRegion& region) {
  m_state.hasClip = true;
  m_state.clip.Swap(region);
  region.SetEmpty();
  ClipChanged();
  return ClipType();
}

void CDC::ReleaseClipRgn(CBandedRegion& region) {
  region.Swap(m_state.clip);
  m_state.clip.SetEmpty();
  m_state.hasClip = false;
  ClipChanged();
}

int CDC::SelectClipRgn(CRgn* region, int mode) {
  if (mode == RGN_COPY) return SelectClipRgn(region);
  if (!region || !region->IsCreated() || mode < RGN_AND || mode > RGN_DIFF) return RGN_ERROR;
  // A copy is needed because Combine writes its result into m_state.clip, which is also the first
  // operand.
  const CBandedRegion current = CurrentClipOrBounds();
  m_state.clip.Combine(current, region->Data(), mode);
  m_state.hasClip = true;
  ClipChanged();
  return ClipType();
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  // The clip is stored in device coordinates, so moving an origin later does not move a clip that
  // is already set.
  const RECT rc = ToDeviceRect(left, top, right, bottom);
  if (m_state.hasClip) {
    m_state.clip.IntersectRect(rc);
  } else {
    // The rectangle may reach past the surface here; EffectiveClip cuts it when painting needs it.
    m_state.clip.SetRect(rc);
    m_state.hasClip = true;
  }
  ClipChanged();
  return ClipType();
}

int CDC::IntersectClipRect(const RECT* rect) {
  return rect ? IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR;
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
  CBandedRegion cut;
  cut.SetRect(ToDeviceRect(left, top, right, bottom));
  const CBandedRegion current = CurrentClipOrBounds();
  m_state.clip.Combine(current, cut, RGN_DIFF);
  m_state.hasClip = true;
  ClipChanged();
  return ClipType();
}

int CDC::ExcludeClipRect(const RECT* rect) {
  return rect ? ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR;
}

// The offsets are device pixels and are not mapped through the origins. Without a clip there is
// nothing to move, and the type of the full surface is answered.
int CDC::OffsetClipRgn(int dx, int dy) {
  if (m_state.hasClip) {
    m_state.clip.Offset(dx, dy);
    ClipChanged();
  }
  return ClipType();
}

int CDC::GetClipBox(RECT* rect) const {
  if (!rect) return RGN_ERROR;
  RECT box = ClipWindow();
  DPtoLP(&box);
  *rect = box;
  return ClipType();
}

bool CDC::RectVisible(const RECT* rect) const {
  if (!rect) return false;
  RECT rc = ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom);
  // A rectangle given with its corners reversed stays reversed through ToDeviceRect, so its sides
  // are put in order before the test.
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  return EffectiveClip().Intersects(rc);
}

bool CDC::PtVisible(int x, int y) const {
  const POINT p = ToDevice(x, y);
  return EffectiveClip().Contains(p.x, p.y);
}

bool CDC::GetClipRgn(CRgn* region) const {
  // False means that no clip is set, and the caller's region is then left as it was.
  if (!region || !m_state.hasClip) return false;
  if (!region->IsCreated()) region->CreateRectRgn(0, 0, 0, 0);
  region->Data() = m_state.clip;
  return true;
}

// ---- painting core ----

CDC::Ink CDC::PenInk() const {
  Ink ink;
  ink.color = CSurface::ToNative(m_state.penLog.lopnColor);
  ink.rop = m_state.rop2;
  return ink;
}

CDC::Ink CDC::GapInk() const {
  Ink ink;
  ink.color = CSurface::ToNative(m_state.bkColor);
  ink.rop = m_state.rop2;
  return ink;
}

// The raster operation comes from the caller, not from m_state. Styles other than solid and
// hatched give an ink marked none, which paints nothing. The hatch is anchored at the brush
// origin, which is used as a device position.
CDC::Ink CDC::BrushInk(const LOGBRUSH& brush, int rop) const {
  Ink ink;
  ink.rop = rop;
  ink.color = CSurface::ToNative(brush.lbColor);
  switch (brush.lbStyle) {
    case BS_SOLID: break;
    case BS_HATCHED:
      ink.hatch = dcdetail::HatchRows(brush.lbHatch);
      ink.back = CSurface::ToNative(m_state.bkColor);
      ink.opaque = m_state.bkMode == OPAQUE;
      ink.orgX = m_state.brushOrg.x;
      ink.orgY = m_state.brushOrg.y;
      break;
    default: ink.none = true; break;
  }
  return ink;
}

namespace {

// Copies an 8-pixel hatch row onto [a, b): `bits` bit k is the hatch line at
// the columns x with (x - orgX) mod 8 == k; gaps take `back` when opaque.
void CopyHatchRow(std::uint32_t* row, int a, int b, std::uint8_t bits, int orgX, std::uint32_t color,
                  std::uint32_t back, bool opaque) {
  // A full row, or an opaque row without line pixels, is one plain fill. An empty transparent row
  // falls through and writes nothing.
  if (bits == 0xFF || (bits == 0 && opaque)) {
    std::fill(row + a, row + b, bits ? color : back);
    return;
  }
  if (opaque) std::fill(row + a, row + b, back);
  // Column a's place in the 8-pixel cell. With a = 10 and orgX = 4 the phase is 6, so bit 1 starts
  // at 10 + ((1 - 6) & 7) = 13, and indeed (13 - 4) mod 8 = 1. Unsigned wrap-around keeps this
  // right for an origin to the right of a.
  const unsigned phase = (static_cast<unsigned>(a) - static_cast<unsigned>(orgX)) & 7u;
  for (unsigned k = 0; k < 8; ++k) {
    if (!((bits >> k) & 1u)) continue;
    // x is 64 bits wide so that the last step of 8 cannot overflow when b is near the largest int.
    for (std::int64_t x = a + static_cast<int>((k - phase) & 7u); x < b; x += 8) row[x] = color;
  }
}

}  // namespace

// Writes [a, b) of one row without any clipping: the caller has already cut the run to the clip,
// and row must be the start of row y.
void CDC::PaintRun(std::uint32_t* row, int y, int a, int b, const Ink& ink) {
  if (ink.none || a >= b) return;
  if (!ink.hatch) {
    if (ink.rop == R2_COPYPEN) {
      std::fill(row + a, row + b, ink.color);
    } else {
      for (int x = a; x < b; ++x) row[x] = dcdetail::Rop2(ink.rop, ink.color, row[x]);
    }
    return;
  }
  // Picks the hatch row by y modulo 8 from the origin, also above it: y = 3 with orgY = 5 gives -2
  // & 7 = 6.
  const std::uint8_t bits = ink.hatch[(static_cast<unsigned>(y) - static_cast<unsigned>(ink.orgY)) & 7u];
  if (ink.rop == R2_COPYPEN) {
    CopyHatchRow(row, a, b, bits, ink.orgX, ink.color, ink.back, ink.opaque);
    return;
  }
  for (int x = a; x < b; ++x) {
    const bool line = (bits >> ((static_cast<unsigned>(x) - static_cast<unsigned>(ink.orgX)) & 7u)) & 1u;
    if (line) {
      row[x] = dcdetail::Rop2(ink.rop, ink.color, row[x]);
    } else if (ink.opaque) {
      // Gaps of a transparent hatch match neither branch and keep their pixels.
      row[x] = dcdetail::Rop2(ink.rop, ink.back, row[x]);
    }
  }
}

// Looks up the surface and the clip on each call. Code that paints many rows fetches both once and
// calls PaintSpanIn directly.
void CDC::PaintSpan(int y, int x0, int x1, const Ink& ink) {
  if (ink.none || x0 >= x1) return;
  CSurface* s = GetSurface();
  if (!s) return;
  PaintSpanIn(*s, EffectiveClip(), y, x0, x1, ink);
}

void CDC::PaintSpanIn(CSurface& target, const CBandedRegion& clip, int y, int x0, int x1, const Ink& ink) {
  if (ink.none || x0 >= x1) return;
  std::uint32_t* row = nullptr;
  if (!ink.hatch && ink.rop == R2_COPYPEN) {
    const std::uint32_t c = ink.color;
    ForEachVisibleIn(clip, y, x0, x1, [&](int a, int b) {
      // The row is fetched at the first visible piece only, so a y outside the surface, which the
      // effective clip excludes, never reaches Row.
      if (!row) row = target.Row(y);
      std::fill(row + a, row + b, c);
    });
    return;
  }
  ForEachVisibleIn(clip, y, x0, x1, [&](int a, int b) {
    if (!row) row = target.Row(y);
    PaintRun(row, y, a, b, ink);
  });
}

// Paints one row of an outlined shape in a single pass over the clip. l..r is the whole row and
// il..ir the inside, both including their last pixel, hence the r + 1 and ir + 1 where half-open
// runs are needed.
void CDC::PaintEdgedRowIn(CSurface& target, const CBandedRegion& clip, int y, int l, int r, int il, int ir,
                          const Ink& edge, const Ink& inside) {
  if (l > r) return;
  if (il > ir) {
    // No inside: the whole row is edge.
    il = r + 1;
    ir = r;
  }
  std::uint32_t* row = nullptr;
  if (!edge.none && !edge.hatch && !inside.hatch && edge.rop == R2_COPYPEN && inside.rop == R2_COPYPEN) {
    // Solid colours copied (the usual case): a few outline pixels either
    // side of a long inside, stored straight.
    ForEachVisibleIn(clip, y, l, r + 1, [&](int a, int b) {
      if (!row) row = target.Row(y);
      dcdetail::StoreEdgedRow(row, l, r, il, ir, a, b, edge.color, inside.color, !inside.none);
    });
    return;
  }
  ForEachVisibleIn(clip, y, l, r + 1, [&](int a, int b) {
    if (!row) row = target.Row(y);
    // Splits the visible piece into edge, inside and edge. With il = 4, ir = 7 and a piece [3, 9),
    // m0 is 4 and m1 is 8: pixel 3 is edge, 4 to 7 inside, 8 edge. Clamping to [a, b] leaves a
    // part that is not visible empty, and PaintRun skips it.
    const int m0 = std::min(std::max(il, a), b);
    const int m1 = std::min(std::max(ir + 1, a), b);
    PaintRun(row, y, a, m0, edge);
    PaintRun(row, y, m0, m1, inside);
    PaintRun(row, y, m1, b, edge);
  });
}

void CDC::PaintSpans(const std::vector<CBandedRegion::Span>& spans, const Ink& ink) {
  CSurface* s = GetSurface();
  if (!s || ink.none || spans.empty()) return;
  const CBandedRegion& clip = EffectiveClip();
  for (const CBandedRegion::Span& span : spans) PaintSpanIn(*s, clip, span.y, span.x0, span.x1, ink);
}

void CDC::PaintDeviceRect(const RECT& rc, const Ink& ink) {
  CSurface* s = GetSurface();
  if (!s || ink.none) return;
  const CBandedRegion& clip = EffectiveClip();
  // Read only after EffectiveClip, which refreshes it. Cutting to this box first keeps a huge
  // rectangle from looping over rows that cannot show.
  const RECT win = m_effBounds;
  const int top = std::max(rc.top, win.top);
  const int bottom = std::min(rc.bottom, win.bottom);
  const int left = std::max(rc.left, win.left);
  const int right = std::min(rc.right, win.right);
  for (int y = top; y < bottom; ++y) PaintSpanIn(*s, clip, y, left, right, ink);
}

void CDC::PaintRegion(const CBandedRegion& region, const Ink& ink) {
  CSurface* s = GetSurface();
  if (!s || ink.none) return;
  const CBandedRegion& clip = EffectiveClip();
  const RECT win = m_effBounds;
  for (const RECT& r : region.Rects()) {
    const int top = std::max(r.top, win.top);
    const int bottom = std::min(r.bottom, win.bottom);
    // Left and right are passed uncut, since PaintSpanIn limits each row to the clip anyway.
    for (int y = top; y < bottom; ++y) PaintSpanIn(*s, clip, y, r.left, r.right, ink);
  }
}

// ---- pixels ----

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  const POINT p = ToDevice(x, y);
  CSurface* s = GetSurface();
  // A clipped pixel is reported as CLR_INVALID and not written; GetPixel likewise refuses to read
  // outside the clip.
  if (!s || !EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
  s->SetPixel(p.x, p.y, color);
  return color & kRgbMask;
}

COLORREF CDC::GetPixel(int x, int y) const {
  const POINT p = ToDevice(x, y);
  const CSurface* s = GetSurface();
  if (!s || !EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
  return s->GetPixel(p.x, p.y);
}

// ---- text ----

bool CDC::TextOut(int x, int y, const char* text, int length) {
  ITextRenderer* r = GetTextRenderer();
  if (!r || !text || length < 0) return false;
  return r->TextOut(*this, x, y, text, length);
}

bool CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.c_str(), text.GetLength()); }

int CDC::DrawText(const char* text, int length, RECT* rect, unsigned format) {
  ITextRenderer* r = GetTextRenderer();
  if (!r || !text || !rect) return 0;
  // A negative length means text that ends at its zero byte. Only DrawText takes it; TextOut and
  // GetTextExtent refuse a negative length.
  if (length < 0) length = static_cast<int>(std::char_traits<char>::length(text));
  return r->DrawText(*this, text, length, rect, format);
}

int CDC::DrawText(const CString& text, RECT* rect, unsigned format) {
  return DrawText(text.c_str(), text.GetLength(), rect, format);
}

SIZE CDC::GetTextExtent(const char* text, int length) const {
  ITextRenderer* r = GetTextRenderer();
  if (!r || !text || length < 0) return SIZE{};
  return r->GetTextExtent(*this, text, length);
}

SIZE CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.c_str(), text.GetLength()); }

// The result is reset before the renderer is asked, so with no renderer the caller finds default
// values instead of old contents, along with false.
bool CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
  ITextRenderer* r = GetTextRenderer();
  if (!metrics) return false;
  *metrics = TEXTMETRIC();
  return r && r->GetTextMetrics(*this, metrics);
}

// Mixes a colour into the surface through a mask of 0..255 coverage bytes, one per device pixel.
// The position is logical, the raster operation is not applied, and coverage must hold height rows
// that start pitch bytes apart.
void CDC::BlendMask(int x, int y, int width, int height, const std::uint8_t* coverage, int pitch, COLORREF color) {
  CSurface* s = GetSurface();
  if (!s || !coverage || width <= 0 || height <= 0) return;
  const POINT o = ToDevice(x, y);
  const RECT win = ClipWindow();
  const int r = GetRValue(color);
  const int g = GetGValue(color);
  const int b = GetBValue(color);
  const std::uint32_t solid = CSurface::ToNative(color);
  const int yTop = std::max(o.y, static_cast<int>(win.top));
  // Position plus size is summed in 64 bits, because a clamped origin and a large size could
  // overflow an int. The result then fits, as it is limited by the clip box.
  const int yEnd = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(o.y) + height, win.bottom));
  const int xEnd = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(o.x) + width, win.right));
  for (int dy = yTop; dy < yEnd; ++dy) {
    // Mask rows count from the unclipped origin: with o.y = -3, device row 0 reads mask row 3.
    // Columns work the same way through dx - o.x.
    const std::uint8_t* src = coverage + static_cast<std::ptrdiff_t>(dy - o.y) * pitch;
    std::uint32_t* row = s->Row(dy);
    ForEachVisible(dy, o.x, xEnd, [&](int a, int e) {
      for (int dx = a; dx < e; ++dx) {
        const int c = src[dx - o.x];
        if (c == 0) continue;
        if (c == 255) {
          row[dx] = solid;
          continue;
        }
        const std::uint32_t d = row[dx];
        const int dr = static_cast<int>((d >> 16) & 0xFF);
        const int dg = static_cast<int>((d >> 8) & 0xFF);
        const int db = static_cast<int>(d & 0xFF);
        // A weighted mean per channel, where adding 127 rounds to the nearest value. Old 100, new
        // 200 and coverage 50 give 30500 / 255 = 119.6, stored as 120. The result stays within
        // 0..255, so the channels cannot spill into each other when they are packed.
        const int nr = (dr * (255 - c) + r * c + 127) / 255;
        const int ng = (dg * (255 - c) + g * c + 127) / 255;
        const int nb = (db * (255 - c) + b * c + 127) / 255;
        row[dx] = (static_cast<std::uint32_t>(nr) << 16) | (static_cast<std::uint32_t>(ng) << 8) |
                  static_cast<std::uint32_t>(nb);
      }
    });
  }
}
