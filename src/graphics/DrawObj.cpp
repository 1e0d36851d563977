/*
 * Loads the state common to graphic objects from either of two persistent forms, scales their
 * rectangles between design units and pixels, runs their connections and keeps the covered flags
 * of objects beneath them. Both loading paths fill the same members, but in a different field
 * order and with different flag handling. Drawing inside a container goes through DrawInRect,
 * which lends Draw a pixel rectangle in m_rcPos. Show and Hide act on changes of state only, and
 * reach the other objects through the document. Helpers at the end cut coordinates, scale print
 * fonts and scope the selection of GDI objects.
 */
#include "graphics/DrawObj.h"

#include "common/ByteStream.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/Raster.h"
#include "gdi/Region.h"
#include "graphics/AniObj.h"
#include "graphics/EventDispatch.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/MulDiv.h"
#include "ui/Window.h"

std::int32_t g_bPrintScaling = 0;

namespace {

// A design-unit coordinate into pixels: the 32-bit product, a tiny bit less
// than a half added, truncated.
std::int32_t DesignToPixels(std::int32_t v, std::int32_t extent) {
  // The multiplication runs in 64 bits and keeps the low 32, so a product past that range wraps
  // instead of being a signed overflow.
  const std::int32_t product = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(v) * static_cast<std::int64_t>(extent)));
  // An exact half goes down: 5000 over an extent of 641 gives 320.5, then 320.99999, so 320. The
  // cast truncates toward zero, so negative values are not rounded the same way: -320.7 also
  // becomes -320.
  return static_cast<std::int32_t>(product / 10000.0 + 0.49999);
}

}  // namespace

IMPLEMENT_DRAW_CLASS(CDrawObj, CObject);
IMPLEMENT_DRAW_CLASS(CDrawCtrl, CDrawObj);

CDrawObj::CDrawObj() = default;

CDrawObj::~CDrawObj() {
  // The clipping rectangle, then the connections, then the handlers.
  m_pClipRect.reset();
  m_arrConnections.clear();
  m_arrEvents.clear();
}

bool CDrawObj::GetView(CDrawView** ppView) const {
  // True only means that there is a document: the view stored can still be null. Without a
  // document *ppView is left untouched.
  if (!m_pDocument) return false;
  *ppView = m_pDocument->GetDrawView();
  return true;
}

// Draw takes no rectangle, so the scaled one has to stand in m_rcPos while it runs. Putting the
// design units back lets the next call scale from them again, not from pixels.
void CDrawObj::DrawInRect(CDC* pDC, CDC* pClipDC, CRect rcTarget) {
  const CRect saved = m_rcPos;
  ScaleTo(rcTarget);
  Draw(pDC, pClipDC);
  m_rcPos = saved;
}

void CDrawObj::Draw(CDC*, CDC*) {}

bool CDrawObj::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  // The order is that of the record, and the first part to fail stops the rest. LoadTail comes
  // last so that a derived class reads its own fields with the base part already filled.
  return LoadBase(in) && LoadEvents(in) && LoadConnections(in) && LoadTail(in);
}

bool CDrawObj::LoadTail(CGraphReader&) { return true; }

bool CDrawObj::LoadBase(CGraphReader& in) {
  std::uint32_t a = 0, b = 0;
  if (!in.UInt32(a) || !in.UInt32(b)) return false;
  // The high halves of the two words are the mask; the low halves are not
  // part of it.
  m_dwRights = (a >> 16) | (b & 0xFFFF0000u);
  RECT rc;
  if (!in.Raw(&rc, 16)) return false;
  m_rcPos = rc;
  std::uint16_t word = 0;
  if (!in.Word(word)) return false;
  // Only the low byte counts here, so a stored 0x0100 means no pen; Serialize keeps the whole word
  // and would take it as set.
  m_bUsePen = word & 0xFF;
  if (!in.Raw(&m_logPen, 16)) return false;
  if (!in.Word(word)) return false;
  m_bUseBrush = word & 0xFF;
  if (!in.Raw(&m_logBrush, 12)) return false;
  if (!in.Word(word)) return false;
  m_nListFlags = word;
  if (!in.Word(word)) return false;  // a word that is not used
  return in.Text(m_strName) && in.UInt32(m_dwReserved1) && in.UInt32(m_dwReserved2);
}

