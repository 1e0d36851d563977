// The history curve's model: its records, the project stream form, the
// preparation after loading, the window's start modes and the pen ranges.
#include "curves/DrawHisPic.h"

#include <algorithm>
#include <cmath>

#include "common/TimeFormat.h"
#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/StringTable.h"
#include "rtdb/ValueText.h"
#include "storage/HisQueryTime.h"
#include "storage/RunDatabaseTableSource.h"

namespace {

// The smallest form of a link (two empty texts, two integers) and of a pen
// (its link, five empty texts, four integers and the line).
std::int32_t LinkBytes(const ctrl::IItems& in) { return 2 * in.MinTextBytes() + 8; }
std::int32_t PenBytes(const ctrl::IItems& in) { return LinkBytes(in) + 5 * in.MinTextBytes() + 4 * 4 + 16; }
// The most label positions of an axis.
constexpr std::int32_t kMaxLabels = 10000;

bool ReadLogPen(ctrl::IItems& in, LOGPEN& pen) {
  std::int32_t style = 0, wx = 0, wy = 0;
  std::uint32_t color = 0;
  if (!in.Int32(style) || !in.Int32(wx) || !in.Int32(wy) || !in.UInt32(color)) return false;
  pen.lopnStyle = static_cast<UINT>(style);
  pen.lopnWidth = POINT{wx, wy};
  pen.lopnColor = color;
  return true;
}

const char* const kLabelPatterns[] = {
    "%M:%S",          "%H:%M",          "%d %H",          "%m-%d",          "%Y-%m",
    "%H:%M:%S",       "%d %H:%M",       "%m-%d %H",       "%Y-%m-%d",       "%d %H:%M:%S",
    "%m-%d %H:%M",    "%Y-%m-%d %H",    "%Y-%m-%d %H:%M", "%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S",
};

float TextNumber(const CString& text) { return rtdb::NarrowToFloat(rtdb::ParseDecimalNumber(text)); }

// A date of the calendar, or false when it does not exist.
bool MakeDate(int year, int month, int day, int hour, COleDateTime& out) {
  COleDateTime t;
  if (t.SetDateTime(year, month, day, hour, 0, 0) != 0 || t.GetStatus() != COleDateTime::valid) return false;
  out = t;
  return true;
}

}  // namespace

namespace hiscurve {

const char* LabelPattern(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(sizeof(kLabelPatterns) / sizeof(kLabelPatterns[0])))
    return nullptr;
  return kLabelPatterns[index];
}

std::int64_t UnitSeconds(std::int32_t unit) {
  switch (unit) {
    case 0: return 1;
    case 1: return 60;
    case 2: return 3600;
    case 3: return 86400;
    case 4: return 86400LL * 31;
    case 5: return 86400LL * 365;
    default: return 0;
  }
}

COleDateTime FirstRecordStart() { return HisRangeStartDefault(); }

COleDateTime AddSeconds(const COleDateTime& t, std::int64_t seconds) {
  return HisRoundToSecond(t + COleDateTimeSpan(static_cast<double>(seconds) / 86400.0));
}

std::int64_t SecondsBetween(const COleDateTime& a, const COleDateTime& b) {
  // Rounded to a microsecond first so that whole-second values do not lose
  // a second to the day fraction's rounding.
  const double s = (b.m_dt - a.m_dt) * 86400.0;
  return static_cast<std::int64_t>(std::trunc(s + (s >= 0 ? 1e-6 : -1e-6)));
}

CString FormatTime(const COleDateTime& t) {
  CString out;
  FormatDateTime(out, t, "%Y-%m-%d %H:%M:%S");
  return out;
}

bool ParseTime(const CString& text, COleDateTime& out) { return ParseHisDateText(text, out); }

}  // namespace hiscurve

// --- records -------------------------------------------------------------------

bool HisCurveLink::Read(ctrl::IItems& in) {
  return in.Text(name) && in.Text(text2) && in.Int32(kind) && in.Int32(dataId);
}

bool HisCurveItem::Read(ctrl::IItems& in) {
  if (!nameLink.Read(in) || !in.Int32(shown) || !in.Text(content) || !in.Text(unit) || !in.Int32(decimals) ||
      !in.Text(minText) || !in.Text(maxText) || !in.Text(extra) || !in.Int32(dataId) || !in.Int32(dataType) ||
      !ReadLogPen(in, line))
    return false;
  UpdatePenRange();
  return true;
}

void HisCurveItem::UpdatePenRange() {
  minimum = TextNumber(minText);
  maximum = TextNumber(maxText);
  if (maximum == minimum) maximum = minimum + 100.0f;
}

// --- the object ------------------------------------------------------------------

