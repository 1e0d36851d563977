// The text hook of the device context. CDC keeps the text state (selected
// font object, text colour, background mode and colour, text alignment,
// current position) and hands every text call to the one registered
// ITextRenderer, which the font module implements (glyphs, metrics, layout).
// Without a registered renderer text calls draw nothing and measure zero.
//
// The renderer paints through CDC::BlendMask (coverage masks in the text
// colour, clipped like every other drawing) and CDC::FillSolidRect (opaque
// background boxes, underline and strike-out bars).
#pragma once

#include <cstdint>

#include "os/GdiTypes.h"

class CDC;
class CGdiObject;

// DrawText format flags.
constexpr unsigned DT_TOP = 0x00000000;
constexpr unsigned DT_LEFT = 0x00000000;
constexpr unsigned DT_CENTER = 0x00000001;
constexpr unsigned DT_RIGHT = 0x00000002;
constexpr unsigned DT_VCENTER = 0x00000004;
constexpr unsigned DT_BOTTOM = 0x00000008;
constexpr unsigned DT_WORDBREAK = 0x00000010;
constexpr unsigned DT_SINGLELINE = 0x00000020;
constexpr unsigned DT_EXPANDTABS = 0x00000040;
constexpr unsigned DT_TABSTOP = 0x00000080;
constexpr unsigned DT_NOCLIP = 0x00000100;
constexpr unsigned DT_EXTERNALLEADING = 0x00000200;
constexpr unsigned DT_CALCRECT = 0x00000400;
constexpr unsigned DT_NOPREFIX = 0x00000800;
constexpr unsigned DT_INTERNAL = 0x00001000;
constexpr unsigned DT_EDITCONTROL = 0x00002000;
constexpr unsigned DT_PATH_ELLIPSIS = 0x00004000;
constexpr unsigned DT_END_ELLIPSIS = 0x00008000;
constexpr unsigned DT_MODIFYSTRING = 0x00010000;
constexpr unsigned DT_WORD_ELLIPSIS = 0x00040000;
constexpr unsigned DT_HIDEPREFIX = 0x00100000;

// Text alignment of TextOut (SetTextAlign).
constexpr unsigned TA_NOUPDATECP = 0;
constexpr unsigned TA_UPDATECP = 1;
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;

// Stock font indices (GetStockObject / SelectStockObject).
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

// Font metrics in logical units (the ANSI record, character fields as bytes).
struct TEXTMETRIC {
  std::int32_t tmHeight = 0;
  std::int32_t tmAscent = 0;
  std::int32_t tmDescent = 0;
  std::int32_t tmInternalLeading = 0;
  std::int32_t tmExternalLeading = 0;
  std::int32_t tmAveCharWidth = 0;
  std::int32_t tmMaxCharWidth = 0;
  std::int32_t tmWeight = 0;
  std::int32_t tmOverhang = 0;
  std::int32_t tmDigitizedAspectX = 0;
  std::int32_t tmDigitizedAspectY = 0;
  std::uint8_t tmFirstChar = 0;
  std::uint8_t tmLastChar = 0;
  std::uint8_t tmDefaultChar = 0;
  std::uint8_t tmBreakChar = 0;
  std::uint8_t tmItalic = 0;
  std::uint8_t tmUnderlined = 0;
  std::uint8_t tmStruckOut = 0;
  std::uint8_t tmPitchAndFamily = 0;
  std::uint8_t tmCharSet = 0;
};

class ITextRenderer {
public:
  virtual ~ITextRenderer() = default;

  // Text is GBK bytes; length is in bytes. The font is dc.GetCurrentFont():
  // the selected font object, or null for the default font.

  // Draws at (x, y) in logical coordinates, placed by dc.GetTextAlign();
  // with TA_UPDATECP the text starts at, and advances, the current position.
  virtual bool TextOut(CDC& dc, int x, int y, const char* text, int length) = 0;
  // DrawText layout in *rect (logical coordinates) with the DT_ flags;
  // returns the height of the text. DT_CALCRECT measures and updates *rect
  // without drawing.
  virtual int DrawText(CDC& dc, const char* text, int length, RECT* rect, unsigned format) = 0;
  virtual SIZE GetTextExtent(const CDC& dc, const char* text, int length) = 0;
  virtual bool GetTextMetrics(const CDC& dc, TEXTMETRIC* metrics) = 0;
  // The stock font object of a stock index, or null when the index names
  // none; owned by the renderer and never deleted by callers.
  virtual CGdiObject* GetStockFont(int /*index*/) { return nullptr; }
};

// Registers the renderer that all device contexts use (null unregisters).
// Set by the program's start-up and by tests; read on the UI thread.
void SetTextRenderer(ITextRenderer* renderer);
ITextRenderer* GetTextRenderer();
