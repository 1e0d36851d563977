// PNG output of surfaces, read back with libpng.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "gdi/PngWriter.h"
#include "gdi/Surface.h"
#include "support/ScopedTempDir.h"

namespace {

// Reads an RGB image back; false when libpng refuses it.
bool ReadBack(png_image& image, std::vector<png_byte>& rgb) {
  // The format must be set before the size is taken, because PNG_IMAGE_SIZE works from it: at
  // three bytes a pixel a 5 by 3 image needs 45 bytes.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows, top row first, which the index in ExpectSame
  // relies on.
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Each pixel gets its own colour, so mirrored rows or swapped channels would show; (4, 2) is
// RGB(200, 200, 213).
CSurface Pattern() {
  CSurface s(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.SetPixel(x, y, RGB(x * 50, y * 100, 255 - x * 10 - y));
  return s;
}

// The sizes are asserted first because the index into rgb is computed from the surface's width and
// height.
void ExpectSame(const CSurface& s, const png_image& image, const std::vector<png_byte>& rgb) {
  ASSERT_EQ(image.width, static_cast<png_uint_32>(s.Width()));
  ASSERT_EQ(image.height, static_cast<png_uint_32>(s.Height()));
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      // For (4, 2) the offset is (2 * 5 + 4) * 3 = 42, the last pixel of the 45 bytes.
      const png_byte* p = &rgb[static_cast<size_t>((y * s.Width() + x) * 3)];
      EXPECT_EQ(RGB(p[0], p[1], p[2]), s.GetPixel(x, y)) << x << "," << y;
    }
}

TEST(PngWriter, WrittenFileReadsBackPixelForPixel) {
  const ScopedTempDir dir("pngtest.");
  const std::string file = dir.String() + "/shot.png";
  const CSurface s = Pattern();
  std::string error;
  ASSERT_TRUE(WriteSurfacePng(s, file, &error)) << error;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
  // This has to come before ReadBack, which overwrites the format found in the file.
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
  std::vector<png_byte> rgb;
  ASSERT_TRUE(ReadBack(image, rgb));
  ExpectSame(s, image, rgb);
}

TEST(PngWriter, EncodedBytesDecodeToTheSamePixels) {
  const CSurface s = Pattern();
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodeSurfacePng(s, bytes));
  // Stops the test here if there are too few bytes for the signature comparison.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  std::vector<png_byte> rgb;
  ASSERT_TRUE(ReadBack(image, rgb));
  ExpectSame(s, image, rgb);
}

TEST(PngWriter, EmptySurfaceAndBadPathFailWithAReason) {
  const ScopedTempDir dir("pngtest.");
  std::string error;
  EXPECT_FALSE(WriteSurfacePng(CSurface(), dir.String() + "/empty.png", &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(WriteSurfacePng(Pattern(), dir.String() + "/missing/dir/x.png", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  // Filled beforehand, so that the final check proves a failed encode empties the output.
  std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_FALSE(EncodeSurfacePng(CSurface(0, 4), bytes));
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