CDrawHisPic::CDrawHisPic() : m_pTables(std::make_unique<CRunDatabaseTableSource>()) {
  m_bRedraw = 1;
  m_query.services.tables = m_pTables.get();
  m_query.target = this;
  const COleDateTime now = COleDateTime::GetCurrentTime();
  m_tStart = m_tEnd = now;
  m_nLastLiveMs = m_nLastActivityMs = GetSteadyMilliseconds();
  m_tLastPublished = m_tQueriedStart = m_tQueriedEnd = hiscurve::FirstRecordStart();
}

CDrawHisPic::~CDrawHisPic() = default;

void CDrawHisPic::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  ctrl::ScaleFontTo(rcRef, m_fontTime);
  ctrl::ScaleFontTo(rcRef, m_fontValue);
}

void CDrawHisPic::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_fontTime);
  ctrl::ScaleFontFrom(rcRef, m_fontValue);
}

// The parts of the configuration that both forms store in one order.

bool CDrawHisPic::ReadGridPens(ctrl::IItems& in) {
  return ReadLogPen(in, m_penValueMajor) && ReadLogPen(in, m_penValueMinor) && ReadLogPen(in, m_penTimeMajor) &&
         ReadLogPen(in, m_penTimeMinor);
}

bool CDrawHisPic::ReadDivisions(ctrl::IItems& in) {
  return in.Int32(m_nTimeMajor) && in.Int32(m_nTimeMinor) && in.Int32(m_nValueMajor) && in.Int32(m_nValueMinor) &&
         in.Int32(m_bGridHidden);
}

// From the data source to the links.
bool CDrawHisPic::ReadSourceToLinks(ctrl::IItems& in) {
  if (!in.Int32(m_nDataSource) || !in.Text(m_strGroup) || !in.Int32(m_nSpareInt)) return false;
  for (CString& text : m_strSource)
    if (!in.Text(text)) return false;
  std::uint32_t color = 0;
  if (!in.LogFont(m_fontTime) || !in.UInt32(color) || !in.Text(m_strTimeField) || !in.Int32(m_nLength) ||
      !in.Int32(m_nLengthUnit) || !in.Int32(m_nLabelFormat) || !in.Int32(m_nTimeLabelStep) ||
      !in.Int32(m_bTimeLabelsHidden) || !in.Int32(m_nStartMode) || !in.Int32(m_nLatestCount) ||
      !in.Int32(m_nLatestUnit) || !in.Int32(m_nTodayHour) || !in.Int32(m_nYesterdayHour) ||
      !in.Int32(m_nThisMonthDay) || !in.Int32(m_nLastMonthDay))
    return false;
  m_crTime = color;
  if (!in.LogFont(m_fontValue) || !in.UInt32(color)) return false;
  m_crValue = color;
  // Each record is kept as soon as it is whole, so that a cut archive keeps
  // the records read before the cut.
  std::int32_t n = 0;
  if (!in.Count(n, PenBytes(in))) return false;
  m_arrPens.clear();
  for (std::int32_t k = 0; k < n; ++k) {
    HisCurveItem pen;
    if (!pen.Read(in)) return false;
    m_arrPens.push_back(std::move(pen));
  }
  if (!in.Count(n, LinkBytes(in))) return false;
  m_arrLinks.clear();
  for (std::int32_t k = 0; k < n; ++k) {
    HisCurveLink link;
    if (!link.Read(in)) return false;
    m_arrLinks.push_back(std::move(link));
  }
  return true;
}

// From the value label step to the gap limit.
bool CDrawHisPic::ReadLiveItems(ctrl::IItems& in) {
  return in.Int32(m_nValueLabelStep) && in.Int32(m_bValueLabelsHidden) && in.Int32(m_bButtons) &&
         in.Int32(m_bHandles) && in.Int32(m_bCursor) && in.Int32(m_bLive) && in.Int32(m_nLivePeriod) &&
         in.Int32(m_nLiveHold) && in.Int32(m_nSpare1) && in.Int32(m_nSpare2) && in.Int32(m_nGapLimit);
}

bool CDrawHisPic::ReadConfig(ctrl::IItems& in) {
  if (!ReadGridPens(in) || !in.Text(m_strName) || !ReadDivisions(in) || !in.Int32(m_bTransparent) ||
      !in.Int32(m_nSpareFlag) || !ReadSourceToLinks(in) || !ReadLiveItems(in) || !in.Int32(m_bGapBreak) ||
      !in.Int32(m_bBoxFollows))
    return false;
  std::vector<CString> choices;
  if (!in.TextArray(choices)) return false;
  m_arrChoices = std::move(choices);
  return true;
}

