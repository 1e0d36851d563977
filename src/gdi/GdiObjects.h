// Pens, brushes and device-dependent bitmaps of the drawing layer, the stock
// objects and the system colours of the classic three-dimensional look.
// LOGPEN and LOGBRUSH have the stored layouts that graphic objects read from
// project data (16 and 12 bytes).
#pragma once

#include <cstdint>
#include <memory>

#include "gdi/GdiObject.h"
#include "os/GdiTypes.h"

class CDC;
class CSurface;

// Pen styles.
constexpr std::uint32_t PS_SOLID = 0;
constexpr std::uint32_t PS_DASH = 1;
constexpr std::uint32_t PS_DOT = 2;
constexpr std::uint32_t PS_DASHDOT = 3;
constexpr std::uint32_t PS_DASHDOTDOT = 4;
constexpr std::uint32_t PS_NULL = 5;
constexpr std::uint32_t PS_INSIDEFRAME = 6;

// Brush styles and hatches.
constexpr std::uint32_t BS_SOLID = 0;
constexpr std::uint32_t BS_NULL = 1;
constexpr std::uint32_t BS_HOLLOW = BS_NULL;
constexpr std::uint32_t BS_HATCHED = 2;
constexpr std::int32_t HS_HORIZONTAL = 0;  // -----
constexpr std::int32_t HS_VERTICAL = 1;    // |||||
constexpr std::int32_t HS_FDIAGONAL = 2;   // \\\\\ (down from left to right)
constexpr std::int32_t HS_BDIAGONAL = 3;   // ///// (up from left to right)
constexpr std::int32_t HS_CROSS = 4;       // +++++
constexpr std::int32_t HS_DIAGCROSS = 5;   // xxxxx

// Stock object indices.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

// System colour indices of the classic look.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;

// The colour of a system colour index; black for an unknown index.
COLORREF GetSysColor(int index);

struct LOGPEN {
  std::uint32_t lopnStyle = 0;
  POINT lopnWidth;  // x is the width; y is not used
  COLORREF lopnColor = 0;
};
static_assert(sizeof(LOGPEN) == 16, "LOGPEN is the 16-byte stored record");

struct LOGBRUSH {
  std::uint32_t lbStyle = 0;
  COLORREF lbColor = 0;
  std::int32_t lbHatch = 0;
};
static_assert(sizeof(LOGBRUSH) == 12, "LOGBRUSH is the 12-byte stored record");

class CPen : public CGdiObject {
public:
  CPen() = default;
  CPen(std::uint32_t style, int width, COLORREF color) { CreatePen(style, width, color); }
  int GetObjectType() const override { return OBJ_PEN; }

  // Styles PS_SOLID to PS_INSIDEFRAME; any other style fails. A width of 0
  // or less is a one-pixel pen. Replaces what the pen held before.
  bool CreatePen(std::uint32_t style, int width, COLORREF color);
  bool CreatePenIndirect(const LOGPEN* logPen);
  bool GetLogPen(LOGPEN* logPen) const;
  const LOGPEN& LogPen() const { return m_log; }

private:
  friend struct StockObjects;
  LOGPEN m_log;
};

class CBrush : public CGdiObject {
public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  int GetObjectType() const override { return OBJ_BRUSH; }

  bool CreateSolidBrush(COLORREF color);
  // Hatches HS_HORIZONTAL to HS_DIAGCROSS; any other index fails.
  bool CreateHatchBrush(int hatch, COLORREF color);
  // BS_SOLID, BS_NULL and BS_HATCHED; pattern and other styles fail.
  bool CreateBrushIndirect(const LOGBRUSH* logBrush);
  bool CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }
  bool GetLogBrush(LOGBRUSH* logBrush) const;
  const LOGBRUSH& LogBrush() const { return m_log; }

private:
  friend struct StockObjects;
  LOGBRUSH m_log;
};

// A device-dependent bitmap: a 32-bit picture that a memory device context
// draws into once the bitmap is selected. A bitmap is selected into at most
// one device context; destroying it deselects it.
class CBitmap : public CGdiObject {
public:
  CBitmap();
  ~CBitmap() override;
  int GetObjectType() const override { return OBJ_BITMAP; }

  // A width x height picture, black, for the given DC (may be null).
  bool CreateCompatibleBitmap(CDC* dc, int width, int height);
  bool CreateBitmap(int width, int height);
  SIZE GetSize() const;
  CSurface* GetSurface() { return m_surface.get(); }
  const CSurface* GetSurface() const { return m_surface.get(); }
  CDC* GetSelectedInto() const { return m_pSelectedInto; }

protected:
  void OnDelete() override;

private:
  friend class CDC;
  friend struct StockObjects;
  std::unique_ptr<CSurface> m_surface;
  CDC* m_pSelectedInto = nullptr;
};

// The stock object of an index: the brushes 0 to 5, the pens 6 to 8, and the
// stock fonts of the registered text renderer; null for an unknown index.
// The default bitmap of memory DCs is GetStockBitmap().
CGdiObject* GetStockObject(int index);
CBitmap* GetStockBitmap();
