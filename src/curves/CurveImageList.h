// CCurveImageList: the images of the curve objects (the paging button faces
// and the zoom handles), shared by every curve of the process. Images are
// 32 x 32 pictures with a transparent key colour; the curve icons 1257 to
// 1266 are drawn here (black glyphs on the key colour).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/Surface.h"
#include "os/WinTypes.h"

class CDC;

// The colour that a curve image leaves transparent.
constexpr std::uint32_t kCurveImageKey = 0x00FF00FF;
// The first and last curve icon resource.
constexpr UINT IDI_CURVE_FIRST = 1257;
constexpr UINT IDI_CURVE_LAST = 1266;

class CCurveImageList {
public:
  CCurveImageList() = default;
  CCurveImageList(const CCurveImageList&) = delete;
  CCurveImageList& operator=(const CCurveImageList&) = delete;

  // Makes the list empty for images of cx x cy (the growth is the list's).
  bool Create(int cx, int cy, int initial, int grow);
  bool IsCreated() const { return m_cx > 0; }
  // Adds an icon (resized to the image size); its index, -1 for an empty icon.
  int Add(const CSurface& icon);
  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  // Draws image index stretched into the rectangle, or at its size at the
  // point; an index outside the list draws nothing.
  void Draw(CDC* pDC, int index, const RECT& rect) const;
  void Draw(CDC* pDC, int index, POINT pt) const;

private:
  int m_cx = 0;
  int m_cy = 0;
  std::vector<CSurface> m_images;
};

// The curve icon of that resource id (32 x 32); empty for another id.
CSurface LoadCurveIcon(UINT id);

// The list shared by the curve objects; the first call creates it with the
// ten curve icons.
CCurveImageList& SharedCurveImageList();