bool CDrawObj::LoadEvents(CGraphReader& in) {
  // Connections are cleared here too, because LoadConnections only appends and relies on running
  // after this.
  m_arrConnections.clear();
  m_arrEvents.clear();
  std::int32_t n = 0;
  if (!in.Count(n, kMinEventBytes)) return false;
  m_arrEvents.reserve(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    m_arrEvents.push_back(std::make_unique<CEventDispatch>());
    if (!m_arrEvents.back()->LoadFromStream(in)) return false;
  }
  return true;
}

bool CDrawObj::LoadConnections(CGraphReader& in) {
  std::int32_t n = 0;
  if (!in.Count(n, kMinConnectionBytes)) return false;
  m_arrConnections.reserve(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // The position is taken before the code is read, so that a refusal points at the code itself
    // and not past it.
    const std::int32_t at = in.Position();
    std::uint32_t code = 0;
    if (!in.UInt32(code)) return false;
    std::unique_ptr<CAniObj> connection = CreateAniObj(code);
    if (!connection) return in.RefuseCode("unknown connection code", code, at);
    m_arrConnections.push_back(std::move(connection));
    if (!m_arrConnections.back()->LoadFromStream(in)) return false;
  }
  return true;
}

namespace {
// The flags word of the archive form: the value 0xCDCD (a word never set)
// counts as 1; bit 15 brings the name block.
constexpr std::uint16_t kUnsetFlagsWord = 0xCDCD;
constexpr std::uint16_t kNameBlockFlag = 0x8000;
}  // namespace

void CDrawObj::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  // Null when the archive's document is not a drawing document; the object then loads without one.
  m_pDocument = dynamic_cast<IDrawDocument*>(ar.m_pDocument);
  const std::uint32_t a = ar.ReadUInt32();
  const std::uint32_t b = ar.ReadUInt32();
  m_dwRights = (a >> 16) | (b & 0xFFFF0000u);
  RECT rc;
  rc.left = ar.ReadInt32();
  rc.top = ar.ReadInt32();
  rc.right = ar.ReadInt32();
  rc.bottom = ar.ReadInt32();
  m_rcPos = rc;
  // The archive keeps the whole words of the two flags.
  m_bUsePen = ar.ReadWord();
  static_assert(sizeof(LOGPEN) == 16 && sizeof(LOGBRUSH) == 12, "the stored pen and brush records");
  ar.Read(&m_logPen, sizeof(LOGPEN));
  m_bUseBrush = ar.ReadWord();
  ar.Read(&m_logBrush, sizeof(LOGBRUSH));
  m_arrConnections.clear();
  m_arrEvents.clear();
  m_strName.Empty();
  ReadObjectArray(ar, m_arrConnections, &CAniObj::kClass);
  m_bVisible = 1;
  m_nListFlags = ar.ReadWord();
  std::uint16_t flags = ar.ReadWord();
  // 0xCDCD has bit 15 set, so without this replacement an unset word would be taken to announce a
  // name block.
  if (flags == kUnsetFlagsWord) flags = 1;
  // Without the block the object keeps the empty name and empty handler list set above.
  if ((flags & kNameBlockFlag) == 0) return;
  m_strName = ar.ReadString();
  CByteArray code;
  ar.ReadByteArray(code);
  if (code.IsEmpty()) return;
  // The code block is itself an archive: the handlers, the two reserved
  // words and a code block that is not used.
  CArchive inner(code);
  inner.NestIn(ar);
  ReadObjectArray(inner, m_arrEvents, &CEventDispatch::kClass);
  m_dwReserved1 = inner.ReadUInt32();
  m_dwReserved2 = inner.ReadUInt32();
  CByteArray unused;
  inner.ReadByteArray(unused);
}

void CDrawObj::SetRect(const CRect* pRect) { m_rcPos = *pRect; }

void CDrawObj::GetRegion(CRgn* pRgn) {
  CRect rc;
  GetRect(&rc);
  if (m_bUsePen) {
    // Widened by the full pen width on each side, in 64 bits so that extreme edges are cut instead
    // of overflowing: edges 10 and 50 with a pen of 3 become 7 and 53.
    const std::int64_t w = m_logPen.lopnWidth.x;
    rc = CRect(ClampToInt32(rc.left - w), ClampToInt32(rc.top - w), ClampToInt32(rc.right + w),
               ClampToInt32(rc.bottom + w));
  }
  pRgn->DeleteObject();
  pRgn->CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
}

void CDrawObj::OnMouseMove(CDrawView*, UINT, std::int32_t, std::int32_t) {}

