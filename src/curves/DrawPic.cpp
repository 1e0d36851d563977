// The real-time curve's loading (stream and archive forms), its shared
// buffer, its view (set-up and advance), its refresh and its script methods.
// Drawing is in DrawPicDraw.cpp.
#include "curves/DrawPic.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "common/ExceptionPolicy.h"
#include "controls/CtrlSupport.h"
#include "curves/CurveDocument.h"
#include "graphics/GraphReader.h"
#include "graphics/ObjRecords.h"
#include "graphics/RunContext.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/Time.h"
#include "rtdb/EntryReader.h"
#include "script/ScriptStack.h"
#include "script/ScriptValue.h"

namespace {

// GetSpan returns this when the span expression cannot be evaluated. It bypasses the unit factor
// and the floor of 1, so it means 20 seconds in time mode and 20 units in X mode.
constexpr float kFailedSpan = 20.0f;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int32_t kSecondsPerHour = 3600;

// A float truncated towards zero and held within the int32 range (NaN 0).
std::int64_t TruncClamped(double v) {
  if (std::isnan(v)) return 0;
  // Casting a double outside the int64 range is undefined, so large values are cut first. Half the
  // int64 limit leaves room for callers to add or subtract a time without overflow; narrowing to
  // int32 is left to ToInt32.
  if (v >= 9.0e18) return std::numeric_limits<std::int64_t>::max() / 2;
  if (v <= -9.0e18) return std::numeric_limits<std::int64_t>::min() / 2;
  return static_cast<std::int64_t>(std::trunc(v));
}

std::int32_t ToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

struct LocalFields {
  int hour = 0, minute = 0, second = 0;
};

LocalFields LocalOf(std::int64_t t) {
  struct tm tm {};
  LocalFields f;
  // When the conversion fails the fields stay 0, and callers go on as if the local time were
  // midnight.
  if (CTime(t).GetLocalTm(&tm) == nullptr) return f;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  f.second = tm.tm_sec;
  return f;
}

// Back to the latest start hour at or before the time's hour.
std::int64_t BackToStartHour(std::int64_t t, std::int32_t startHour) {
  // Only whole hours are taken off, so the minutes and seconds of t survive and the caller must
  // clear them first. With start hour 8, 10:00 goes back 2 hours to 08:00, and 06:00 goes back 24
  // - 8 + 6 = 22 hours to 08:00 of the day before.
  const int hour = LocalOf(t).hour;
  const std::int64_t hours = hour >= startHour ? hour - startHour : 24 - startHour + hour;
  return t - hours * kSecondsPerHour;
}

// An int32 count and that many bytes, bounded by the bytes left.
void ReadCountedBlock(CArchive& ar, CByteArray& out) {
  const std::int32_t n = ar.ReadInt32();
  // The count is checked before SetSize, so a damaged one raises endOfFile instead of asking for a
  // huge allocation.
  if (n < 0 || static_cast<std::uint64_t>(n) > ar.GetBytesLeft())
    throw CArchiveException(CArchiveException::endOfFile);
  out.SetSize(n);
  if (n > 0) ar.Read(out.GetData(), static_cast<size_t>(n));
}

// A cell popped as a number: an integer cell as it is, a float cell
// truncated; anything else 0.
std::int32_t PopArrayNumber(CScriptStack& stack) {
  CScriptValue cell;
  if (!stack.Pop(cell)) return 0;
  if (cell.IsType(SCRIPT_VT_FLOAT)) return ToInt32(TruncClamped(cell.AsFloat()));
  return cell.IsType(SCRIPT_VT_INT) ? cell.AsInt() : 0;
}

}  // namespace

// 12.346 with 2 decimals gives "12.35"; with -1 it gives "12".
CString FormatCurveValue(float value, std::int32_t decimals) {
  // The pattern "%1.<d>f": a negative count formats as 0 decimals and the
  // count is held to what a float can show.
  const int d = decimals < 0 ? 0 : (decimals > 30 ? 30 : decimals);
  CString text;
  text.Format("%1.*f", d, static_cast<double>(value));
  return text;
}

