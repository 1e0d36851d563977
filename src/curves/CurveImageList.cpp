#include "curves/CurveImageList.h"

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

// The icons read so far by number (failed reads too, as null): they are
// shared by every list and live as long as the program.
std::map<UINT, std::unique_ptr<CCurveIcon>>& IconCache() {
  static std::map<UINT, std::unique_ptr<CCurveIcon>> cache;
  return cache;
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
  auto& cache = IconCache();
  auto found = cache.find(id);
  if (found != cache.end()) return found->second.get();
  CString path = GetAppDirectory();
  path.AppendFormat("\\CurveIcons\\%u.bmp", id);
  std::vector<BYTE> bytes;
  auto icon = std::make_unique<CCurveIcon>();
  if (ReadRegularFile(path, kMaxIconFileBytes, bytes) != ReadWholeFileStatus::ok ||
      !MakeCurveIcon(bytes.data(), bytes.size(), *icon))
    icon.reset();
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

BOOL CCurveImageList::DrawAt(CDC* pDC, int index, POINT pt) {
  if (index < 0 || index >= GetImageCount()) return 0;
  DrawCurveIcon(pDC, IconAt(index), pt.x, pt.y);
  return 1;
}

BOOL CCurveImageList::DrawInRect(CDC* pDC, int index, const CRect& rc) {
  if (index < 0 || index >= GetImageCount()) return 0;
  if (!pDC->IsPrinting()) {
    const int d = rc.Width() / 2 - CCurveIcon::kSize / 2;
    DrawCurveIcon(pDC, IconAt(index), rc.left + d, rc.top + d);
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