bool CDrawHisPic::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!ReadConfig(in)) return false;
  HidePensOutsideChoices();
  ShowAfterLoad();
  return true;
}

void CDrawHisPic::ShowAfterLoad() {
  m_bVisible = 1;
  m_nListFlags = LIST_REFRESH | LIST_MOUSE;
  PrepareAxes();
}

// Loading: the base part; the content choices; the grid pens; the archive's
// own name; the divisions; a flags word (bit 0 plot transparent, bit 1 the
// spare flag); the data source to the links; the live items; a flags word
// (bits 0 to 3 gap breaking, bit 4 box follows the mouse). Pens keep their
// shown flag whatever their content. Storing writes the content choices
// only. In both directions the three compiled expressions follow.
void CDrawHisPic::Serialize(CArchive& ar) {
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems io(ar);
  io.TextArray(m_arrChoices);
  if (ar.IsLoading()) {
    std::uint32_t flags = 0;
    ReadGridPens(io);
    io.Text(m_strArchiveName);
    ReadDivisions(io);
    io.UInt32(flags);
    m_bTransparent = (flags & 1u) ? 1 : 0;
    m_nSpareFlag = (flags & 2u) ? 1 : 0;
    ReadSourceToLinks(io);
    ReadLiveItems(io);
    io.UInt32(flags);
    m_bGapBreak = static_cast<std::int32_t>(flags & 0x0Fu);
    m_bBoxFollows = (flags & 0x10u) ? 1 : 0;
    ShowAfterLoad();
  }
  for (CByteArray& code : m_arrCodes) io.ByteBlock(code);
}

void CDrawHisPic::HidePensOutsideChoices() {
  for (HisCurveItem& pen : m_arrPens) {
    if (pen.shown != 1) continue;
    bool known = false;
    for (const CString& choice : m_arrChoices) known = known || choice == pen.content;
    if (!known) pen.shown = 0;
  }
}

void CDrawHisPic::TakeReferenceRange() {
  if (m_arrPens.empty()) return;
  m_fRefMax = TextNumber(m_arrPens[0].maxText);
  m_fRefMin = TextNumber(m_arrPens[0].minText);
  if (m_fRefMax == m_fRefMin) m_fRefMax = m_fRefMin + 100.0f;
}

void CDrawHisPic::PrepareAxes() {
  m_nTimeZoom[0] = 0;
  m_nTimeZoom[1] = 1000;
  m_nValueZoom[0] = 0;
  m_nValueZoom[1] = 1000;
  if (m_nTimeMajor > 0) {
    m_nTimeZoom[0] = 1000 / m_nTimeMajor;
    m_nTimeZoom[1] = static_cast<std::int32_t>((m_nTimeMajor - 1LL) * 1000 / m_nTimeMajor);
  }
  if (m_nValueMajor > 0) {
    m_nValueZoom[0] = 1000 / m_nValueMajor;
    m_nValueZoom[1] = static_cast<std::int32_t>((m_nValueMajor - 1LL) * 1000 / m_nValueMajor);
  }
  m_arrValues.assign(m_arrPens.size(), std::vector<float>());
  m_arrTimes.clear();
  if (m_nTimeLabelStep < 1) m_nTimeLabelStep = 1;
  // Label positions are bounded: a corrupt division count cannot make the
  // curve allocate without end.
  const std::int32_t timeLabels = std::min(m_nTimeMajor > 0 ? m_nTimeMajor / m_nTimeLabelStep : 0, kMaxLabels) + 1;
  m_arrLabelTimes.assign(static_cast<std::size_t>(timeLabels), static_cast<DATE>(hiscurve::FirstRecordStart()));
  if (m_nValueLabelStep < 1) m_nValueLabelStep = 1;
  const std::int32_t valueLabels = std::min(m_nValueMajor > 0 ? m_nValueMajor / m_nValueLabelStep : 0, kMaxLabels) + 1;
  m_arrValueLabels.assign(static_cast<std::size_t>(valueLabels), CString());
  LengthToSeconds(m_fSpan);
  if (!m_arrPens.empty()) {
    m_fValueTop = TextNumber(m_arrPens[0].maxText);
    m_fValueBottom = TextNumber(m_arrPens[0].minText);
    if (m_fValueTop == m_fValueBottom) m_fValueTop = m_fValueBottom + 100.0f;
    TakeReferenceRange();
  }
  m_fPreparedSpan = m_fSpan;
  m_fLiveInterval = m_fSpan / 800.0f;
  // One label position only: the whole span lies between the plot's edges.
  m_fSecondsPerLabel = timeLabels > 1 ? m_fSpan / static_cast<float>(timeLabels - 1) : m_fSpan;
  if (m_bCursor) InitInfoTable();
  if (const char* pattern = hiscurve::LabelPattern(m_nLabelFormat)) m_strLabelPattern = pattern;
  ComputeWindowFromStartMode();
}