const char* CurveTimePattern(std::int32_t format) {
  switch (format) {
    case 0: return "%S";
    case 1: return "%M";
    case 2: return "%H";
    case 3: return "%M:%S";
    case 4: return "%H:%M";
    // Every number outside 0 to 4 ends here, so a format read from a damaged record still gives a
    // valid pattern.
    default: return "%H:%M:%S";
  }
}

CDrawPic::CDrawPic() : m_pPointBuffer(std::make_unique<POINT[]>(kPoints)) { m_bRedraw = 1; }

CDrawPic::~CDrawPic() {
  // The buffer outlives the curve, and SetUpView of the next curve on the same buffer picks these
  // three values up. The pointer is not owned, so whoever owns the buffer must keep it alive until
  // this has run.
  if (!m_pBuffer) return;
  m_pBuffer->m_nSavedShownIndex = m_nShownIndex;
  m_pBuffer->m_nSavedOrigin = m_nOrigin;
  m_pBuffer->m_fSavedScale = m_fScale;
}

// In X mode m_nOrigin carries the bit pattern of a float: an origin of 1.0 is held as 1065353216
// (0x3F800000). Code that changes m_nXMode must therefore set the origin again, as
// ShowLoadedArrays does.
float CDrawPic::GetOriginX() const { return BitsToFloat(m_nOrigin); }
void CDrawPic::SetOriginX(float x) { m_nOrigin = static_cast<std::int32_t>(FloatToBits(x)); }

void CDrawPic::GetRect(CRect* pOut) const { *pOut = ctrl::ControlRect(*this); }

// --- loading --------------------------------------------------------------------------------

bool CDrawPic::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  if (!CDrawObj::LoadFromStream(in)) return false;
  // Reached only after a complete read, so a failed load registers no shared buffer.
  AfterLoad();
  return true;
}

bool CDrawPic::LoadTail(CGraphReader& in) {
  std::int32_t ignored = 0;
  // The fields are read strictly in record order, and the first failed read ends the chain with
  // the earlier fields already overwritten. The span unit and the X label format occur twice in
  // the record; the later values, read further down, are the ones that stay.
  if (!in.Int32(m_bDayAligned) || !in.Int32(m_nSpanUnit) || !in.Int32(m_bTransparent) || !in.Int32(ignored) ||
      !in.Int32(m_nDayStartHour) || !in.Int32(m_nXLabelFormat))
    return false;
  for (int k = 0; k < 4; ++k)
    if (!ctrl::SkipText(in)) return false;
  if (!in.Int32(m_nYMajorCount) || !in.Raw(&m_yMajorPen, 16) || !in.Int32(m_nYMinorCount) ||
      !in.Raw(&m_yMinorPen, 16) || !in.Int32(m_nXMajorCount) || !in.Raw(&m_xMajorPen, 16) ||
      !in.Int32(m_nXMinorCount) || !in.Raw(&m_xMinorPen, 16))
    return false;
  std::uint32_t yColor = 0, xColor = 0;
  if (!in.Int32(m_bHideGrid) || !in.Int32(m_nXMode) || !in.Int32(m_nYDecimals) || !in.UInt32(yColor) ||
      !in.Int32(m_nYLabelStep) || !in.LogFont(m_yLabelFont) || !in.Int32(m_nYLabelWidth) ||
      !in.Int32(m_bHideYLabels) || !in.Float(m_fXOffset) || !in.Float(m_fSpan) || !in.Int32(m_nSpanUnit) ||
      !in.Int32(m_nXLabelFormat) || !in.UInt32(xColor) || !in.Int32(m_nXLabelStep) ||
      !in.LogFont(m_xLabelFont) || !in.Int32(m_nXLabelHeight) || !in.Int32(m_bHideXLabels) ||
      !ctrl::SkipText(in) || !in.ByteBlock(m_xCode))
    return false;
  m_crYLabel = yColor;
  m_crXLabel = xColor;
  for (int k = 0; k < kPens; ++k) {
    if (!in.Int32(m_bPenEnabled[k]) || !in.Text(m_strPenText[k]) || !in.ByteBlock(m_penCode[k]) ||
        !in.Raw(&m_penStyles[k], 16))
      return false;
  }
  // This form carries no fixed Y limits. m_fYMax and m_fYMin keep their values until
  // FollowRangeCodes evaluates the two limit codes read here.
  if (!in.Int32(m_bHasVisibleCondition) || !in.Int32(m_bVisibleWhenZero) || !in.ByteBlock(m_visibleCode) ||
      !in.ByteBlock(m_yMaxCode) || !in.ByteBlock(m_yMinCode) || !in.ByteBlock(m_spanCode))
    return false;
  m_bHasSpanCode = m_spanCode.GetSize() > 0 ? 1 : 0;
  return true;
}

