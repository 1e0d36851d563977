// CDrawObj: the base of everything drawn in a user window, with the state
// every graphic object shares (position, pen and brush, visibility, name,
// operating rights, list flags, event handlers, animation connections) and
// the virtual operations through which the document, the view, the
// connections and the scripts reach an object. CDrawCtrl is the base of the
// controls. Objects are read from the project stream (LoadFromStream) or
// from the archive form (Serialize, created by class name); the run time
// never writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/GdiObjects.h"
#include "graphics/DrawRect.h"
#include "graphics/ClassRecord.h"
#include "os/CString.h"
#include "os/WinTypes.h"

class CAniObj;
class CByteStream;
class CDC;
class CDrawObj;
class CDrawView;
class CEventDispatch;
class CGraphReader;
class CRgn;
struct CObjMethodRecord;
struct CObjPropRecord;
struct CRunContext;

// The user-window document as the graphic objects see it: its object list
// in z-order (index 0 lowest). The user-window document implements it.
class IDrawDocument {
public:
  virtual ~IDrawDocument() = default;
  virtual std::int32_t GetDrawObjectCount() const = 0;
  virtual CDrawObj* GetDrawObjectAt(std::int32_t index) const = 0;
  // The single user-window view, or null while there is none.
  virtual CDrawView* GetDrawView() const = 0;
  // The more-pages flag of a print job: 1 asks for one more page. Documents
  // that do not print ignore it.
  virtual void SetPrintMode(std::int32_t /*mode*/) {}
  // The run's services as the document was handed them; null for none.
  virtual const CRunContext* GetRunContext() const { return nullptr; }
};

// List flags of a graphic object.
constexpr std::int32_t LIST_REFRESH = 0x01;
constexpr std::int32_t LIST_MOUSE = 0x02;
constexpr std::int32_t LIST_PHASE1 = 0x04;
constexpr std::int32_t LIST_PHASE2 = 0x08;
constexpr std::int32_t LIST_PHASE3 = 0x10;
constexpr std::int32_t LIST_ALARM = 0x20;

// The object's pointing-hand cursor resource.
constexpr UINT IDC_DRAWOBJ_HAND = 136;

// Kind codes.
constexpr std::uint32_t DRAW_KIND_OBJECT = 0x5000;
constexpr std::uint32_t DRAW_KIND_UNIT = 0x503A;

// 1 only while the view prints a window: font sizes then follow the scale.
extern std::int32_t g_bPrintScaling;

using CEventArray = std::vector<std::unique_ptr<CEventDispatch>>;
using CAniArray = std::vector<std::unique_ptr<CAniObj>>;

class CDrawObj : public CObject {
  DECLARE_DRAW_CLASS()

  CDrawObj();
  virtual ~CDrawObj();
  CDrawObj(const CDrawObj&) = delete;
  CDrawObj& operator=(const CDrawObj&) = delete;

