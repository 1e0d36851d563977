#include "curves/CurveImageList.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "common/ShellServices.h"
#include "gdi/Dc.h"
#include "gdi/Dib.h"
#include "gdi/GdiObjects.h"
#include "os/CString.h"
#include "os/FileSystem.h"

namespace {

constexpr COLORREF kPrintBackground = 0xC8C8C8;
constexpr int kPrintedCorner = 28;
// An icon file is a few kilobytes; a larger one is not ours.
constexpr std::size_t kMaxIconFileBytes = 1 << 20;
// The ink of the drawn icons (black reads the same in every pixel order).
constexpr std::uint32_t kInk = 0x00000000;

// The icons made so far by number (failed reads too, as null): they are
// shared by every list and live as long as the program.
std::map<UINT, std::unique_ptr<CCurveIcon>>& IconCache() {
  static std::map<UINT, std::unique_ptr<CCurveIcon>> cache;
  return cache;
}

void Fill(CSurface& s, int l, int t, int r, int b) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (s.Contains(x, y)) s.Row(y)[x] = kInk;
}

// A filled triangle pointing left (dir -1) or right (dir 1), with its tip at
// tipX, 8 pixels long and 16 high around row 16.
void Arrow(CSurface& s, int tipX, int dir) {
  for (int i = 0; i < 8; ++i) {
    const int x = tipX - dir * i;
    Fill(s, x, 16 - i, x + 1, 16 + i + 1);
  }
}

// A filled triangle pointing up with its tip at (cx, tipY).
void ArrowUp(CSurface& s, int cx, int tipY) {
  for (int i = 0; i < 8; ++i) Fill(s, cx - i, tipY + i, cx + i + 1, tipY + i + 1);
}

// The glyph of a drawn icon, in ink on the transparent key.
void DrawGlyph(CSurface& s, UINT id) {
  switch (id - IDI_CURVE_DRAWN_FIRST) {
    case 0:  // back one window: bar and two arrows
      Fill(s, 6, 8, 8, 25);
      Arrow(s, 9, -1);
      Arrow(s, 17, -1);
      break;
    case 1:  // back half a window: two arrows
      Arrow(s, 8, -1);
      Arrow(s, 16, -1);
      break;
    case 2:  // back one division: one arrow
      Arrow(s, 12, -1);
      break;
    case 3:  // forward one division
      Arrow(s, 19, 1);
      break;
    case 4:  // forward half a window
      Arrow(s, 15, 1);
      Arrow(s, 23, 1);
      break;
    case 5:  // forward one window
      Arrow(s, 14, 1);
      Arrow(s, 22, 1);
      Fill(s, 24, 8, 26, 25);
      break;
    case 6:  // time set-up: a clock face
      for (int y = 0; y < CCurveIcon::kSize; ++y)
        for (int x = 0; x < CCurveIcon::kSize; ++x) {
          const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
          if (d >= 81 && d <= 121) s.Row(y)[x] = kInk;
        }
      Fill(s, 15, 9, 17, 17);
      Fill(s, 16, 15, 22, 17);
      break;
    case 7:  // properties: a small grid
      for (int i = 8; i <= 24; i += 8) {
        Fill(s, 8, i, 25, i + 1);
        Fill(s, i, 8, i + 1, 25);
      }
      break;
    case 8:  // value handle: a triangle pointing right
      Arrow(s, 12, 1);
      break;
    case 9:  // time handle: a triangle pointing up
      ArrowUp(s, 8, 0);
      break;
  }
}

std::unique_ptr<CCurveIcon> MakeDrawnIcon(UINT id) {
  auto icon = std::make_unique<CCurveIcon>();
  icon->pixels.Resize(CCurveIcon::kSize, CCurveIcon::kSize, kCurveIconKey);
  DrawGlyph(icon->pixels, id);
  icon->opaque.resize(static_cast<std::size_t>(CCurveIcon::kSize * CCurveIcon::kSize));
  for (int y = 0; y < CCurveIcon::kSize; ++y)
    for (int x = 0; x < CCurveIcon::kSize; ++x)
      icon->opaque[static_cast<std::size_t>(y * CCurveIcon::kSize + x)] =
          icon->pixels.Row(y)[x] != kCurveIconKey ? 1 : 0;
  return icon;
}