void CDrawPic::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawObj::Serialize(ar);
  ReadArchiveTail(ar);
  // An exception from either read above skips this step, so a half-read curve never registers a
  // buffer.
  AfterLoad();
}

void CDrawPic::ReadArchiveTail(CArchive& ar) {
  m_nYMajorCount = ar.ReadInt32();
  ar.Read(&m_yMajorPen, 16);
  m_nYMinorCount = ar.ReadInt32();
  ar.Read(&m_yMinorPen, 16);
  m_nXMajorCount = ar.ReadInt32();
  ar.Read(&m_xMajorPen, 16);
  m_nXMinorCount = ar.ReadInt32();
  ar.Read(&m_xMinorPen, 16);
  const std::uint32_t flags = ar.ReadUInt32();
  m_bHideGrid = (flags & 1u) ? 1 : 0;
  m_bTransparent = (flags & 2u) ? 1 : 0;
  m_nXMode = ar.ReadInt32();
  // These limits count only when the text read further down has no \x01 mark. With a mark, the
  // limits come from the expressions in the nested part.
  const float provisionalMin = ar.ReadFloat();
  const float provisionalMax = ar.ReadFloat();
  m_nYDecimals = ar.ReadInt32();
  m_crYLabel = ar.ReadUInt32();
  m_nYLabelStep = ar.ReadInt32();
  ar.Read(&m_yLabelFont, sizeof(LOGFONT));
  m_nYLabelWidth = ar.ReadInt32();
  m_bHideYLabels = ar.ReadInt32();
  m_fXOffset = ar.ReadFloat();
  m_fSpan = ar.ReadFloat();
  if (m_fSpan == 0.0f) m_fSpan = 1.0f;
  // The low 16 bits hold the unit and bit 16 the day alignment: 0x00010002 gives unit 2 with
  // alignment on. The label word below is packed alike: 0x00080004 gives format 4 and start hour
  // 8.
  const std::uint32_t unitWord = ar.ReadUInt32();
  m_nSpanUnit = static_cast<std::int32_t>(unitWord & 0xFFFFu);
  m_bDayAligned = (unitWord >> 16) & 1u;
  const std::uint32_t labelWord = ar.ReadUInt32();
  m_nXLabelFormat = static_cast<std::int32_t>(labelWord & 0xFFFFu);
  m_nDayStartHour = static_cast<std::int32_t>(labelWord >> 16);
  m_crXLabel = ar.ReadUInt32();
  m_nXLabelStep = ar.ReadInt32();
  ar.Read(&m_xLabelFont, sizeof(LOGFONT));
  m_nXLabelHeight = ar.ReadInt32();
  m_bHideXLabels = ar.ReadInt32();
  ar.ReadString();
  ReadCountedBlock(ar, m_xCode);
  for (int k = 0; k < kPens; ++k) {
    m_bPenEnabled[k] = ar.ReadInt32();
    m_strPenText[k] = ar.ReadString();
    ReadCountedBlock(ar, m_penCode[k]);
    ar.Read(&m_penStyles[k], 16);
  }
  const CString text = ar.ReadString();
  m_bHasVisibleCondition = ar.ReadInt32();
  m_bVisibleWhenZero = ar.ReadInt32();
  ReadCountedBlock(ar, m_visibleCode);
  // What follows the first \x01 is a second archive written as hex text; it holds the limit
  // expressions and, optionally, the span expression.
  const int mark = text.Find('\x01');
  if (mark >= 0) {
    ReadNestedRange(text.Mid(mark + 1));
  } else {
    m_fYMax = provisionalMax;
    m_fYMin = provisionalMin;
  }
}

