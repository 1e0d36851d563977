// The history curve's script methods, by number and by name.
#include <algorithm>
#include <cmath>

#include "curves/DrawHisPic.h"
#include "graphics/ObjRecords.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"
#include "controls/CtrlSupport.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "script/ScriptValue.h"
#include "storage/HisQueryTime.h"

namespace {

// A numeric argument: a float cell as it is, any other cell as an integer.
float PopNumber(CScriptStack& stack) {
  CScriptValue cell;
  stack.Pop(cell);
  // Script cells carry their own type: a float is taken with its fraction, while a cell of another
  // type goes through AsInt first.
  return cell.GetType() == SCRIPT_VT_FLOAT ? cell.AsFloat() : static_cast<float>(cell.AsInt());
}

// A missing string becomes an empty one, so the callers parse or store the result without testing
// for null.
CString PopText(CScriptStack& stack) {
  const CString* text = stack.PopString();
  return text ? *text : CString();
}

// The zoom level of a ratio of the shown to the configured extent.
float ZoomOf(float r) {
  // A ratio of 3 gives 2, and 0.25 gives -(4 - 1) = -3. Ratios from 0.9 to 1.1 count as unzoomed.
  // Only the shrinking side has a limit, -20, which also answers a ratio of zero or less.
  if (r > 1.1f) return r - 1.0f;
  if (r >= 0.9f) return 0.0f;
  if (r > 0.0f) return std::max(-(1.0f / r - 1.0f), -20.0f);
  return -20.0f;
}

// Scripts count zooming in as positive, ZoomTime and ZoomValue count it as negative, hence the
// sign change. The fraction is cut first: 3.7 becomes -3, which shows a quarter of the configured
// extent.
std::int32_t Level(float level) { return std::clamp(-static_cast<std::int32_t>(level), -20, 20); }

// The %g format keeps six significant digits, so 1234567 is stored as 1.23457e+06.
CString Number(float v) {
  CString out;
  out.Format("%g", static_cast<double>(v));
  return out;
}

}  // namespace

// Numbers outside 0 to 33, or a record without a stack, go to the base class. For the rest the
// return value is true even when the method failed; the outcome is in bHandled and on the stack.
bool CDrawHisPic::CallMethod(CObjMethodRecord* pRecord) {
  if (pRecord->nMethod < 0 || pRecord->nMethod > 33 || pRecord->pStack == nullptr)
    return CDrawCtrl::CallMethod(pRecord);
  // Cleared first because MethodResult sets it to 1 on entry and SetSourceName may take it back.
  pRecord->bHandled = 0;
  if (MethodResult(pRecord)) UpdateInfoTable();
  return true;
}

// Runs one method; true when it was handled. A method without a result of
// its own pushes 0 (a float), a failed one 1.
bool CDrawHisPic::MethodResult(CObjMethodRecord* pRecord) {
  CScriptStack& stack = *pRecord->pStack;
  const std::int32_t method = pRecord->nMethod;
  // Methods 18 to 23 are the buttons' actions.
  static constexpr std::int32_t kButtonOfMethod[] = {7, 6, 2, 3, 0, 5};
  float result = 0.0f;
  pRecord->bHandled = 1;
  switch (method) {
    case 0: result = SetStartByText(PopText(stack)); break;
    // The stack gets a string made by pTemps, or null when there is none. The direct return
    // matters: falling through to the end would push a float on top of the text.
    case 1: stack.PushString(pRecord->pTemps ? pRecord->pTemps->New(hiscurve::FormatTime(m_tStart)) : nullptr); return true;
    case 2: result = SetLengthCount(PopNumber(stack)); break;
    case 3: result = static_cast<float>(m_nLength); break;
    case 4: SetLengthUnitByName(PopText(stack)); break;
    case 5: stack.PushString(pRecord->pTemps ? pRecord->pTemps->New(LengthUnitName()) : nullptr); return true;
    case 6: ZoomTime(Level(PopNumber(stack))); break;
    case 7: result = TimeZoomLevel(); break;
    case 8: ZoomValue(Level(PopNumber(stack))); break;
    case 9: result = ValueZoomLevel(); break;
    case 10: SetCursorShown(PopNumber(stack) != 0.0f); break;
    case 11: result = m_bCursor ? 1.0f : 0.0f; break;
    case 12: m_bHandles = PopNumber(stack) != 0.0f ? 1 : 0; break;
    case 13: result = m_bHandles ? 1.0f : 0.0f; break;
    case 14: result = ShowPens(stack); break;
    case 15: {
      // Scripts number the pens from 1 and the list from 0, so pen - 1 is checked before it is
      // used as an index.
      const std::int32_t pen = static_cast<std::int32_t>(PopNumber(stack));
      result = IsValidPen(pen - 1) && m_arrPens[static_cast<std::size_t>(pen - 1)].shown ? 1.0f : 0.0f;
      break;
    }
    case 16: result = SetPenRanges(stack); break;
    case 17: result = WritePenRange(stack); break;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
      // Method 18 runs button 7, method 20 button 2. The half-span buttons 1 and 4 have no method
      // number. DoButtonAction mostly just moves the window, so the records are queried
      // afterwards.
      DoButtonAction(kButtonOfMethod[method - 18]);
      QueryGridRecords();
      break;
    case 24:
    case 25: JumpToEnd(method == 24); break;
    case 26:
    case 27:
    case 28:
    case 29: ScrollValue(method); break;
    case 30: m_bLive = PopNumber(stack) != 0.0f ? 1 : 0; break;
    case 31: result = m_bLive ? 1.0f : 0.0f; break;
    case 32:
    // SetSourceName pushes its own integer answer, so the float push below must be skipped.
    case 33: return SetSourceName(*pRecord);
    default: break;
  }
  stack.PushFloat(result);
  return true;
}

