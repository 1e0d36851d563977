/*
 * Helpers through which controls evaluate expressions, reach data objects and the view, and
 * convert values to text and back. The engine, the data centre and the host are looked up from the
 * run context on each call and not kept, so a control also works without a run and gets a fallback
 * such as false, -1, white or the origin. Reading and writing of texts branch on the same type
 * numbers, which therefore have to change together.
 */
#include "controls/CtrlSupport.h"

#include <cstdio>

#include "gdi/SoftArc.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphicsServices.h"
#include "graphics/RunContext.h"
#include "os/LogFont.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"
#include "script/ScriptEngine.h"
#include "script/ScriptResults.h"

namespace ctrl {

// The engine works on a copy that starts with the caller's value, so a failed evaluation leaves
// that value as it was.
bool EvalFloat(const CRunContext* run, const CByteArray& code, float& value) {
  const CScriptEngine* engine = GetRunEngine(run);
  if (!engine) return false;
  float v = value;
  if (engine->EvalExpression(code, v, true) != SCRIPT_OK) return false;
  value = v;
  return true;
}

std::int32_t ApplyCondition(CDrawObj& obj, const CByteArray& condition, std::int32_t bInvert) {
  float v = 0.0f;
  if (!EvalFloat(obj.GetRunContext(), condition, v)) return -1;
  // Truncation comes before the test, so a result of 0.9 counts as 0: it hides the object when
  // bInvert is 0 and shows it otherwise.
  const std::int32_t truth = rtdb::TruncateToInt(v);
  const std::int32_t visible = bInvert == 0 ? (truth != 0) : (truth == 0);
  // Compares truth values, since m_bVisible counts as visible only above 0; SetVisible is called
  // only on a real change.
  if ((obj.m_bVisible > 0) == (visible != 0)) return 0;
  obj.SetVisible(visible);
  return 1;
}

std::int32_t MergeHotKey(std::int32_t virtualKey, std::int32_t modifiers) {
  // The masks keep the two parts in separate bytes: key 0x41 with modifiers 2 gives 65 + 512 =
  // 577, or 0x241.
  return (virtualKey & 0xFF) + (modifiers & 0xFF) * 256;
}

CCenterData* Centre(const CRunContext* run) { return GetRunCenterData(run); }

bool SetIntThenFloat(const CRunContext* run, std::int32_t id, std::int32_t value) {
  CCenterData* centre = Centre(run);
  if (!centre) return false;
  if (centre->SetIntValue(id, value) == 0) return true;
  // Tried after any nonzero status of the integer write. A float holds whole numbers exactly only
  // up to 16777216, so 16777217 would arrive as 16777216.
  return centre->SetFloatValue(id, static_cast<float>(value)) == 0;
}

CRect ControlRect(const CDrawObj& obj) { return obj.m_bVisible > 0 ? obj.m_rcPos : CRect(0, 0, 0, 0); }

void ScaleFontTo(const CRect& rcRef, LOGFONT& font) {
  // Height goes first and width second, and both are read back in that order.
  std::int32_t size[2] = {font.lfHeight, font.lfWidth};
  ScaleFontSize(&rcRef, size);
  font.lfHeight = size[0];
  font.lfWidth = size[1];
}

void ScaleFontFrom(const CRect& rcRef, LOGFONT& font) {
  std::int32_t size[2] = {font.lfHeight, font.lfWidth};
  UnscaleFontSize(&rcRef, size);
  font.lfHeight = size[0];
  font.lfWidth = size[1];
}

IControlHost* Host(const CRunContext* run) { return GetRunFace<IControlHost>(run); }

void InvalidateDocRect(const CRunContext* run, CDrawView* pView, const CRect& rc) {
  IControlHost* host = Host(run);
  if (!pView || !host) return;
  // DocToClient maps in place, so it gets a copy and the caller's rectangle stays in document
  // coordinates.
  RECT client = rc;
  host->DocToClient(pView, &client);
  host->InvalidateClient(pView, &client, TRUE);
}

POINT ScrollPosition(const CDrawObj& obj) {
  CDrawView* view = nullptr;
  IControlHost* host = Host(obj.GetRunContext());
  if (!host || !obj.GetView(&view) || !view) return POINT{0, 0};
  return host->GetScrollPosition(view);
}

COLORREF WindowBackColor(const CDrawObj& obj) {
  COLORREF color = RGB(255, 255, 255);
  CDrawView* view = nullptr;
  IControlHost* host = Host(obj.GetRunContext());
  // The host's answer is not needed: the colour starts as white and stays so when the host leaves
  // it untouched.
  if (host && obj.GetView(&view) && view) host->GetWindowBackColor(view, &color);
  return color;
}

bool SkipText(CGraphReader& in) {
  CString unused;
  return in.Text(unused);
}

CString FormatInt(std::int32_t v) {
  CString s;
  s.Format("%d", v);
  return s;
}

CString FormatFloat(double v) {
  CString s;
  // %g gives six significant digits, so 1234567 shows as 1.23457e+06.
  s.Format("%g", v);
  return s;
}

bool IsTextDataType(std::int32_t type) { return type >= 1 && type <= 4; }

bool ReadTextByType(CCenterData* centre, std::int32_t id, std::int32_t type, bool bound, CString& text) {
  text.Empty();
  // Tested before the data centre, so an unbound control gets its text and true even with a null
  // centre, whatever the type.
  if (!bound) {
    if (type == 1 || type == 2) text = "0";
    return true;
  }
  if (!centre) return false;
  switch (type) {
    case 1: {
      std::int32_t v = 0;
      if (centre->GetIntValue(id, v) != 0) return false;
      text = FormatInt(v);
      return true;
    }
    case 2: {
      float v = 0.0f;
      if (centre->GetFloatValue(id, v) != 0) return false;
      text = FormatFloat(v);
      return true;
    }
    case 3: return centre->GetStringValue(id, text) == 0;
    case 4: return centre->GetEventValue(id, text) == 0;
    default: return false;
  }
}

std::uint32_t WriteTextByType(CCenterData& centre, std::int32_t id, std::int32_t type, const CString& text, float min,
                              float max) {
  switch (type) {
    case 1: return centre.SetIntValue(id, rtdb::ParseDecimalInt(text));
    case 2: {
      float v = rtdb::NarrowToFloat(rtdb::ParseDecimalNumber(text));
      // The default range of 1 to 0 fails this test and so means no limits. With 0 to 10 a typed
      // 12 is written as 10, and with equal limits that one value is written. Integers ignore the
      // range.
      if (max >= min) {
        if (v > max) v = max;
        if (v < min) v = min;
      }
      return centre.SetFloatValue(id, v);
    }
    case 3: return centre.SetStringValue(id, text);
    case 4: return centre.SetEventValue(id, text, 0);
    default: return 1;
  }
}

// Pen and brush are created before they are selected. Members are destroyed in reverse order of
// declaration, so the selectors go before the GDI objects they refer to; keep them declared last.
CObjectPenBrush::CObjectPenBrush(CDC* pDC, const CDrawObj& obj) {
  if (obj.m_bUseBrush) m_brush.CreateBrushIndirect(&obj.m_logBrush);
  if (obj.m_bUsePen) CreatePenFromLogPen(&m_pen, &obj.m_logPen);
  m_selectBrush.SelectOrStock(pDC, obj.m_bUseBrush, &m_brush, NULL_BRUSH);
  m_selectPen.SelectOrStock(pDC, obj.m_bUsePen, &m_pen, NULL_PEN);
}

}  // namespace ctrl