void CDrawPic::ReadNestedRange(const CString& hex) {
  CByteArray bytes;
  rtdb::HexTextToBytes(hex, bytes);
  CArchive nested(bytes);
  // Read into locals first: a nested part that breaks off leaves the codes
  // as they were.
  CByteArray yMax, yMin, span;
  try {
    nested.ReadString();
    nested.ReadString();
    nested.ReadByteArray(yMax);
    nested.ReadByteArray(yMin);
    // The limits are stored as a pair once both have been read. A fault in the span part below
    // therefore leaves them in place and loses only the span expression.
    m_yMaxCode = yMax;
    m_yMinCode = yMin;
    // A nested part may end after the limits; the span then stays the fixed m_fSpan.
    if (nested.GetBytesLeft() == 0) return;
    nested.ReadString();
    nested.ReadByteArray(span);
    m_spanCode = span;
    m_bHasSpanCode = 1;
  } catch (const CException& e) {
    LogException(e);
  }
}

void CDrawPic::FixLoadedFields() {
  m_nListFlags = 3;
  if (m_fSpan == 0.0f) m_fSpan = 1.0f;
  if (m_fYMax == m_fYMin) m_fYMax = m_fYMin + 1.0f;
  if (m_nYMajorCount == 0) m_nYMajorCount = 1;
  // AdvanceX divides the span by this count, so 0 becomes 1, a single step as wide as the span. A
  // negative count passes through and is caught there by the test for a step of 0 or below.
  if (m_nXMajorCount == 0) m_nXMajorCount = 1;
  if (m_nXMinorCount == 0) m_nXMinorCount = 1;
  m_rcPos.NormalizeRect();
}

// Converts m_fSpan in place, so it must run once per load; a second call would multiply again. A
// span of 30 in unit 1 becomes 1800, and 8 in unit 2 becomes 28800. m_nSpanUnit is kept because
// GetSpan and AlignedTimeOrigin still need it. Day alignment survives only with unit 2.
void CDrawPic::SpanToSeconds() {
  if (m_nSpanUnit == 1) {
    m_fSpan *= 60.0f;
    m_bDayAligned = 0;
  } else if (m_nSpanUnit == 2) {
    m_fSpan *= 3600.0f;
  } else {
    m_bDayAligned = 0;
  }
  if (m_fSpan <= 1.0f) m_fSpan = 1.0f;
}

bool CDrawPic::IsInLiveDocument() const {
  // The cast gives null for a null document as well as for one of another type, and both count as
  // not live.
  auto* doc = dynamic_cast<ICurveDocument*>(m_pDocument);
  return doc != nullptr && doc->IsLiveCurveDocument();
}

const CScriptArrays* CDrawPic::RunScriptArrays() const {
  const CRunContext* run = GetRunContext();
  return run != nullptr ? run->pScriptArrays : nullptr;
}