void CDrawHisPic::LengthToSeconds(float& seconds) {
  const std::int64_t unit = hiscurve::UnitSeconds(m_nLengthUnit);
  if (unit != 0) seconds = static_cast<float>(static_cast<double>(m_nLength) * static_cast<double>(unit));
  UpdateInfoTable();
}

bool CDrawHisPic::GetUnitName(std::int32_t& code, CString& name, bool toName) {
  static const unsigned kNames[] = {IDS_UNIT_SECOND, IDS_UNIT_MINUTE, IDS_UNIT_HOUR,
                                    IDS_UNIT_DAY,    IDS_UNIT_MONTH,  IDS_UNIT_YEAR};
  if (toName) {
    if (code < 0 || code > 5) return false;
    name = LoadResString(kNames[code]);
    return true;
  }
  const struct {
    unsigned id;
    std::int32_t code;
  } names[] = {{IDS_UNIT_SECOND, 0}, {IDS_UNIT_MINUTE_SHORT, 1}, {IDS_UNIT_MINUTE, 1}, {IDS_UNIT_HOUR_SHORT, 2},
               {IDS_UNIT_HOUR, 2},   {IDS_UNIT_DAY, 3},          {IDS_UNIT_MONTH, 4},  {IDS_UNIT_YEAR, 5}};
  for (const auto& n : names) {
    if (name.CompareNoCase(LoadResString(n.id)) == 0) {
      code = n.code;
      return true;
    }
  }
  return false;
}

bool CDrawHisPic::StartFromMode(const COleDateTime& now, std::int64_t length, COleDateTime& start,
                                COleDateTime& end) const {
  using hiscurve::AddSeconds;
  switch (m_nStartMode) {
    case 0: start = hiscurve::FirstRecordStart(); break;
    case 1:
      end = now;
      start = AddSeconds(end, -length);
      return true;
    case 2: {
      // The latest count of units, ending now: the window is as long as
      // the operator asked, not the curve's configured length. Without a
      // latest length (no count or unit) the configured length ends now.
      std::int64_t latest = static_cast<std::int64_t>(m_nLatestCount) * hiscurve::UnitSeconds(m_nLatestUnit);
      if (latest <= 0) latest = static_cast<std::int64_t>(m_nLength) * hiscurve::UnitSeconds(m_nLengthUnit);
      end = now;
      start = AddSeconds(now, -latest);
      return true;
    }
    case 3:
      if (!MakeDate(now.GetYear(), now.GetMonth(), now.GetDay(), m_nTodayHour, start)) return false;
      break;
    case 4: {
      const COleDateTime yesterday = AddSeconds(now, -86400);
      if (!MakeDate(yesterday.GetYear(), yesterday.GetMonth(), yesterday.GetDay(), m_nYesterdayHour, start))
        return false;
      break;
    }
    case 5:
      if (!MakeDate(now.GetYear(), now.GetMonth(), m_nThisMonthDay, 0, start)) return false;
      break;
    case 6: {
      const int month = now.GetMonth() == 1 ? 12 : now.GetMonth() - 1;
      const int year = now.GetMonth() == 1 ? now.GetYear() - 1 : now.GetYear();
      if (!MakeDate(year, month, m_nLastMonthDay, 0, start)) return false;
      break;
    }
    default: return false;
  }
  end = AddSeconds(start, length);
  return true;
}

bool CDrawHisPic::ComputeWindowFromStartMode() {
  const std::int64_t length = static_cast<std::int64_t>(m_fSpan);
  COleDateTime start = m_tStart, end = m_tEnd;
  if (!StartFromMode(COleDateTime::GetCurrentTime(), length, start, end)) return false;
  m_tStart = start;
  m_tEnd = end;
  return true;
}

void CDrawHisPic::ClearCurveData() {
  m_arrTimes.clear();
  for (std::vector<float>& values : m_arrValues) values.clear();
}

void CDrawHisPic::MapPenRange(float penMax, float penMin, float& top, float& bottom) const {
  const float r = m_fRefMax - m_fRefMin;
  const float p = penMax - penMin;
  if (r == 0.0f) {
    top = penMax;
    bottom = penMin;
    return;
  }
  const float centre = ((m_fValueTop + m_fValueBottom) / 2.0f - m_fRefMin) * p / r + penMin;
  const float half = (m_fValueTop - m_fValueBottom) * p / r / 2.0f;
  top = centre + half;
  bottom = centre - half;
}
