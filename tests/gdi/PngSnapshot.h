// A surface written as a PNG file and decoded again, so that pixel checks
// look at what the file holds rather than at the surface it came from.
#pragma once

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "gdi/PngWriter.h"
#include "gdi/Surface.h"

// The decoded snapshot, 8-bit RGB rows.
struct PngSnapshot {
  std::vector<png_byte> rgb;
  int width = 0;
  int height = 0;
  COLORREF At(int x, int y) const {
    const std::size_t k = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return RGB(rgb[k], rgb[k + 1], rgb[k + 2]);
  }
  // How many pixels of the colour lie in the rectangle (clipped to the image).
  int Count(COLORREF color, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top < 0 ? 0 : top; y < bottom && y < height; ++y)
      for (int x = left < 0 ? 0 : left; x < right && x < width; ++x)
        if (At(x, y) == color) ++n;
    return n;
  }
};

// Writes the surface to `path` and reads the file back into `out`.
inline bool TakePngSnapshot(const CSurface& surface, const std::string& path, PngSnapshot& out) {
  if (!WriteSurfacePng(surface, path)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}