void CDrawPic::RegisterBuffer(std::int32_t mode) {
  auto* doc = dynamic_cast<ICurveDocument*>(m_pDocument);
  if (doc == nullptr || !doc->IsLiveCurveDocument()) return;
  // Ownership of this buffer goes to the registry. The curve must use the pointer the registry
  // returns, not this one, because curves of the same name share a buffer.
  auto buffer = std::make_unique<CurveSampleBuffer>(GetRunContext(), mode, GetSpan(), m_xCode, m_penCode);
  CString name;
  for (const CString& text : m_strPenText) {
    CString trimmed = text;
    trimmed.Trim();
    name += trimmed;
  }
  // Pen texts "Temp " and "Flow" with curve number 2 give "TempFlow2". The name has to come out
  // the same when the window is opened again, or the curve will not meet its earlier samples.
  name.AppendFormat("%d", doc->TakeCurveNumber());
  m_strBufferName = name;
  const CRunContext* run = GetRunContext();
  ICurveSampleRegistry* registry = GetRunFace<ICurveSampleRegistry>(run);
  // Without the clock's registry there is no sampling: the curve stays
  // without a buffer.
  m_pBuffer = registry ? registry->RegisterCurveSampleBuffer(m_strBufferName, std::move(buffer)) : nullptr;
}

void CDrawPic::AfterLoad() {
  FixLoadedFields();
  if (!IsInLiveDocument()) return;
  // The conversion comes first because RegisterBuffer hands GetSpan to the buffer and Initialise
  // derives the advance threshold from it.
  if (IsTimeMode()) SpanToSeconds();
  RegisterBuffer(m_nXMode);
  Initialise();
}

// --- span and view ----------------------------------------------------------------------------

float CDrawPic::GetSpan() const {
  if (m_bHasSpanCode != 1) return m_fSpan;
  float v = 0.0f;
  if (!ctrl::EvalFloat(GetRunContext(), m_spanCode, v)) return kFailedSpan;
  if (!IsTimeMode()) return v;
  // The floor applies before the unit factor, so an expression giving 0.5 in unit 2 means 3600
  // seconds, not 1800. The negated test also turns NaN into 1. In X mode the value was returned
  // above without a floor, so users of the span must cope with 0 or less.
  if (!(v > 1.0f)) v = 1.0f;
  if (m_nSpanUnit == 1) v *= 60.0f;
  if (m_nSpanUnit == 2) v *= 3600.0f;
  return v;
}

void CDrawPic::Initialise() {
  // Newer samples move the view only when they lie more than 1/280 of the span past the shown one:
  // 10 seconds for a span of 2800. AdvanceView does not recompute this when the span expression
  // changes.
  m_fMinAdvance = GetSpan() / 280.0f;
  m_bInitialised = 1;
  if (m_pBuffer) SetUpView();
}

std::int32_t CDrawPic::CurrentTime() const { return ToInt32(GetClockSeconds()); }

std::int32_t CDrawPic::AlignedTimeOrigin(float span) const {
  std::int64_t t = CurrentTime();
  const std::int64_t spanSeconds = TruncClamped(span);
  switch (m_nSpanUnit) {
    case 0:
      // At 10:20:45 a span of 30 starts the page at 10:20:15, while a span of 300 starts it at
      // 10:20:00, the beginning of the current minute.
      if (span < 60.0f)
        t -= spanSeconds;
      else
        t -= LocalOf(t).second;
      break;
    case 1:
      t -= spanSeconds;
      // Rounds up to the next full minute: at 10:20:45 with a span of 600 the page starts at
      // 10:11:00. On an exact minute a whole minute is still added.
      t += kSecondsPerMinute - LocalOf(t).second;
      break;
    case 2:
      if (m_bDayAligned) {
        t += kSecondsPerMinute - LocalOf(t).second;
        // The seconds must be cleared first, because LocalOf reads the minute of the already moved
        // time. 10:20:45 becomes 10:21:00, then 11:00:00, and with start hour 8 the page begins at
        // 08:00.
        t += static_cast<std::int64_t>(kSecondsPerMinute - LocalOf(t).minute) * kSecondsPerMinute;
        t = BackToStartHour(t, m_nDayStartHour);
      } else {
        t -= spanSeconds;
        t += kSecondsPerMinute - LocalOf(t).second;
        t += static_cast<std::int64_t>(kSecondsPerMinute - LocalOf(t).minute) * kSecondsPerMinute;
      }
      break;
    default:
      break;
  }
  return ToInt32(t);
}

