// CDrawHisPic: the history trend curve of a user window. Its pens draw the
// values of the fields of a stored data group (or of live data objects)
// against a common time axis: a plot with a value axis on the left and a
// time axis below, an optional strip of seven paging buttons, optional zoom
// handles on the plot's left and bottom edges and an optional cursor with an
// information box. The visible window is filled from the stored history
// (loaded incrementally as it moves) and, in live mode, by sampling the
// pens' data objects. Scripts drive it by numbered and named methods.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/DrawObj.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/LogFont.h"
#include "os/OleDateTime.h"
#include "storage/HisCurveQuery.h"

class CQueryResult;
namespace ctrl {
class IItems;
}
class CRunDatabaseTableSource;
class CScriptStack;

constexpr std::uint32_t DRAW_CODE_HISPIC = 0x502E;

// The link of the curve to a data object (by name and id).
struct HisCurveLink {
  CString name;
  CString text2;
  std::int32_t dataId = -1;
  std::int32_t kind = 0;

  // Name, second text, kind, data id.
  bool Read(ctrl::IItems& in);
};

// A pen of the curve.
struct HisCurveItem {
  float offset = 0.0f;
  float factor = 1.0f;
  std::int32_t shown = 1;
  CString content;
  CString unit;
  std::int32_t decimals = 0;
  CString minText;
  CString maxText;
  float minimum = 0.0f;
  float maximum = 100.0f;
  CString extra;
  std::int32_t dataId = -1;
  std::int32_t dataType = 0;
  LOGPEN line{};
  HisCurveLink nameLink;

  bool Read(ctrl::IItems& in);
  // The range from the texts; equal ends give a range of 100 above.
  void UpdatePenRange();
};

// Time set-up and properties dialogs of the curve, opened by buttons 6 and
// 7. The run hands the real dialogs to the documents in its run context;
// without any nothing opens.
struct HisTimeDialogResult {
  COleDateTime start;
  COleDateTime end;
  std::int32_t mode = 0;  // the curve's start mode is this + 2
  std::int32_t latestCount = 0, latestUnit = 0, todayHour = 0, yesterdayHour = 0, thisMonthDay = 0,
               lastMonthDay = 0;
};

class CDrawHisPic;

class IHisCurveDialogs {
public:
  virtual ~IHisCurveDialogs() = default;
  // True on OK with the dialog's values in result.
  virtual bool EditTime(CDrawHisPic& curve, HisTimeDialogResult& result) = 0;
  // True on OK with the edited pens.
  virtual bool EditProperties(CDrawHisPic& curve, std::vector<HisCurveItem>& pens) = 0;
};

namespace hiscurve {

// The pattern of a time label format index 0 to 14; null for another index.
const char* LabelPattern(std::int32_t index);
// Seconds of one window length unit 0 to 5 (months 31 days, years 365);
// 0 for an unknown unit.
std::int64_t UnitSeconds(std::int32_t unit);
// 1971-01-01 00:00:00, the start that means "the first stored record".
COleDateTime FirstRecordStart();
// t moved by whole seconds, to the nearest second.
COleDateTime AddSeconds(const COleDateTime& t, std::int64_t seconds);
// b - a in whole seconds, truncated.
std::int64_t SecondsBetween(const COleDateTime& a, const COleDateTime& b);
// The fixed date-time form "%Y-%m-%d %H:%M:%S" of the curve's texts.
CString FormatTime(const COleDateTime& t);
// Reads a date and time (year-month-day with '-', '/' or '.', then an
// optional time of day); false for anything else.
bool ParseTime(const CString& text, COleDateTime& out);

}  // namespace hiscurve

class CDrawHisPic : public CDrawCtrl, private IHisCurveTarget {
  DECLARE_DRAW_CLASS()
  CDrawHisPic();
  ~CDrawHisPic() override;

  // The archive form: loading reads it whole, storing writes the content
  // choices and the compiled expressions.
  void Serialize(CArchive& ar) override;

  // --- the object model --------------------------------------------------
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;
  void PrepareAxes();
  // Places the window by the start mode; false (window kept) for another
  // mode or a start that does not exist.
  bool ComputeWindowFromStartMode();
  // The window length in seconds into seconds; unchanged for an unknown unit.
  void LengthToSeconds(float& seconds);
  // Code to name (toName) or name to code; false when unknown.
  static bool GetUnitName(std::int32_t& code, CString& name, bool toName);
  void ClearCurveData();
  bool IsValidPen(std::int32_t index) const {
    return index >= 0 && index < static_cast<std::int32_t>(m_arrPens.size());
  }
  void MapPenRange(float penMax, float penMin, float& top, float& bottom) const;

  // --- data loading --------------------------------------------------------
  // Runs the history query of the window: 1 when it ran and was loaded (or
  // nothing is loaded from storage), 0 otherwise.
  int QueryGridRecords();
  void GetTimeWindow(COleDateTime& start, COleDateTime& end) override;
  void LoadCurveData(int reserved, const CQueryResult& result) override;
  void InsertPoint(DATE time, std::int32_t pen, float value, bool isTime);
  void TrimToWindow();

