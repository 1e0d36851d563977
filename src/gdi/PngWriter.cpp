/*
 * Turns a surface into an 8-bit RGB PNG, either in a file or in a byte vector. Both functions
 * reject an empty surface, repack the pixels with ToRgb and pass them to libpng's simplified write
 * calls through a CPngImage guard. Failures return false and put a text in the optional error
 * string.
 */
#include "gdi/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gdi/Surface.h"

namespace {

struct FileCloser {
  // Serves the early returns, where the close result no longer matters; the success path closes
  // the file itself.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The simplified libpng interface reports errors through the image's message
// and needs no longjmp; the image is released on every path by this guard.
class CPngImage {
public:
  explicit CPngImage(const CSurface& surface) {
    // libpng expects the structure zeroed before the version is set; its internal pointer must
    // start as null. That pointer is also why copying is disabled: two copies would free the same
    // state.
    std::memset(&m_image, 0, sizeof m_image);
    m_image.version = PNG_IMAGE_VERSION;
    m_image.width = static_cast<png_uint_32>(surface.Width());
    m_image.height = static_cast<png_uint_32>(surface.Height());
    m_image.format = PNG_FORMAT_RGB;
  }
  ~CPngImage() { png_image_free(&m_image); }
  CPngImage(const CPngImage&) = delete;
  CPngImage& operator=(const CPngImage&) = delete;

  png_image* get() { return &m_image; }
  std::string Message() const { return m_image.message; }

private:
  png_image m_image;
};

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The surface's pixels as packed R, G, B bytes, rows top-down.
std::vector<std::uint8_t> ToRgb(const CSurface& surface) {
  const int w = surface.Width();
  const int h = surface.Height();
  std::vector<std::uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = surface.Row(y);
    for (int x = 0; x < w; ++x) {
      // The top byte is dropped: 0x00112233 becomes the bytes 0x11, 0x22, 0x33.
      const std::uint32_t p = row[x];
      *out++ = static_cast<std::uint8_t>(p >> 16);
      *out++ = static_cast<std::uint8_t>(p >> 8);
      *out++ = static_cast<std::uint8_t>(p);
    }
  }
  return rgb;
}

bool CheckSurface(const CSurface& surface, std::string* error) {
  if (surface.Width() <= 0 || surface.Height() <= 0) {
    SetError(error, "empty surface");
    return false;
  }
  return true;
}

}  // namespace

bool WriteSurfacePng(const CSurface& surface, const std::string& path, std::string* error) {
  if (!CheckSurface(surface, error)) return false;
  const std::vector<std::uint8_t> rgb = ToRgb(surface);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    SetError(error, path + ": " + std::strerror(errno));
    return false;
  }
  CPngImage image(surface);
  // The stride counts bytes here, 300 for a width of 100; its positive sign tells libpng that the
  // rows run top-down.
  const png_int_32 stride = static_cast<png_int_32>(surface.Width() * 3);
  if (!png_image_write_to_stdio(image.get(), file.get(), 0, rgb.data(), stride, nullptr)) {
    SetError(error, path + ": " + image.Message());
    return false;
  }
  // Buffered data may reach the disk only at the close, so a full disk can show up here. Releasing
  // the pointer first lets the result be checked and prevents a second close.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) {
    SetError(error, path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool EncodeSurfacePng(const CSurface& surface, std::vector<std::uint8_t>& out, std::string* error) {
  // Cleared before any check, so a failed call leaves the vector empty.
  out.clear();
  if (!CheckSurface(surface, error)) return false;
  const std::vector<std::uint8_t> rgb = ToRgb(surface);
  const png_int_32 stride = static_cast<png_int_32>(surface.Width() * 3);
  png_alloc_size_t size = 0;
  {
    CPngImage probe(surface);
    // With a null buffer libpng writes nothing and only reports the size needed. The probe has its
    // own image, so the real write starts from fresh state.
    if (!png_image_write_to_memory(probe.get(), nullptr, &size, 0, rgb.data(), stride, nullptr)) {
      SetError(error, probe.Message());
      return false;
    }
  }
  out.resize(size);
  CPngImage image(surface);
  if (!png_image_write_to_memory(image.get(), out.data(), &size, 0, rgb.data(), stride, nullptr)) {
    SetError(error, image.Message());
    out.clear();
    return false;
  }
  // The second call sets size to the bytes actually written, and the vector is cut to that.
  out.resize(size);
  return true;
}