float CDrawPic::AlignedXOrigin(float x, float span) const {
  // A span of 0 or below gives no pages: the page starts at the value.
  if (!(span > 0.0f)) return x;
  // With offset 10 and span 50, X 137 lies 2.54 spans along, so the page starts at 10 + 2 x 50 =
  // 110.
  const double pages = std::trunc((static_cast<double>(x) - m_fXOffset) / span);
  return static_cast<float>(m_fXOffset + span * pages);
}

void CDrawPic::SetUpView() {
  CurveSampleBuffer& b = *m_pBuffer;
  m_nShownIndex = b.m_nSavedShownIndex != -1 ? b.m_nSavedShownIndex : b.LastIndex();
  // -1 marks that no view was saved. In X mode those bits are a NaN, so no ordinary X origin can
  // be mistaken for the mark. Origin and scale are restored together, since the scale is measured
  // from that origin.
  if (b.m_nSavedOrigin != -1) {
    m_nOrigin = b.m_nSavedOrigin;
    m_fScale = b.m_fSavedScale;
    return;
  }
  const float span = GetSpan();
  if (IsTimeMode()) {
    m_nOrigin = AlignedTimeOrigin(span);
  } else {
    const std::int32_t n = b.LastIndex();
    SetOriginX(n < 0 ? m_fXOffset : AlignedXOrigin(b.XAt(n), span));
  }
  m_fScale = 1.0f;
}

// Needs a valid m_nShownIndex. With origin 1000, span 600 and the shown sample at 1900, the scale
// is 900 / 600 = 1.5 and the plot covers 1300 to 1900. NaN and anything below 1 become 1, which
// keeps the page still while the curve fills it.
void CDrawPic::Rescale(float span) {
  const CurveSampleBuffer& b = *m_pBuffer;
  double scale = 1.0;
  if (span > 0.0f) {
    if (IsTimeMode()) {
      const double seconds = static_cast<double>(static_cast<std::int64_t>(b.TimeAt(m_nShownIndex)) - m_nOrigin);
      scale = (seconds + b.MillisAt(m_nShownIndex) / 1000.0) / span;
    } else {
      scale = (static_cast<double>(b.XAt(m_nShownIndex)) - GetOriginX()) / span;
    }
  }
  if (!(scale >= 1.0)) scale = 1.0;
  m_fScale = static_cast<float>(scale);
}

bool CDrawPic::WentBack(std::int32_t n) const {
  return m_nShownIndex >= 0 && m_pBuffer->TimeAt(n) < m_pBuffer->TimeAt(m_nShownIndex);
}

bool CDrawPic::AdvanceDayAligned(std::int32_t n) {
  const CurveSampleBuffer& b = *m_pBuffer;
  if (m_nShownIndex >= 0 && !WentBack(n) &&
      !(static_cast<double>(static_cast<std::int64_t>(b.TimeAt(n)) - b.TimeAt(m_nShownIndex)) > m_fMinAdvance))
    return false;
  std::int64_t t = CurrentTime();
  const LocalFields f = LocalOf(t);
  // The origin comes from the clock, not from the sample. 10:20:45 loses 1245 seconds to become
  // 10:00:00, then goes back to the start hour. The scale is left alone, so the page does not
  // scroll within the day.
  t -= f.second + static_cast<std::int64_t>(f.minute) * kSecondsPerMinute;
  m_nOrigin = ToInt32(BackToStartHour(t, m_nDayStartHour));
  m_nShownIndex = n;
  return true;
}

