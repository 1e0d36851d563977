// The primitive shapes: each adds a few fields to the graphic object base
// and reads them right after the base part, in the project stream
// (LoadTail) and in the archive form (Serialize) through one template over
// either reader (ReadTail), with the archive form's differences beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/Dib.h"
#include "gdi/GdiObjects.h"
#include "graphics/DrawObj.h"
#include "os/LogFont.h"

class CDrawRect : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
  bool IsCoverClass() const override { return true; }
};
class CDrawEllipse : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawDiamond : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawSeal : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawPlane1 : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawPlane2 : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawPlane3 : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};

class CDrawRoundRect : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t m_nCornerWidth = 0;
  std::int32_t m_nCornerHeight = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

class CDrawHalfBox : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t m_nCornerWidth = 0;
  std::int32_t m_nCornerHeight = 0;
  std::int32_t m_bVerticalSplit = 0;
  std::int32_t m_nHalf = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

class CDrawLine : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  bool IsOutsideClip(CDC* pClipDC) const override;

  CRect m_rcBounds;
  BYTE m_bVertical = 0;
  BYTE m_bHorizontal = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
};

// Shapes whose geometry is a list of points: the polygon and the pipeline.
// Both keep, when they have connections, the points relative to the
// rectangle's corner at load time and that rectangle's size, from which the
// size connection resizes them.
class CDrawPointShape : public CDrawObj {
public:
  void DrawInRect(CDC* pDC, CDC* pClipDC, CRect rcTarget) override;
  void SetRect(const CRect* pRect) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;
  bool HasBasePoints() const { return m_bHasBasePoints; }

  std::int32_t m_nPoints = 0;
  std::vector<POINT> m_pPoints;
  std::vector<POINT> m_pBasePoints;
  SIZE m_szBase;

protected:
  // Reads n points, with room for at least `capacity`; with makeBase the
  // base points follow when the object has connections.
  template <class R>
  bool ReadPoints(R& in, std::int32_t capacity, bool makeBase);
  void MakeBasePoints();
  // The rectangle after the points moved.
  virtual CRect PointBounds() const = 0;

private:
  bool m_bHasBasePoints = false;
};

class CDrawPoly : public CDrawPointShape {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t GetSpecialKind() const override { return 3; }
  bool IsOutsideClip(CDC* pClipDC) const override;
  void MoveBy(std::int32_t dx, std::int32_t dy);

  std::int32_t m_nCapacity = 0;
  std::int32_t m_bClosed = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
  CRect PointBounds() const override;
};

// The pipeline: a path of horizontal and vertical segments drawn as a band
// m_nWidth pixels wide on the right-hand side of the direction of travel.
class CDrawGuan : public CDrawPointShape {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  // The band's outline: 2n points, the offset side forward, then the path
  // backwards.
  std::vector<POINT> GetOutline() const;
  void GetOutlineBounds(CRect* pOut) const;
  void DrawOutline(CDC* pDC) const;

  std::int32_t m_nWidth = 4;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
  CRect PointBounds() const override;
};

class CDrawLabel : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  CDrawLabel();
  std::int32_t GetSpecialKind() const override { return 2; }
  // The connections see -1 in place of any reason below 1.
  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  // Property 7 is the label's text; the others are the base's.
  bool SetProperty(CObjPropRecord* pRecord) override;
  bool GetProperty(CObjPropRecord* pRecord) override;
  bool IsCoverClass() const override { return true; }

  CString m_strText;
  COLORREF m_crText = 0;
  std::int32_t m_nAlign = 0;
  LOGFONT m_lfFont;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

class CDrawBitmap : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  COwnerBitmap m_Bitmap;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

class CDrawArc : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  POINT m_ptEnd;
  POINT m_ptStart;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

// Shapes with a percentage and a direction.
class CDrawPercentDirShape : public CDrawObj {
public:
  void Serialize(CArchive& ar) override;
  std::int32_t m_nPercent = 0;
  std::int32_t m_nDirection = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};
class CDrawParallelogram : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawTrapezoid : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawPentagon : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawHexagon : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawIsoscelestriangle : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawArrow1 : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawArrow2 : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawPentagon3D : public CDrawPercentDirShape {
  DECLARE_DRAW_CLASS()
  // The shaded shapes' default colours come before the own fields.
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
};

class CDrawPercentShape : public CDrawObj {
public:
  void Serialize(CArchive& ar) override;
  std::int32_t m_nPercent = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};
class CDrawOctagon : public CDrawPercentShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawCross : public CDrawPercentShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};

class CDrawDirShape : public CDrawObj {
public:
  void Serialize(CArchive& ar) override;
  std::int32_t m_nDirection = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};
class CDrawRighttrigngle : public CDrawDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawStar : public CDrawDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};
class CDrawArrow3 : public CDrawDirShape {
  DECLARE_DRAW_CLASS()
  void Draw(CDC* pDC, CDC* pClipDC) override;
};

class CDrawBalloon : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t m_nTailSide = 0;
  std::int32_t m_nTailEnd = 0;
  std::int32_t m_nTailPercent = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

class CDrawCube : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t m_nPercent = 0;
  std::int32_t m_bDepthRight = 0;
  std::int32_t m_bDepthUp = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

// Straight shaded pipe sections, with the picture cache of their drawing.
class CDrawPipe : public CDrawObj {
public:
  void Serialize(CArchive& ar) override;
  // Copies the cached picture to the DC, painting the cache first when the
  // size or a colour changed; a printing DC, or a picture the cache cannot
  // hold, gets the pipe painted directly.
  void Draw(CDC* pDC, CDC* pClipDC) override;
  // Paints the pipe into the DC at *pRect, which is normalised on the way.
  void RenderPipe(CDC* pDC, CRect* pRect);
  // Make or renew the cache for the current size and colours; false when
  // it cannot be had, and the pipe must be painted directly.
  bool BuildPipeCache(CDC* pDC);
  bool RefreshPipeCache(CDC* pDC);

  std::int32_t m_nOrientation = 0;
  std::int32_t m_bCacheValid = 0;
  std::int32_t m_nCacheWidth = 0;
  std::int32_t m_nCacheHeight = 0;
  COLORREF m_crCachePen = 0;
  COLORREF m_crCacheBrush = 0;
  CBitmap m_bmpCache;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};
class CDrawPipe1 : public CDrawPipe {
  DECLARE_DRAW_CLASS()
};
class CDrawPipe2 : public CDrawPipe {
  DECLARE_DRAW_CLASS()
};

class CDrawPipe3 : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t m_nCorner = 0;
  std::int32_t m_nArmHeight = 0;
  std::int32_t m_nArmWidth = 0;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

class CDrawBall3D : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  // Paints the rings into *pRect, which is normalised on the way.
  void ShadeBall(CDC* pDC, CRect* pRect);
  std::int32_t m_nKept1 = 0;  // stored and kept, not interpreted
  std::int32_t m_nKept2 = 0;
  CBitmap m_bmpCache;

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

class CDrawCircle3D : public CDrawObj {
  DECLARE_DRAW_CLASS()
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t m_nRingPermille = 0;
  std::int32_t m_nKept = 0;  // stored and kept, not interpreted

protected:
  bool LoadTail(CGraphReader& in) override;
  template <class R>
  bool ReadTail(R& in);
};

// A placeholder that reads nothing, not even the base part.
class CDrawOleObj : public CDrawObj {
  DECLARE_DRAW_CLASS()
  bool LoadFromStream(CGraphReader& in) override;
  void Serialize(CArchive& ar) override;

  SIZE m_szOle;
  std::int32_t m_nOle = 0;
};
