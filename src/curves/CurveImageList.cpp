#include "curves/CurveImageList.h"

#include <cstdlib>

#include "gdi/Dc.h"

namespace {

constexpr std::uint32_t kInk = 0x00000000;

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

}  // namespace

bool CCurveImageList::Create(int cx, int cy, int initial, int /*grow*/) {
  if (cx <= 0 || cy <= 0) return false;
  m_cx = cx;
  m_cy = cy;
  m_images.clear();
  m_images.reserve(static_cast<std::size_t>(initial > 0 ? initial : 0));
  return true;
}

int CCurveImageList::Add(const CSurface& icon) {
  if (!IsCreated() || icon.Width() <= 0 || icon.Height() <= 0) return -1;
  CSurface image(m_cx, m_cy, kCurveImageKey);
  for (int y = 0; y < m_cy; ++y)
    for (int x = 0; x < m_cx; ++x) {
      const int sx = x * icon.Width() / m_cx, sy = y * icon.Height() / m_cy;
      image.Row(y)[x] = icon.Row(sy)[sx];
    }
  m_images.push_back(std::move(image));
  return static_cast<int>(m_images.size()) - 1;
}

void CCurveImageList::Draw(CDC* pDC, int index, const RECT& rect) const {
  if (pDC == nullptr || index < 0 || index >= GetImageCount()) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  const CSurface& image = m_images[static_cast<std::size_t>(index)];
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = image.Row(y * m_cy / h);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = row[x * m_cx / w];
      if (c != kCurveImageKey) pDC->SetPixel(rect.left + x, rect.top + y, c);
    }
  }
}

void CCurveImageList::Draw(CDC* pDC, int index, POINT pt) const {
  Draw(pDC, index, RECT{pt.x, pt.y, pt.x + m_cx, pt.y + m_cy});
}

CSurface LoadCurveIcon(UINT id) {
  if (id < IDI_CURVE_FIRST || id > IDI_CURVE_LAST) return CSurface();
  CSurface s(32, 32, kCurveImageKey);
  switch (id - IDI_CURVE_FIRST) {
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
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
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
  return s;
}

CCurveImageList& SharedCurveImageList() {
  static CCurveImageList list;
  if (!list.IsCreated()) {
    list.Create(32, 32, 0, 1);
    for (UINT id = IDI_CURVE_FIRST; id <= IDI_CURVE_LAST; ++id) list.Add(LoadCurveIcon(id));
  }
  return list;
}
