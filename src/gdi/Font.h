// Fonts of the drawing layer: a realised font made from the 60-byte LOGFONT
// (CRenderFont: the matched FreeType faces at the requested size, metrics and
// a glyph cache) and CFont, the font object that is selected into a device
// context.
//
// Rules of the LOGFONT:
// - lfHeight < 0: the em height is -lfHeight pixels; lfHeight > 0: the cell
//   height (ascent + descent) is lfHeight pixels; 0: the default, an em of
//   12 pixels.
// - lfWidth > 0 stretches the glyphs horizontally so that the average
//   character width becomes lfWidth.
// - lfWeight >= 600 is bold: a bold face when one is installed, otherwise
//   the outlines are emboldened (whole pixels wider, so advances stay
//   integral). lfItalic: an italic face or a slanted outline.
// - lfEscapement (tenths of a degree, counter-clockwise) rotates the text and
//   each glyph; lfOrientation is not used separately.
// - lfFaceName is GBK. Chinese face names ("宋体", "黑体", "楷体_GB2312", any
//   name with non-ASCII bytes, their Latin spellings such as "SimSun") and
//   fonts of the Chinese character sets go to the installed CJK face
//   (WenQuanYi Zen Hei); Latin names are matched through fontconfig.
//   Characters that the matched face lacks come from the CJK face.
//
// Rendering: glyphs are hinted and rendered as one-bit masks (coverage 0 or
// 255) for every quality except ANTIALIASED_QUALITY and the ClearType
// qualities, which give grey coverage. One-bit text is exactly the text
// colour on every pixel it touches, so drawing tests and XOR-free redraws
// are exact and stable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gdi/GdiObject.h"
#include "gdi/TextRenderer.h"
#include "os/Encoding.h"  // DecodeGbkText, the text the fonts draw
#include "os/GdiTypes.h"
#include "os/LogFont.h"

class CFontEngine;
class CFtFace;

constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;

constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t SYMBOL_CHARSET = 2;
constexpr std::uint8_t GB2312_CHARSET = 134;
constexpr std::uint8_t CHINESEBIG5_CHARSET = 136;
constexpr std::uint8_t OEM_CHARSET = 255;

constexpr std::uint8_t DEFAULT_QUALITY = 0;
constexpr std::uint8_t DRAFT_QUALITY = 1;
constexpr std::uint8_t PROOF_QUALITY = 2;
constexpr std::uint8_t NONANTIALIASED_QUALITY = 3;
constexpr std::uint8_t ANTIALIASED_QUALITY = 4;
constexpr std::uint8_t CLEARTYPE_QUALITY = 5;
constexpr std::uint8_t CLEARTYPE_NATURAL_QUALITY = 6;

constexpr std::uint8_t DEFAULT_PITCH = 0;
constexpr std::uint8_t FIXED_PITCH = 1;
constexpr std::uint8_t VARIABLE_PITCH = 2;
constexpr std::uint8_t FF_DONTCARE = 0x00;
constexpr std::uint8_t FF_ROMAN = 0x10;
constexpr std::uint8_t FF_SWISS = 0x20;
constexpr std::uint8_t FF_MODERN = 0x30;
constexpr std::uint8_t FF_SCRIPT = 0x40;
constexpr std::uint8_t FF_DECORATIVE = 0x50;

// The em height of a LOGFONT with lfHeight 0.
constexpr int kDefaultFontEm = 12;

// One rendered glyph: an 8-bit coverage mask placed relative to the pen
// position on the baseline, and the advance of the pen.
struct CGlyph {
  int left = 0;        // mask's left column relative to the pen x
  int top = 0;         // mask's top row relative to the baseline (down is positive)
  int width = 0;
  int height = 0;
  int advance = 0;     // unrotated advance in whole pixels
  std::unique_ptr<std::uint8_t[]> mask;  // width x height bytes, rows top-down
};

// A LOGFONT realised at its size: faces, metrics and glyphs. Shared between
// every CFont made from the same LOGFONT; safe to use from several threads.
class CRenderFont {
public:
  // The realised font of a LOGFONT, from the process-wide cache; null when no
  // face at all can be loaded.
  static std::shared_ptr<CRenderFont> Get(const LOGFONT& logFont);