std::unique_ptr<CCurveIcon> ReadIconFile(UINT id) {
  CString path = GetAppDirectory();
  path.AppendFormat("\\CurveIcons\\%u.bmp", id);
  std::vector<BYTE> bytes;
  auto icon = std::make_unique<CCurveIcon>();
  if (ReadRegularFile(path, kMaxIconFileBytes, bytes) != ReadWholeFileStatus::ok ||
      !MakeCurveIcon(bytes.data(), bytes.size(), *icon))
    icon.reset();
  return icon;
}

}  // namespace

bool MakeCurveIcon(const BYTE* file, std::size_t size, CCurveIcon& out) {
  COwnerBitmap bitmap;
  if (!bitmap.LoadFileForm(file, size)) return false;
  const SIZE sz = bitmap.GetSize();
  if (sz.cx != CCurveIcon::kSize || sz.cy != CCurveIcon::kSize) return false;
  CCurveIcon icon;
  icon.pixels.Resize(CCurveIcon::kSize, CCurveIcon::kSize, 0);
  CDC dc(&icon.pixels);
  const RECT all{0, 0, CCurveIcon::kSize, CCurveIcon::kSize};
  if (bitmap.Draw(&all, &dc) == 0) return false;
  icon.opaque.resize(static_cast<std::size_t>(CCurveIcon::kSize * CCurveIcon::kSize));
  for (int y = 0; y < CCurveIcon::kSize; ++y)
    for (int x = 0; x < CCurveIcon::kSize; ++x)
      icon.opaque[static_cast<std::size_t>(y * CCurveIcon::kSize + x)] = dc.GetPixel(x, y) != kCurveIconKey ? 1 : 0;
  out = std::move(icon);
  return true;
}

HCURVEICON LoadCurveIcon(UINT id) {
  const bool drawn = id >= IDI_CURVE_DRAWN_FIRST && id <= IDI_CURVE_DRAWN_LAST;
  const bool file = id >= IDI_CURVE_FILE_FIRST && id <= IDI_CURVE_FILE_LAST;
  if (!drawn && !file) return nullptr;
  auto& cache = IconCache();
  auto found = cache.find(id);
  if (found != cache.end()) return found->second.get();
  std::unique_ptr<CCurveIcon> icon = drawn ? MakeDrawnIcon(id) : ReadIconFile(id);
  HCURVEICON result = icon.get();
  cache[id] = std::move(icon);
  return result;
}

void DrawCurveIcon(CDC* pDC, HCURVEICON icon, int x, int y) {
  if (!pDC || !icon) return;
  CDC source(const_cast<CSurface*>(&icon->pixels));
  for (int row = 0; row < CCurveIcon::kSize; ++row)
    for (int col = 0; col < CCurveIcon::kSize; ++col)
      if (icon->opaque[static_cast<std::size_t>(row * CCurveIcon::kSize + col)])
        pDC->SetPixel(x + col, y + row, source.GetPixel(col, row));
}

CCurveImageList::~CCurveImageList() = default;

BOOL CCurveImageList::Create(int, int, UINT, int, int) {
  if (!m_pCreated) m_pCreated = std::make_unique<BYTE>(1);
  return 1;
}

int CCurveImageList::Add(HCURVEICON icon) {
  if (!m_pCreated) m_pCreated = std::make_unique<BYTE>(1);
  m_icons.push_back(icon);
  return static_cast<int>(m_icons.size()) - 1;
}

HCURVEICON CCurveImageList::IconAt(int index) const {
  return index >= 0 && index < GetImageCount() ? m_icons[static_cast<std::size_t>(index)] : nullptr;
}