bool CDrawPic::AdvanceTime(std::int32_t n, float span) {
  const CurveSampleBuffer& b = *m_pBuffer;
  if (WentBack(n)) {
    // The calendar clock was set back and the buffer started a new run: the
    // page is set up again on the current time.
    m_nShownIndex = n;
    m_nOrigin = AlignedTimeOrigin(span);
    m_fScale = 1.0f;
    Rescale(span);
    return true;
  }
  if (m_nShownIndex >= 0 &&
      !(static_cast<double>(static_cast<std::int64_t>(b.TimeAt(n)) - b.TimeAt(m_nShownIndex)) > m_fMinAdvance))
    return false;
  m_nShownIndex = n;
  const std::int64_t d = static_cast<std::int64_t>(b.TimeAt(n)) - m_nOrigin;
  const std::int64_t s = TruncClamped(span);
  // Moves the origin by whole spans once the sample is more than two spans away. With span 600 and
  // d 2000 it moves (3 - 1) x 600 = 1200, leaving 800 and a scale of 1.33. The visible window
  // still ends at the newest sample.
  if (s > 0 && static_cast<double>(d) > 2.0 * span) m_nOrigin = ToInt32(m_nOrigin + (d / s - 1) * s);
  Rescale(span);
  return true;
}

bool CDrawPic::AdvanceX(std::int32_t n, float span) {
  CurveSampleBuffer& b = *m_pBuffer;
  double step = static_cast<double>(span) / m_nXMajorCount;
  // With labels shown the page moves by whole label steps, otherwise by single major steps. Span
  // 100, 5 major steps and a label step of 2 give a step of 40.
  if (m_bHideXLabels == 0 && m_nXLabelStep != 0) step *= m_nXLabelStep;
  const float xn = b.XAt(n);
  if (m_nShownIndex >= 0 && xn < b.XAt(m_nShownIndex)) {
    // X ran backwards, so the ring now starts at this sample. The buffer is shared, so this
    // affects every curve that uses it.
    b.m_nTail = n;
    SetOriginX(AlignedXOrigin(xn, span));
    m_fScale = 1.0f;
    m_nShownIndex = n;
    Rescale(span);
    return true;
  }
  if (m_nShownIndex >= 0 && !(static_cast<double>(xn) - b.XAt(m_nShownIndex) > m_fMinAdvance)) return false;
  m_nShownIndex = n;
  const double origin = GetOriginX();
  // With span 100, step 40 and origin 0, nothing moves up to X 140. X 190 gives trunc(50 / 40) + 1
  // = 2 steps, so the origin becomes 80 and the sample lies 110 past it, between span and span +
  // step.
  if (static_cast<double>(xn) - origin > span + step) {
    // A span or step of 0 or below moves no pages: the page starts at X.
    if (!(span > 0.0f) || !(step > 0.0))
      SetOriginX(xn);
    else
      SetOriginX(static_cast<float>(origin + (std::trunc((xn - origin - span - step) / step) + 1.0) * step));
  }
  Rescale(span);
  return true;
}

bool CDrawPic::AdvanceView() {
  if (!m_pBuffer) return false;
  const std::int32_t n = m_pBuffer->LastIndex();
  if (n < 0) return false;
  if (m_bDayAligned && m_nSpanUnit == 2 && IsTimeMode()) return AdvanceDayAligned(n);
  const float span = GetSpan();
  return IsTimeMode() ? AdvanceTime(n, span) : AdvanceX(n, span);
}

// --- refresh and methods ------------------------------------------------------------------------

std::int32_t CDrawPic::FollowRangeCodes() {
  std::int32_t changed = 0;
  float v = 0.0f;
  // A failed evaluation keeps the last limit and does not count as a change.
  if (m_yMinCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_yMinCode, v) && v != m_fYMin) {
    m_fYMin = v;
    changed = 1;
  }
  if (m_yMaxCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_yMaxCode, v) && v != m_fYMax) {
    m_fYMax = v;
    changed = 1;
  }
  return changed;
}

std::int32_t CDrawPic::ApplyVisibility(bool moved, std::int32_t changed) {
  float c = 0.0f;
  if (ctrl::EvalFloat(GetRunContext(), m_visibleCode, c)) {
    // The condition is judged on its whole part, so 0.5 and -0.9 both count as zero.
    const std::int64_t truth = TruncClamped(c);
    const std::int32_t shown = m_bVisibleWhenZero ? (truth == 0) : (truth != 0);
    if (shown != (m_bVisible > 0 ? 1 : 0)) {
      SetVisible(shown);
      return 1;
    }
  }
  return (m_bVisible > 0 && moved) || changed;
}