  ~CRenderFont();
  CRenderFont(const CRenderFont&) = delete;
  CRenderFont& operator=(const CRenderFont&) = delete;

  const LOGFONT& GetLogFont() const { return m_log; }
  const TEXTMETRIC& Metrics() const { return m_metrics; }
  // Family and file of the primary face, for diagnostics and tests.
  const std::string& FamilyName() const;
  const std::string& FilePath() const;
  bool IsSyntheticBold() const { return m_syntheticBold; }
  bool IsSyntheticItalic() const { return m_syntheticItalic; }
  bool IsGrey() const { return m_grey; }

  // Escapement as an angle in tenths of a degree (0 when unrotated).
  int Escapement() const { return m_escapement; }
  double CosAngle() const { return m_cos; }
  double SinAngle() const { return m_sin; }

  // The glyph of a character; the pointer stays valid as long as the font.
  const CGlyph& Glyph(char32_t ch) const;
  int Advance(char32_t ch) const { return Glyph(ch).advance; }

  // Width of a run of characters (sum of advances) and of GBK text.
  int TextWidth(const char32_t* text, size_t count) const;
  SIZE GetTextExtent(const char* gbk, int length) const;

  // Underline and strike-out bars: the top row relative to the baseline (down
  // is positive) and the thickness in pixels.
  int UnderlineOffset() const { return m_underlineOffset; }
  int UnderlineThickness() const { return m_underlineThickness; }
  int StrikeOffset() const { return m_strikeOffset; }
  int StrikeThickness() const { return m_strikeThickness; }

private:
  friend class CFontEngine;
  struct CFaceSize;
  struct CGlyphCache;
  // Only the font cache makes realised fonts.
  struct CPassKey {
    explicit CPassKey() = default;
  };

public:
  explicit CRenderFont(CPassKey);

private:
  bool Realise(CFontEngine& engine, const LOGFONT& lf);
  void RenderGlyph(char32_t ch, CGlyph& out) const;

  LOGFONT m_log{};
  TEXTMETRIC m_metrics;
  std::unique_ptr<CFaceSize> m_primary;
  std::unique_ptr<CFaceSize> m_fallback;  // the CJK face, when the primary is another
  std::unique_ptr<CGlyphCache> m_cache;
  bool m_grey = false;
  bool m_syntheticBold = false;
  bool m_syntheticItalic = false;
  int m_boldStrength = 0;                 // 26.6 pixels added to the width
  int m_escapement = 0;
  double m_cos = 1.0;
  double m_sin = 0.0;
  int m_underlineOffset = 1;
  int m_underlineThickness = 1;
  int m_strikeOffset = -3;
  int m_strikeThickness = 1;
};

// The font object of the device context.
class CFont : public CGdiObject {
public:
  CFont() = default;
  ~CFont() override = default;
  int GetObjectType() const override { return OBJ_FONT; }

  bool CreateFontIndirect(const LOGFONT* logFont);
  bool CreateFont(int height, int width, int escapement, int orientation, int weight, std::uint8_t italic,
                  std::uint8_t underline, std::uint8_t strikeOut, std::uint8_t charSet, std::uint8_t outPrecision,
                  std::uint8_t clipPrecision, std::uint8_t quality, std::uint8_t pitchAndFamily, const char* faceName);
  // A font of pointSize tenths of a point at 96 dots per inch.
  bool CreatePointFont(int pointSize, const char* faceName);
  // Copies the LOGFONT into *logFont; returns its size (0 when empty).
  int GetLogFont(LOGFONT* logFont) const;

  // The realised font; null while the object is empty.
  const std::shared_ptr<CRenderFont>& GetRenderFont() const { return m_font; }

  // A stock font (marked as stock: DeleteObject leaves it).
  static std::unique_ptr<CFont> MakeStock(const LOGFONT& logFont);

protected:
  void OnDelete() override { m_font.reset(); }

private:
  LOGFONT m_log{};
  std::shared_ptr<CRenderFont> m_font;
};

// The LOGFONT of the default font (lfHeight 0, the CJK face).
LOGFONT DefaultLogFont();