HCURSOR CDrawObj::GetCursor(std::int32_t, std::int32_t) { return LoadCursor(IDC_DRAWOBJ_HAND); }

void CDrawObj::OnDblClick(CDrawView*, UINT, POINT*) {}

// The order is left, right, top, bottom, not that of a RECT; RestoreSize reads the same order.
void CDrawObj::SaveSize(CByteStream& stream) {
  stream.WriteInt32(m_rcPos.left);
  stream.WriteInt32(m_rcPos.right);
  stream.WriteInt32(m_rcPos.top);
  stream.WriteInt32(m_rcPos.bottom);
}

// Restores the size but not the place: a saved 10 to 110 applied to an object now at left 40 gives
// right 140. All four values are read before anything changes, so a short stream leaves the
// rectangle as it was.
void CDrawObj::RestoreSize(CByteStream& stream) {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
  if (!stream.ReadInt32(left) || !stream.ReadInt32(right) || !stream.ReadInt32(top) || !stream.ReadInt32(bottom))
    return;
  const std::int32_t width = CRect(left, top, right, bottom).Width();
  const std::int32_t height = CRect(left, top, right, bottom).Height();
  if (width != m_rcPos.Width()) m_rcPos.right = ClampToInt32(static_cast<std::int64_t>(m_rcPos.left) + width);
  if (height != m_rcPos.Height()) m_rcPos.bottom = ClampToInt32(static_cast<std::int64_t>(m_rcPos.top) + height);
}

// Edges are scaled one by one, not as origin and size, so objects sharing a design edge still
// share it in pixels. In a reference from 100 to 500, a left of 2500 becomes 100, then 200 after
// the offset.
void CDrawObj::ScaleTo(CRect rcRef) {
  rcRef.NormalizeRect();
  const std::int32_t w = rcRef.Width();
  const std::int32_t h = rcRef.Height();
  m_rcPos.left = DesignToPixels(m_rcPos.left, w);
  m_rcPos.right = DesignToPixels(m_rcPos.right, w);
  m_rcPos.top = DesignToPixels(m_rcPos.top, h);
  m_rcPos.bottom = DesignToPixels(m_rcPos.bottom, h);
  m_rcPos.OffsetRect(rcRef.left, rcRef.top);
}

void CDrawObj::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  // The origin comes off before scaling, the reverse of ScaleTo: 200 in a reference from 100 to
  // 500 becomes 100, then 2500.
  m_rcPos.OffsetRect(-static_cast<std::int64_t>(rcRef.left), -static_cast<std::int64_t>(rcRef.top));
  const std::int32_t w = rcRef.Width();
  const std::int32_t h = rcRef.Height();
  m_rcPos.left = MulDiv(m_rcPos.left, 10000, w);
  m_rcPos.right = MulDiv(m_rcPos.right, 10000, w);
  m_rcPos.top = MulDiv(m_rcPos.top, 10000, h);
  m_rcPos.bottom = MulDiv(m_rcPos.bottom, 10000, h);
}

bool CDrawObj::IsOutsideClip(CDC* pClipDC) const {
  if (!pClipDC) return false;
  return !pClipDC->RectVisible(&m_rcPos);
}

std::int32_t CDrawObj::Update(CDrawView* /*pView*/, std::int32_t nReason) {
  // Every connection runs, also after one has answered nonzero.
  std::int32_t nResult = 0;
  for (auto& c : m_arrConnections) nResult |= c->Apply(nReason);
  return nResult;
}

bool CDrawObj::HasMoveConnection() const {
  for (const auto& c : m_arrConnections)
    if (dynamic_cast<const CAniMove*>(c.get())) return true;
  return false;
}

void CDrawObj::SetVisible(std::int32_t bShow) {
  if (bShow)
    Show();
  else
    Hide();
}

bool CDrawObj::CoversOthers() const {
  // An index of -1 is the initial value, of an object with no place in the z-order and so nothing
  // below it.
  return m_pDocument && m_nIndex != -1 && m_bUseBrush && IsCoverClass();
}

// Uses m_pDocument unchecked, so callers must have had true from CoversOthers first.
void CDrawObj::SetCoveredBelow(BYTE covered) {
  const std::int32_t count = m_pDocument->GetDrawObjectCount();
  for (std::int32_t i = 0; i < count; ++i) {
    CDrawObj* other = m_pDocument->GetDrawObjectAt(i);
    if (!other || other == this || other->m_nIndex >= m_nIndex) continue;
    // The intersection equals the other rectangle only when that lies wholly inside this one: 10
    // to 20 within 0 to 50 passes, 40 to 60 does not.
    if (CRect::Intersection(other->m_rcPos, m_rcPos) != other->m_rcPos) continue;
    // An object that can move may leave the covered area without any Show or Hide to update its
    // flag.
    if (other->HasMoveConnection()) continue;
    other->m_bCovered = covered;
  }
}