// Unreadable text answers 1 and leaves the window as it was. The held points are dropped only when
// the start really changes.
float CDrawHisPic::SetStartByText(const CString& text) {
  COleDateTime t;
  if (!hiscurve::ParseTime(text, t)) return 1.0f;
  if (t != m_tStart) ClearCurveData();
  m_tStart = t;
  // m_fSpan is the length PublishWindow last computed, so the window moves without changing its
  // length.
  m_tEnd = hiscurve::AddSeconds(t, static_cast<std::int64_t>(m_fSpan));
  QueryGridRecords();
  return 0.0f;
}

// The start stays fixed and the end follows from the configured count and unit. PublishWindow must
// come last, as it derives m_fSpan from the new end.
void CDrawHisPic::EndFromLength() {
  float seconds = m_fSpan;
  LengthToSeconds(seconds);
  m_tEnd = hiscurve::AddSeconds(m_tStart, static_cast<std::int64_t>(seconds));
  PublishWindow();
}

float CDrawHisPic::SetLengthCount(float length) {
  // Counts below 1 are refused before anything changes; a fraction is cut, so 2.9 is stored as 2.
  if (length < 1.0f) return 1.0f;
  m_nLength = static_cast<std::int32_t>(length);
  EndFromLength();
  return 0.0f;
}

// GetUnitName works in both directions: false looks up the code for a name, true the name for a
// code. An unknown name leaves unit and window unchanged.
void CDrawHisPic::SetLengthUnitByName(CString name) {
  std::int32_t code = 0;
  if (!GetUnitName(code, name, false)) return;
  m_nLengthUnit = code;
  EndFromLength();
}

CString CDrawHisPic::LengthUnitName() {
  std::int32_t code = m_nLengthUnit;
  CString name;
  GetUnitName(code, name, true);
  return name;
}

// The new length comes from the configured one, not from the window shown, so repeated calls do
// not add up. With 3600 s configured, n = 2 shows 10800 s, n = -3 shows 900 s and 0 restores 3600
// s.
void CDrawHisPic::ZoomTime(std::int32_t n) {
  float configured = 0.0f;
  LengthToSeconds(configured);
  double l = configured;
  if (n >= 1) l = configured * (n + 1.0);
  if (n <= -1) l = configured / (1.0 - n);
  const COleDateTime centre = hiscurve::AddSeconds(m_tStart, hiscurve::SecondsBetween(m_tStart, m_tEnd) / 2);
  const std::int64_t whole = static_cast<std::int64_t>(l + 0.5);
  m_tStart = hiscurve::AddSeconds(centre, -(whole / 2));
  // The rounded half goes to the end, so an odd length survives: 901 s is split into 450 before
  // the centre and 451 after it.
  m_tEnd = hiscurve::AddSeconds(centre, static_cast<std::int64_t>(whole / 2.0 + 0.5));
  PublishWindow();
  QueryGridRecords();
}

// The negation mirrors the one in Level, so a script reads back the level it set: 900 s shown of
// 3600 s gives -(-3) = 3. A configured length of zero answers 20.
float CDrawHisPic::TimeZoomLevel() {
  float configured = 0.0f;
  LengthToSeconds(configured);
  const float shown = static_cast<float>(hiscurve::SecondsBetween(m_tStart, m_tEnd));
  return -ZoomOf(configured != 0.0f ? shown / configured : 0.0f);
}

