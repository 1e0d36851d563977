// How a screenshot shows the default skin: the panel's pixels outside the
// view equal the skin bitmap's, unscaled, wherever the skin lies on the
// screen (below the menu strip when a bar is shown); the bitmap's key-colour
// pixels are cut away, and no key-colour pixel is anywhere on the screen.
// Include it after XvfbRuntimeSupport.h.
#pragma once

#include <string>

#include "gdi/Dib.h"
#include "gdi/Surface.h"
#include "os/File.h"
#include "os/GdiTypes.h"
#include "os/Path.h"

namespace xvfb_test {

// The default skin bitmap that the build placed beside the test program,
// decoded top row first; false when it cannot be read.
inline bool LoadDefaultSkinPicture(CSurface* picture) {
  CFile file;
  if (!file.Open(ToSystemPath((BuildDir() / "DefaultSkin.bmp").string()), CFile::modeRead)) return false;
  COwnerBitmap bitmap;
  return bitmap.ReadFromFile(&file) && bitmap.Decode(*picture);
}

// What differs between the screen and the skin whose top-left corner lies
// at `skin` on the screen.
struct SkinOnScreen {
  int wrongPixels = 0;  // panel pixels outside the view that are not the bitmap's
  int keyPixels = 0;    // key-colour pixels anywhere on the screen
  POINT firstWrong{-1, -1};  // the first wrong pixel, in skin coordinates

  bool Whole() const { return wrongPixels == 0 && keyPixels == 0; }
  std::string Describe() const {
    return std::to_string(wrongPixels) + " panel pixels differ from the skin bitmap (the first at " +
           std::to_string(firstWrong.x) + "," + std::to_string(firstWrong.y) + "), " + std::to_string(keyPixels) +
           " key-colour pixels on the screen";
  }
};

inline SkinOnScreen CompareSkin(const CSurface& screen, const CSurface& bitmap, POINT skin) {
  SkinOnScreen result;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) result.keyPixels += screen.GetPixel(x, y) == kKey ? 1 : 0;
  }
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const bool inView = x >= kViewRect.left && x < kViewRect.right && y >= kViewRect.top && y < kViewRect.bottom;
      const COLORREF want = bitmap.GetPixel(x, y);
      // Key pixels lie outside the window: what shows there is below it.
      if (inView || want == kKey) continue;
      const int sx = skin.x + x, sy = skin.y + y;
      const bool onScreen = sx >= 0 && sy >= 0 && sx < screen.Width() && sy < screen.Height();
      if (onScreen && screen.GetPixel(sx, sy) == want) continue;
      if (result.wrongPixels++ == 0) result.firstWrong = POINT{x, y};
    }
  }
  return result;
}

}  // namespace xvfb_test