  // --- update and interaction ------------------------------------------
  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) override;
  HCURSOR GetCursor(std::int32_t x, std::int32_t y) override;
  void DoButtonAction(std::int32_t index);
  std::int32_t SampleLiveValues();
  void PublishWindow();
  // Positions of the four handles (value upper, value lower, time start,
  // time end) by the last layout.
  POINT HandlePoint(std::int32_t which) const;

  // --- methods --------------------------------------------------------------
  bool CallMethod(CObjMethodRecord* pRecord) override;
  void CallNamedMethod(const CString& text);

  // --- drawing ---------------------------------------------------------------
  void Draw(CDC* pDC, CDC* pClipDC) override;
  // The layout of the object with the DC's fonts; false when a font could
  // not be made (the layout then ended early).
  bool Layout(CDC* pDC);
  void UpdateCursorReadout(std::int32_t x);
  // The cursor line in XOR: drawn twice it leaves the plot as it was.
  void DrawCursorLine(CDC* pDC);
  void InitInfoTable();
  void UpdateInfoTable();
  std::int32_t TimeToX(DATE t, std::int32_t& labelIndex) const;
  std::int32_t ValueToY(float v, float bottom, float top) const;
  // Label positions: time major divisions / step + 1 (at least 1).
  std::int32_t LabelCount() const { return static_cast<std::int32_t>(m_arrLabelTimes.size()); }
  // The box rectangle of the last drawing (empty before one).
  const CRect& InfoBoxRect() const { return m_rcBox; }

  // --- the query behind the curve: window, queried range and flags ----
  CHisCurveQuery m_query;

  // --- configuration -----------------------------------------------------
  LOGPEN m_penValueMajor{}, m_penValueMinor{}, m_penTimeMajor{}, m_penTimeMinor{};
  std::int32_t m_nTimeMajor = 0, m_nTimeMinor = 0, m_nValueMajor = 0, m_nValueMinor = 0;
  std::int32_t m_bGridHidden = 0, m_bTransparent = 0, m_nSpareFlag = 0;
  std::int32_t& m_nDataSource = m_query.sourceKind;
  CString& m_strGroup = m_query.tableName;
  std::int32_t m_nSpareInt = 0;
  std::array<CString, 8> m_strSource;
  std::vector<CString> m_arrChoices;
  LOGFONT m_fontTime{};
  COLORREF m_crTime = 0;
  CString& m_strTimeField = m_query.timeFieldName;
  std::int32_t m_nLength = 0, m_nLengthUnit = 0, m_nLabelFormat = 0, m_nTimeLabelStep = 1, m_bTimeLabelsHidden = 0;
  std::int32_t& m_nStartMode = m_query.startMode;
  std::int32_t m_nLatestCount = 0, m_nLatestUnit = 0, m_nTodayHour = 0, m_nYesterdayHour = 0, m_nThisMonthDay = 0,
               m_nLastMonthDay = 0;
  LOGFONT m_fontValue{};
  COLORREF m_crValue = 0;
  std::vector<HisCurveItem> m_arrPens;
  std::int32_t m_nValueLabelStep = 1, m_bValueLabelsHidden = 0;
  std::vector<HisCurveLink> m_arrLinks;
  std::int32_t m_bButtons = 0, m_bHandles = 0, m_bCursor = 0, m_bLive = 0, m_nLivePeriod = 0, m_nLiveHold = 0;
  std::int32_t m_nSpare1 = 0, m_nSpare2 = 0, m_nGapLimit = 0, m_bGapBreak = 0, m_bBoxFollows = 1;
  // Kept by the archive form only: its own name and three compiled
  // expressions that the curve does not evaluate.
  CString m_strArchiveName;
  std::array<CByteArray, 3> m_arrCodes;

  // --- run-time state ----------------------------------------------------
  std::int32_t& m_bQueryRefused = m_query.sourceFailed;
  POINT m_ptLastMouse{-1, -1};
  std::int32_t m_bNotDrawn = 1;
  COleDateTime m_tLastPublished;
  float m_fLastPublishedLength = -1.0f;
  std::int32_t& m_bForceReload = m_query.reload;
  // Steady counts (GetSteadyMilliseconds) of the last live refresh and the
  // last activity on the curve: the live period and the hold are measured
  // on them, whatever the calendar clock is set to.
  std::int64_t m_nLastLiveMs = 0;
  std::int64_t m_nLastActivityMs = 0;
  std::array<std::vector<CString>, 5> m_info;
  std::int32_t m_nCursorX = 0;
  std::int32_t m_nQuadrant = 0;
  COleDateTime& m_tQueriedStart = m_query.shownStart;
  COleDateTime& m_tQueriedEnd = m_query.shownEnd;
  std::int32_t m_nHandleOffset[2] = {0, 0};
  std::uint32_t m_dwScrollClock = 0xFFFFFFFFu;
  COleDateTime m_tAnchor;
  float m_fAnchorValue = 0.0f;
  std::int32_t m_nScrollSpeed = 100;
  bool m_bBeyondTime = false, m_bBeyondValue = false;
  POINT m_ptPress{0, 0};
  std::int32_t m_nAnchor = 0;
  std::int32_t m_nDragMode = 0;
  float m_fSecondsPerLabel = 0.0f, m_fPixelsPerLabel = 0.0f;
  bool m_bReloadNeeded = true;
  float m_fLiveInterval = 1.0f;
  std::int32_t m_nButtonSize = 0, m_nButtonCount = 7;
  std::int32_t m_nValueLabelWidth = 0, m_nValueTextHeight = 0, m_nTimeRowHeight = 0;
  std::array<BYTE, 8> m_pressed{};
  float m_fRefMax = 100.0f, m_fRefMin = 0.0f;
  CRect m_rcPlot, m_rcButton;
  std::int32_t m_nTimeZoom[2] = {0, 1000}, m_nValueZoom[2] = {0, 1000};
  float m_fSpan = 0.0f, m_fPreparedSpan = 0.0f;
  COleDateTime& m_tStart = m_query.requestedStart;
  COleDateTime& m_tEnd = m_query.requestedEnd;
  COleDateTimeSpan& m_pendingShift = m_query.pendingSpan;
  std::int32_t m_nChangeKind = 0;
  float m_fValueTop = 100.0f, m_fValueBottom = 0.0f;
  std::vector<DATE> m_arrLabelTimes;
  CString m_strLabelPattern = "%M:%S";
  std::vector<CString> m_arrValueLabels;
  std::vector<DATE> m_arrTimes;
  std::vector<std::vector<float>> m_arrValues;
  // The rows of the points after the first of the current column run (reused).
  std::vector<std::int32_t> m_columnRun;
  std::int32_t m_nColumnX = 0;
  // Draws every record's segment even where a pixel column holds many (the
  // column path paints the same pixels; kept for comparison).
  bool m_bDrawEveryRecord = false;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool ReadConfig(ctrl::IItems& in);
  bool ReadGridPens(ctrl::IItems& in);
  bool ReadDivisions(ctrl::IItems& in);
  bool ReadSourceToLinks(ctrl::IItems& in);
  bool ReadLiveItems(ctrl::IItems& in);
  void ShowAfterLoad();
  void HidePensOutsideChoices();
  void TakeReferenceRange();
  bool StartFromMode(const COleDateTime& now, std::int64_t length, COleDateTime& start, COleDateTime& end) const;
  std::int32_t HitButton(POINT pt) const;
  CRect HandleArea(std::int32_t which) const;
  CRect BarArea(bool value) const;
  void Press(POINT pt);
  bool ContinueDrag(POINT pt, bool& beyondTime, bool& beyondValue);
  bool FollowHandles(POINT pt);
  void ShiftWindow(std::int64_t seconds);
  // When live mode resumes over a span that was neither sampled live nor
  // loaded (the window was paged away, or the mouse held sampling back),
  // loads the stored records of that span, up to the second before now, into
  // the live window; true when it moved the window there. At the live pace
  // it does nothing.
  bool FillUnsampledSpan(const COleDateTime& now);
  // The set-up dialogs of the run the document was handed; null for none.
  IHisCurveDialogs* RunDialogs() const;
  CString LengthText() const;
  void DrawButtons(CDC* pDC);
  void DrawValueLabels(CDC* pDC);
  void DrawTimeLabels(CDC* pDC);
  void DrawGrid(CDC* pDC);
  void DrawCurves(CDC* pDC);
  // Ends the run of points that stayed in one pixel column; `lineFollows`
  // when the next point is joined to the run's last one by a line.
  void FlushColumnRun(CDC* pDC, bool lineFollows);
  void DrawCursorAndBox(CDC* pDC);
  void DrawHandles(CDC* pDC);
  void DrawInfoBox(CDC* pDC);
  bool MethodResult(CObjMethodRecord* pRecord);
  // The script methods that take more than a line; a float result is 0 for
  // done and 1 for a failure unless it is a reading.
  float SetStartByText(const CString& text);
  void EndFromLength();
  float SetLengthCount(float length);
  void SetLengthUnitByName(CString name);
  CString LengthUnitName();
  void ZoomTime(std::int32_t level);
  float TimeZoomLevel();
  void ZoomValue(std::int32_t level);
  float ValueZoomLevel() const;
  void SetCursorShown(bool on);
  float ShowPens(CScriptStack& stack);
  float SetPenRanges(CScriptStack& stack);
  float WritePenRange(CScriptStack& stack);
  void JumpToEnd(bool toFirst);
  void ScrollValue(std::int32_t method);
  bool SetSourceName(CObjMethodRecord& record);
  void WriteLinkFloat(std::size_t link, float value);

  std::unique_ptr<CRunDatabaseTableSource> m_pTables;
  CRect m_rcBox;
  // The rows of the loaded lists before a load that adds earlier records.
  std::size_t m_nLoadHead = 0;
};