// Here h is half the new height around the current centre. With a reference range of 100, n = 1
// gives h = 100, an axis 200 high, and n = -1 gives h = 25, an axis 50 high. No query is needed,
// since the records do not depend on the value axis.
void CDrawHisPic::ZoomValue(std::int32_t n) {
  const float r = m_fRefMax - m_fRefMin;
  float h = r / 2.0f;
  if (n >= 1) h = (n + 1.0f) * r / 2.0f;
  if (n <= -1) h = r / (1.0f - static_cast<float>(n)) / 2.0f;
  const float c = m_fValueBottom + (m_fValueTop - m_fValueBottom) / 2.0f;
  m_fValueBottom = c - h;
  m_fValueTop = c + h;
}

float CDrawHisPic::ValueZoomLevel() const {
  const float r = m_fRefMax - m_fRefMin;
  return -ZoomOf(r != 0.0f ? (m_fValueTop - m_fValueBottom) / r : 0.0f);
}

void CDrawHisPic::SetCursorShown(bool on) {
  m_bCursor = on ? 1 : 0;
  // The table is built only while it is still empty. Until the mouse moves, the readout is taken
  // at the left edge.
  if (on && m_info[0].empty()) {
    InitInfoTable();
    UpdateCursorReadout(m_rcPos.left);
  }
}

// The state is popped before the pen number. Pen -1 addresses every pen that has content; pens
// without content are not switched.
float CDrawHisPic::ShowPens(CScriptStack& stack) {
  const std::int32_t on = PopNumber(stack) != 0.0f ? 1 : 0;
  const std::int32_t pen = static_cast<std::int32_t>(PopNumber(stack));
  if (pen == -1) {
    bool any = false;
    for (HisCurveItem& p : m_arrPens)
      if (!p.content.IsEmpty()) {
        p.shown = on;
        any = true;
      }
    if (any) {
      m_bForceReload = 1;
      QueryGridRecords();
    }
    return 1.0f;
  }
  if (!IsValidPen(pen - 1) || m_arrPens[static_cast<std::size_t>(pen - 1)].content.IsEmpty()) return 1.0f;
  m_arrPens[static_cast<std::size_t>(pen - 1)].shown = on;
  // A pen just shown has no values for the times already held, and the value lists must match the
  // time list entry by entry, so the window is loaded anew though it has not moved.
  m_bForceReload = 1;
  QueryGridRecords();
  return 0.0f;
}

// The arguments are popped as minimum, maximum, pen. The limits are kept as text, and
// UpdatePenRange runs only after both texts are set.
float CDrawHisPic::SetPenRanges(CScriptStack& stack) {
  const float minimum = PopNumber(stack);
  const float maximum = PopNumber(stack);
  const std::int32_t pen = static_cast<std::int32_t>(PopNumber(stack));
  auto set = [&](HisCurveItem& p) {
    p.minText = Number(minimum);
    p.maxText = Number(maximum);
    p.UpdatePenRange();
  };
  float result = 1.0f;
  if (pen == -1) {
    for (HisCurveItem& p : m_arrPens)
      if (!p.content.IsEmpty()) set(p);
  } else if (IsValidPen(pen - 1)) {
    set(m_arrPens[static_cast<std::size_t>(pen - 1)]);
    result = 0.0f;
  } else {
    return 1.0f;
  }
  TakeReferenceRange();
  if (!m_arrPens.empty()) {
    // The axis returns to the reference range, so an earlier value zoom or scroll is lost.
    m_fValueTop = m_fRefMax;
    m_fValueBottom = m_fRefMin;
  }
  return result;
}

float CDrawHisPic::WritePenRange(CScriptStack& stack) {
  CByteArray first, second;
  stack.PopObjectPath(first);
  // The numbers behind the two paths are not used, but they must be popped to reach the next
  // argument.
  PopNumber(stack);
  stack.PopObjectPath(second);
  PopNumber(stack);
  const std::int32_t pen = static_cast<std::int32_t>(PopNumber(stack));
  if (!IsValidPen(pen - 1)) return 1.0f;
  const HisCurveItem& p = m_arrPens[static_cast<std::size_t>(pen - 1)];
  float top = 0, bottom = 0;
  MapPenRange(p.maximum, p.minimum, top, bottom);
  if (CCenterData* centre = ctrl::Centre(GetRunContext())) {
    // The first path receives the lower limit and the second the upper one, each as a float and as
    // an integer with the fraction cut.
    centre->SetObjectProperty(first, bottom, static_cast<std::int32_t>(bottom), CString(), 2);
    centre->SetObjectProperty(second, top, static_cast<std::int32_t>(top), CString(), 2);
  }
  return 0.0f;
}

