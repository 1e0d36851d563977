// Helpers of the font and text tests: LOGFONTs from UTF-8 face names, GBK
// texts from UTF-8 literals, and measurements of the ink on a surface.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "os/Encoding.h"
#include "gdi/Font.h"
#include "os/LogFont.h"
#include "gdi/Surface.h"

namespace texttest {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0;

inline LOGFONT MakeLogFont(int height, const char* faceUtf8, int weight = FW_NORMAL) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::string gbk = Utf8ToGbk(faceUtf8);
  std::strncpy(lf.lfFaceName, gbk.c_str(), LF_FACESIZE - 1);
  return lf;
}

inline std::shared_ptr<CRenderFont> FontOf(const LOGFONT& lf) { return CRenderFont::Get(lf); }

// A GBK text from a UTF-8 literal.
inline std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// Pixels of the surface that differ from the background inside [x0,x1)x[y0,y1).
inline int InkCount(const CSurface& s, COLORREF bg = kWhite, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = s.Width();
  if (y1 < 0) y1 = s.Height();
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (s.GetPixel(x, y) != bg) ++n;
  return n;
}

// The bounding box of the pixels that differ from the background; all zero
// when there are none.
inline RECT InkBox(const CSurface& s, COLORREF bg = kWhite) {
  RECT r{s.Width(), s.Height(), -1, -1};
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.GetPixel(x, y) != bg) {
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x + 1 > r.right) r.right = x + 1;
        if (y + 1 > r.bottom) r.bottom = y + 1;
      }
  if (r.right < 0) return RECT{};
  return r;
}

}  // namespace texttest