BOOL CCurveImageList::DrawAt(CDC* pDC, int index, POINT pt) const {
  if (index < 0 || index >= GetImageCount()) return 0;
  DrawCurveIcon(pDC, IconAt(index), pt.x, pt.y);
  return 1;
}

BOOL CCurveImageList::DrawInRect(CDC* pDC, int index, const CRect& rc) const {
  if (index < 0 || index >= GetImageCount()) return 0;
  if (!pDC->IsPrinting()) {
    const std::int64_t d = rc.Width() / 2 - CCurveIcon::kSize / 2;
    DrawCurveIcon(pDC, IconAt(index), ClampedSum(rc.left, d), ClampedSum(rc.top, d));
    return 1;
  }
  CDC memory;
  CBitmap bitmap;
  if (!memory.CreateCompatibleDC(nullptr) ||
      !bitmap.CreateCompatibleBitmap(pDC, CCurveIcon::kSize, CCurveIcon::kSize))
    return 1;
  CBitmap* old = memory.SelectObject(&bitmap);
  const RECT back{0, 0, 40, 40};
  memory.FillSolidRect(&back, kPrintBackground);
  memory.SetBkMode(TRANSPARENT);
  DrawCurveIcon(&memory, IconAt(index), 0, 0);
  const int side = rc.Width() < rc.Height() ? rc.Width() : rc.Height();
  pDC->StretchBlt(rc.left, rc.top, side, side, &memory, 0, 0, kPrintedCorner, kPrintedCorner, SRCCOPY);
  if (old) memory.SelectObject(old);
  return 1;
}

BOOL CCurveImageList::DrawStretched(CDC* pDC, int index, const RECT& rc) const {
  if (index < 0 || index >= GetImageCount()) return 0;
  HCURVEICON icon = IconAt(index);
  const std::int64_t w = static_cast<std::int64_t>(rc.right) - rc.left;
  const std::int64_t h = static_cast<std::int64_t>(rc.bottom) - rc.top;
  if (!pDC || !icon || w <= 0 || h <= 0) return 1;
  // Only the pixels the context can show are walked: a target of millions
  // of pixels (a button of a wildly scaled curve) costs what the clip holds.
  RECT clip{};
  const int clipType = pDC->GetClipBox(&clip);
  if (clipType == NULLREGION || clipType == RGN_ERROR) return 1;
  const std::int64_t xFrom = std::max<std::int64_t>(0, static_cast<std::int64_t>(clip.left) - rc.left);
  const std::int64_t xTo = std::min<std::int64_t>(w, static_cast<std::int64_t>(clip.right) - rc.left);
  const std::int64_t yFrom = std::max<std::int64_t>(0, static_cast<std::int64_t>(clip.top) - rc.top);
  const std::int64_t yTo = std::min<std::int64_t>(h, static_cast<std::int64_t>(clip.bottom) - rc.top);
  CDC source(const_cast<CSurface*>(&icon->pixels));
  constexpr int n = CCurveIcon::kSize;
  for (std::int64_t y = yFrom; y < yTo; ++y) {
    const int sy = static_cast<int>(y * n / h);
    for (std::int64_t x = xFrom; x < xTo; ++x) {
      const int sx = static_cast<int>(x * n / w);
      if (icon->opaque[static_cast<std::size_t>(sy * n + sx)])
        pDC->SetPixel(static_cast<int>(rc.left + x), static_cast<int>(rc.top + y), source.GetPixel(sx, sy));
    }
  }
  return 1;
}

CCurveImageList& SharedCurveImageList() {
  static CCurveImageList list;
  if (!list.IsCreated()) {
    list.Create(CCurveIcon::kSize, CCurveIcon::kSize, 1, 0, 1);
    for (UINT id = IDI_CURVE_DRAWN_FIRST; id <= IDI_CURVE_DRAWN_LAST; ++id) list.Add(LoadCurveIcon(id));
  }
  return list;
}