void CDrawHisPic::JumpToEnd(bool toFirst) {
  const std::int64_t length = hiscurve::SecondsBetween(m_tStart, m_tEnd);
  // A jump to another place: what was loaded does not belong to it.
  ClearCurveData();
  // Kind 0 with a zero shift makes GetTimeWindow leave the window uncut, so all of it is queried.
  m_nChangeKind = 0;
  m_pendingShift = COleDateTimeSpan(0.0);
  if (toFirst) {
    // This start is a marker: LoadCurveData recognises it and replaces it with the time of the
    // first record found, keeping the length.
    m_tStart = hiscurve::FirstRecordStart();
    m_tEnd = hiscurve::AddSeconds(m_tStart, length);
  } else {
    m_tEnd = HisRoundToSecond(COleDateTime::GetCurrentTime());
    m_tStart = hiscurve::AddSeconds(m_tEnd, -length);
  }
  QueryGridRecords();
}

void CDrawHisPic::ScrollValue(std::int32_t method) {
  // 26 and 27 a major division up and down, 28 and 29 a page.
  const float page = m_fValueTop - m_fValueBottom;
  // An axis from 0 to 100 with 5 major divisions moves to 20..120 by method 26 and to 100..200 by
  // method 28. The lower bound of 1 prevents a division by zero.
  const float step = method <= 27 ? page / static_cast<float>(std::max(m_nValueMajor, 1)) : page;
  const float d = (method == 26 || method == 28) ? step : -step;
  m_fValueTop += d;
  m_fValueBottom += d;
}

// Source kind 1 takes both names, kind 2 only the one of method 33; other combinations answer -1.
// The text is popped before this is checked, so the argument never stays on the stack.
bool CDrawHisPic::SetSourceName(CObjMethodRecord& record) {
  CScriptStack& stack = *record.pStack;
  const CString text = PopText(stack);
  const bool first = record.nMethod == 32;
  if (m_nDataSource == 1) {
    m_strSource[first ? 0 : 1] = text;
  } else if (m_nDataSource == 2 && !first) {
    m_strSource[5] = text;
  } else {
    stack.PushInt(-1);
    record.bHandled = 0;
    return false;
  }
  const std::int32_t answer = m_query.OnSourceNamesChanged();
  stack.PushInt(answer);
  // An answer other than 0 counts as not handled, and CallMethod then leaves the info table alone.
  if (answer != 0) record.bHandled = 0;
  return answer == 0;
}

void CDrawHisPic::CallNamedMethod(const CString& textIn) {
  CString text = textIn;
  text.Trim();
  const int open = text.Find('(');
  if (open < 0 || text.IsEmpty() || text[text.GetLength() - 1] != ')') return;
  CString name = text.Left(open);
  name.Trim();
  if (name.IsEmpty()) return;
  // The two brackets are left out: "SetVisible(1)" has 13 characters with the bracket at 10, which
  // leaves 13 - 10 - 2 = 1 character.
  CString arg = text.Mid(open + 1, text.GetLength() - open - 2);
  const double number = rtdb::ParseDecimalNumber(arg);
  arg.Trim();
  if (!arg.IsEmpty() && arg[0] == '"') arg = arg.Mid(1);
  if (!arg.IsEmpty() && arg[arg.GetLength() - 1] == '"') arg = arg.Left(arg.GetLength() - 1);

  if (name.CompareNoCase("SetVisible") == 0) {
    m_bVisible = number != 0.0 ? 1 : 0;
    return;
  }
  if (name.CompareNoCase("SetXStart") == 0) {
    CString value;
    // The argument may name a stored value, whose text then replaces it; if the lookup fails, the
    // argument itself is read as the time.
    if (CCenterData* centre = ctrl::Centre(GetRunContext()))
      if (centre->GetValueTextByName(arg, value) == 0) arg = value;
    COleDateTime t;
    if (!hiscurve::ParseTime(arg, t)) return;
    if (t != m_tStart) ClearCurveData();
    m_tStart = t;
    m_tEnd = hiscurve::AddSeconds(t, static_cast<std::int64_t>(m_fSpan));
    QueryGridRecords();
  }
  // The other names of the method set ("SetCurve", "SetPage", "GetYMax",
  // ...) are accepted and do nothing here, as every unknown name.
}