  virtual std::uint32_t GetKindCode() const { return DRAW_KIND_OBJECT; }
  // Draws scaled into rcTarget and leaves the position rectangle as it was.
  virtual void DrawInRect(CDC* pDC, CDC* pClipDC, CRect rcTarget);
  // The base part, then the shape's own fields; false (with the refusal in
  // the reader) when the record is bad or the stream ends inside it. A
  // stream in writing mode is left alone and answers true.
  virtual bool LoadFromStream(CGraphReader& in);
  // The archive form of the base part, loading only (storing writes
  // nothing): the document the archive is bound to, the base fields, the
  // connections by class, the list flags and, when the flags word asks for
  // it, the name and the handlers in their nested archive. Errors are thrown
  // (CArchiveException). Each class's own fields follow in its override.
  void Serialize(CArchive& ar) override;
  virtual void Draw(CDC* pDC, CDC* pClipDC);
  virtual std::int32_t GetSpecialKind() const { return 0; }
  virtual void SetRect(const CRect* pRect);
  virtual void GetRegion(CRgn* pRgn);
  virtual void GetRect(CRect* pOut) const { *pOut = m_rcPos; }
  virtual void OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y);
  virtual HCURSOR GetCursor(std::int32_t x, std::int32_t y);
  virtual void OnDblClick(CDrawView* pView, UINT nFlags, POINT* pPoint);
  virtual void SaveSize(CByteStream& stream);
  virtual void RestoreSize(CByteStream& stream);
  virtual void ScaleTo(CRect rcRef);
  virtual void ScaleFrom(CRect rcRef);
  // Runs every animation connection with the reason (a periodic refresh,
  // a mouse step, a hot key) and answers their answers OR-ed: nonzero when
  // the object changed and must be redrawn. The view is not passed on.
  virtual std::int32_t Update(CDrawView* pView, std::int32_t nReason);

  // True when the logged-in user may operate the object: always for a
  // rights mask of 0, else when the mask shares a bit with the user's group
  // mask (false without a run's data centre).
  bool IsOperable() const;
  // Binds every connection to this object, in order: once the object has
  // its final rectangle in its window.
  void BindConnections();
  // The script interface. Set and get mark the record handled when they
  // know its property id; set answers true, get answers false (the value
  // travels in the record). Neither redraws: the caller does. CallMethod
  // answers true: the caller then redraws the object.
  virtual bool SetProperty(CObjPropRecord* pRecord);
  virtual bool GetProperty(CObjPropRecord* pRecord);
  virtual bool CallMethod(CObjMethodRecord* pRecord);

  // Covering: whether a filled object of this class hides what lies wholly
  // under it (rectangles and their kin, labels, controls), and whether it
  // leaves its background unfilled all the same (transparent curves).
  virtual bool IsCoverClass() const { return false; }
  virtual bool IsTransparentCover() const { return false; }

  void SetVisible(std::int32_t bShow);
  void Show();
  void Hide();
  // False without a clip DC; else true when nothing of the rectangle is
  // visible in it.
  virtual bool IsOutsideClip(CDC* pClipDC) const;
  bool HasMoveConnection() const;
  // The view through the document; false without a document.
  bool GetView(CDrawView** ppView) const;
  // Its document's run context; null outside a document or without one.
  const CRunContext* GetRunContext() const { return m_pDocument ? m_pDocument->GetRunContext() : nullptr; }
  // The pen and brush colours and flags and, for a label only, its text
  // colour (0 for other objects); a cell's drawing forces its colours on a
  // child between the two.
  void GetColors(COLORREF* pPen, COLORREF* pBrush, COLORREF* pText, std::int32_t* pUsePen,
                 std::int32_t* pUseBrush) const;
  void SetColors(COLORREF crPen, COLORREF crBrush, COLORREF crText, std::int32_t bUsePen, std::int32_t bUseBrush);

  std::uint32_t m_dwRights = 0;
  CEventArray m_arrEvents;
  std::uint32_t m_dwReserved1 = 0;
  std::uint32_t m_dwReserved2 = 0;
  std::int32_t m_nAniState = 0;
  std::int32_t m_nListFlags = 0;
  std::int32_t m_bVisible = 1;
  std::unique_ptr<CRect> m_pClipRect;
  BYTE m_bCovered = 0;
  std::int32_t m_bDynamic = 0;
  IDrawDocument* m_pDocument = nullptr;
  std::int32_t m_nIndex = -1;
  std::int32_t m_bUsePen = 0;
  LOGPEN m_logPen;
  std::int32_t m_bUseBrush = 0;
  CRect m_rcPos;
  LOGBRUSH m_logBrush;
  CAniArray m_arrConnections;
  CString m_strName;
  std::int32_t m_bRedraw = 0;

protected:
  // The shape's own fields after the base part; the base has none.
  virtual bool LoadTail(CGraphReader& in);

private:
  bool LoadBase(CGraphReader& in);
  bool LoadEvents(CGraphReader& in);
  bool LoadConnections(CGraphReader& in);
  bool CoversOthers() const;
  void SetCoveredBelow(BYTE covered);
};

// The base of the controls; the control classes set m_nCtrlFlag for
// themselves, and a set flag makes the document treat the control as dynamic.
class CDrawCtrl : public CDrawObj {
  DECLARE_DRAW_CLASS()

  bool IsCoverClass() const override { return true; }
  std::int32_t m_nCtrlFlag = 0;
};

// The rectangle with each edge cut to the coordinate range of a device
// context (27 bits): what an object draws from an extreme rectangle, so
// that the arithmetic of its parts cannot overflow.
CRect DeviceRect(const CRect& rc);
// One coordinate or distance cut to the same range.
std::int32_t DeviceCoord(std::int64_t v);

// Font sizes while printing: (h, w) of a LOGFONT scaled by the reference's
// height and width over 10000, and back. Both do nothing unless
// g_bPrintScaling is set.
void ScaleFontSize(const CRect* pRef, std::int32_t* pSize);
void UnscaleFontSize(const CRect* pRef, std::int32_t* pSize);

// The scoped selection of a pen, brush, font or stock object into a DC: the
// object it replaced goes back on Restore or at the end of the scope. On a
// printing DC a font is first made again at default quality.
class CGdiSelector {
public:
  CGdiSelector() = default;
  ~CGdiSelector() { Restore(); }
  CGdiSelector(const CGdiSelector&) = delete;
  CGdiSelector& operator=(const CGdiSelector&) = delete;

  void Select(CDC* pDC, CGdiObject* pObj);
  void SelectOrStock(CDC* pDC, BOOL bUse, CGdiObject* pObj, std::int32_t nStockIndex);
  void Restore();

private:
  CDC* m_pDC = nullptr;
  CGdiObject* m_pOld = nullptr;
};