void CDrawObj::Show() {
  if (m_bVisible >= 1) return;
  m_bVisible = 1;
  // A curve that leaves its background unfilled hides nothing below it.
  if (CoversOthers() && !IsTransparentCover()) SetCoveredBelow(1);
}

void CDrawObj::Hide() {
  if (m_bVisible <= 0) return;
  m_bVisible = 0;
  if (CoversOthers()) SetCoveredBelow(0);
}

CRect DeviceRect(const CRect& rc) {
  return CRect(raster::ClampCoord(rc.left), raster::ClampCoord(rc.top), raster::ClampCoord(rc.right),
               raster::ClampCoord(rc.bottom));
}

std::int32_t DeviceCoord(std::int64_t v) { return raster::ClampCoord(v); }

void ScaleFontSize(const CRect* pRef, std::int32_t* pSize) {
  if (!g_bPrintScaling) return;
  // pSize[0] is the height and pSize[1] the width: a height of 200 against a reference 600 high
  // gives 12.
  pSize[0] = ClampToInt32(static_cast<std::int64_t>(pSize[0]) * pRef->Height() / 10000);
  pSize[1] = ClampToInt32(static_cast<std::int64_t>(pSize[1]) * pRef->Width() / 10000);
}

void UnscaleFontSize(const CRect* pRef, std::int32_t* pSize) {
  // The flag must hold the same value as in the matching ScaleFontSize call, or only one of the
  // two takes effect.
  if (!g_bPrintScaling) return;
  pSize[0] = MulDiv(pSize[0], 10000, pRef->Height());
  pSize[1] = MulDiv(pSize[1], 10000, pRef->Width());
}

namespace {

// Font heights and widths beyond this are no size a window draws (the text
// layer draws anything larger than 1024 pixels at 1024): a stored font with
// a wilder size is selected at this one, so that the text layer's metrics
// stay well inside 32 bits.
constexpr std::int32_t kMaxDrawnFontSize = 0x7FFF;

// Answers whether the size was changed. The sign is kept because a negative LOGFONT height asks
// for character height, a positive one for cell height.
bool ClampFontSize(std::int32_t& size) {
  if (size >= -kMaxDrawnFontSize && size <= kMaxDrawnFontSize) return false;
  size = size > 0 ? kMaxDrawnFontSize : -kMaxDrawnFontSize;
  return true;
}

}  // namespace

// Remaking changes the caller's own CFont, which keeps the new settings after Restore. Call
// Restore before selecting again, since a second selection overwrites the remembered object.
void CGdiSelector::Select(CDC* pDC, CGdiObject* pObj) {
  m_pDC = pDC;
  CFont* font = pObj && pObj->GetObjectType() == OBJ_FONT ? dynamic_cast<CFont*>(pObj) : nullptr;
  LOGFONT lf{};
  if (font && font->GetLogFont(&lf)) {
    bool remake = ClampFontSize(lf.lfHeight);
    // The call stands before the || so that the width is cut even when the height already was.
    remake = ClampFontSize(lf.lfWidth) || remake;
    // Printers get the font at default quality.
    if (pDC->IsPrinting() && lf.lfQuality != 0) {
      lf.lfQuality = 0;
      remake = true;
    }
    if (remake) {
      // The font is remade before it is selected, as a GDI object should not be deleted while a DC
      // holds it.
      font->DeleteObject();
      font->CreateFontIndirect(&lf);
    }
  }
  m_pOld = pDC->SelectObject(pObj);
}

void CGdiSelector::SelectOrStock(CDC* pDC, BOOL bUse, CGdiObject* pObj, std::int32_t nStockIndex) {
  if (bUse) {
    Select(pDC, pObj);
    return;
  }
  m_pDC = pDC;
  m_pOld = pDC->SelectStockObject(nStockIndex);
}

void CGdiSelector::Restore() {
  if (!m_pDC) return;
  if (m_pOld) m_pDC->SelectObject(m_pOld);
  // Clearing the DC makes a later Restore, such as the destructor's, do nothing.
  m_pDC = nullptr;
  m_pOld = nullptr;
}
