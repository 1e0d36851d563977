// What the input and display controls share: the host through which they
// reach the user-window view and the main frame, the visibility condition,
// the hot-key merge, the integer-then-float set of a data object and the
// control form of the object rectangle.
#pragma once

#include <cstdint>

#include "gdi/GdiObjects.h"
#include "graphics/DrawObj.h"
#include "graphics/UpdateReasons.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/WinTypes.h"

class CCenterData;
class CGraphReader;
struct LOGFONT;

// The view and the frame as the controls need them. The shell puts its
// implementation over the user-window view and the main frame into the run
// context; tests put a fake there. Without a host the controls behave as
// without a view.
class IControlHost {
public:
  virtual ~IControlHost() = default;
  // Document to client coordinates of the view.
  virtual void DocToClient(CDrawView* pView, RECT* pRect) = 0;
  // Invalidates a client rectangle of the view.
  virtual void InvalidateClient(CDrawView* pView, const RECT* pRect, BOOL bErase) = 0;
  // The view's client rectangle; false without one.
  virtual bool GetClientRect(CDrawView* pView, RECT* pRect) = 0;
  // The point of the last mouse message, in document coordinates of the
  // view; false when there is none.
  virtual bool GetLastMousePoint(CDrawView* pView, POINT* pPoint) = 0;
  // The view's window, the parent of the pop-up dialogs; null for none.
  virtual HWND GetViewWindow(CDrawView* pView) = 0;
  // The number of the user window of that name, negative for none.
  virtual std::int32_t FindWindowIdByName(const CString& name) = 0;
  // The view's scroll position in pixels. The view maps documents by its
  // scroll position alone, so by default it is where the document origin
  // lies in client coordinates, negated.
  virtual POINT GetScrollPosition(CDrawView* pView) {
    RECT origin{0, 0, 0, 0};
    DocToClient(pView, &origin);
    return POINT{-origin.left, -origin.top};
  }
  // The background colour of the user window that the view shows; false
  // when the host does not know it.
  virtual bool GetWindowBackColor(CDrawView*, COLORREF*) { return false; }
};

// Registers every control class of this folder with the graphic object
// factory (idempotent), in both persistent forms. The shell calls it once at
// start-up and does not start when it answers false (each refusal is
// reported on standard error).
[[nodiscard]] bool RegisterControlClasses();

// The event number of a changed value.
constexpr std::int32_t kEventValueChanged = 8;

namespace ctrl {

// Evaluates a compiled float expression on the engine of the run context
// (UI thread); false without a run or on an evaluation failure.
bool EvalFloat(const CRunContext* run, const CByteArray& code, float& value);

// The visibility condition of a control: -1 when the evaluation failed
// (nothing changed), 1 when the visibility changed and was applied, 0 when
// it stayed. Visible when the truncated result is non-zero and invert is 0,
// or zero and invert is set. The condition runs in the object's run context.
std::int32_t ApplyCondition(CDrawObj& obj, const CByteArray& condition, std::int32_t bInvert);

// The hot key code: (virtual key AND 0xFF) + (modifiers AND 0xFF) x 256.
std::int32_t MergeHotKey(std::int32_t virtualKey, std::int32_t modifiers);

// The control host of the run context; null without a context or host.
IControlHost* Host(const CRunContext* run);

// The run's data centre, or null without a run.
CCenterData* Centre(const CRunContext* run);

// Writes v with SetIntValue and, when the object is no integer, with
// SetFloatValue; false when neither took it.
bool SetIntThenFloat(const CRunContext* run, std::int32_t id, std::int32_t value);

// The control form of the object rectangle: empty while hidden.
CRect ControlRect(const CDrawObj& obj);

// The font height and width of a control scaled with a target rectangle
// while the view draws scaled, and back.
void ScaleFontTo(const CRect& rcRef, LOGFONT& font);
void ScaleFontFrom(const CRect& rcRef, LOGFONT& font);

// Invalidates a document rectangle in the view through the host of the run
// context: mapped to the client (which takes the scroll position off once),
// erased. Nothing without a view or a host.
void InvalidateDocRect(const CRunContext* run, CDrawView* pView, const CRect& rc);

// The scroll position of the object's view, asked of the host of the
// object's run context; (0, 0) without a view or host.
POINT ScrollPosition(const CDrawObj& obj);

// The background colour of the object's user window; white when no view
// tells it.
COLORREF WindowBackColor(const CDrawObj& obj);

// Reads a string that the run time does not keep.
bool SkipText(CGraphReader& in);

// Formats a value as the controls show it.
CString FormatInt(std::int32_t v);
CString FormatFloat(double v);

// The data types of a text control's object: 1 integer, 2 float, 3 string,
// 4 event.
bool IsTextDataType(std::int32_t type);

// The text of data object `id` as the edit and combo boxes show it by its data
// type: the number formatted, the string or event text as it is. Unbound
// (`bound` false) nothing is read: "0" for the number types, empty for the
// others. False, with the text empty, when a bound read has no data centre,
// another type or fails.
bool ReadTextByType(CCenterData* centre, std::int32_t id, std::int32_t type, bool bound, CString& text);

// Writes `text` to data object `id` by its data type: parsed as an integer,
// as a float held to [min, max] when max >= min (the default: no range), as
// it is for a string, for an event with the stamp 0. The data centre's
// status; nonzero, with nothing written, for another type.
std::uint32_t WriteTextByType(CCenterData& centre, std::int32_t id, std::int32_t type, const CString& text,
                              float min = 1.0f, float max = 0.0f);

// The object's own brush and pen (the stock null ones where it has none)
// selected into a DC for a scope.
class CObjectPenBrush {
public:
  CObjectPenBrush(CDC* pDC, const CDrawObj& obj);
  CObjectPenBrush(const CObjectPenBrush&) = delete;
  CObjectPenBrush& operator=(const CObjectPenBrush&) = delete;

private:
  CBrush m_brush;
  CPen m_pen;
  CGdiSelector m_selectBrush;
  CGdiSelector m_selectPen;
};

}  // namespace ctrl