std::int32_t CDrawPic::Update(CDrawView*, std::int32_t) {
  // AfterLoad leaves a curve outside a live document uninitialised; its first update only does the
  // set-up and reports no change.
  if (!m_bInitialised) {
    Initialise();
    return 0;
  }
  // Both results are stored before they are combined; calling the two inside one || would skip
  // AdvanceView whenever a limit had changed.
  const std::int32_t changed = FollowRangeCodes();
  const std::int32_t advanced = AdvanceView() ? 1 : 0;
  if (!m_bHasVisibleCondition) return advanced || changed;
  return ApplyVisibility(advanced != 0, changed);
}

bool CDrawPic::CallMethod(CObjMethodRecord* pRecord) {
  if (pRecord->nMethod < PIC_METHOD_START || pRecord->nMethod > PIC_METHOD_LOAD_ARRAYS)
    return CDrawCtrl::CallMethod(pRecord);
  pRecord->bHandled = 1;
  CScriptStack* stack = pRecord->pStack;
  // The arguments leave the stack whether or not the curve has a buffer.
  float x = 0.0f;
  float y[kPens] = {0, 0, 0, 0, 0, 0};
  std::int32_t arrays[CurveSampleBuffer::kArrays] = {0, 0, 0, 0, 0, 0, 0};
  if (stack && pRecord->nMethod == PIC_METHOD_ADD_POINT) {
    // The last argument is on top of the stack, so the pens come off from the sixth to the first
    // and X comes last.
    for (int k = kPens - 1; k >= 0; --k) y[k] = stack->PopFloat();
    x = stack->PopFloat();
  }
  if (stack && pRecord->nMethod == PIC_METHOD_LOAD_ARRAYS)
    for (int k = CurveSampleBuffer::kArrays - 1; k >= 0; --k) arrays[k] = PopArrayNumber(*stack);
  if (m_pBuffer) {
    switch (pRecord->nMethod) {
      case PIC_METHOD_START:
        m_pBuffer->SetActive(1);
        break;
      case PIC_METHOD_STOP:
        m_pBuffer->SetActive(0);
        break;
      case PIC_METHOD_ADD_POINT:
        m_pBuffer->AddPoint(x, y);
        AdvanceView();
        break;
      case PIC_METHOD_CLEAR:
        m_pBuffer->Clear();
        // The shown index and origin still refer to the samples from before the clear, so the view
        // is set up again.
        Initialise();
        break;
      default:
        m_pBuffer->LoadFromArrays(RunScriptArrays(), arrays);
        ShowLoadedArrays();
        break;
    }
  }
  // One result is pushed even when the curve has no buffer, so the script finds the same stack
  // layout either way.
  if (stack) stack->PushInt(0);
  return true;
}

void CDrawPic::ShowLoadedArrays() {
  m_nXMode = 1;
  // The newest loaded sample is the one before Head; Head itself is the
  // free slot of the ring.
  m_nShownIndex = m_pBuffer->LastIndex();
  // Rescale and XAt need a real sample, so an empty load stops here.
  if (m_nShownIndex < 0) return;
  // The origin held seconds until now: the page is set up on the X values.
  const float span = GetSpan();
  SetOriginX(AlignedXOrigin(m_pBuffer->XAt(m_nShownIndex), span));
  Rescale(span);
}

// --- scaling ------------------------------------------------------------------------------------

void CDrawPic::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  // The label fonts are fields of this class, so they are scaled here after the base class has
  // done its part. ScaleFrom must cover the same two fonts.
  ctrl::ScaleFontTo(rcRef, m_xLabelFont);
  ctrl::ScaleFontTo(rcRef, m_yLabelFont);
}

void CDrawPic::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_xLabelFont);
  ctrl::ScaleFontFrom(rcRef, m_yLabelFont);
}
