// CHisCurveQuery: the storage side of the history trend curve. It holds the
// curve's window (the one it asks for and the one last loaded), its source
// and its pens, and loads the window from the stored table: the time field
// and the enabled pens' fields, once per changed window, starting at the
// earliest stored record when the curve is set to. The loaded values become
// the curve's point arrays. The curve object holds one of these; drawing
// and its script methods are its own.
//
// A curve that keeps its own sample lists installs itself as the load's
// target: the load then asks the target to narrow the window to the part not
// yet loaded and hands it the query result, so that a window moved by less
// than its length is queried and loaded only where it is new.
//
// Each query runs with a settings value of its own. The loaded window is
// widened for the search of the earliest record and put back on every path,
// an exception included.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/OleDateTime.h"
#include "storage/HisQuerySource.h"

class CQueryResult;
struct QuerySettings;

// What a curve with sample lists of its own does with a load (see above).
class IHisCurveTarget {
public:
  virtual ~IHisCurveTarget() = default;
  // Narrows the window about to be queried to the part not yet loaded.
  virtual void GetTimeWindow(COleDateTime& start, COleDateTime& end) = 0;
  // Takes the result of a query: the time list, then one list per loaded pen.
  virtual void LoadCurveData(int reserved, const CQueryResult& result) = 0;
};

// A pen of the query: whether it is drawn, the field it shows and the points
// of the last load (empty when it was not loaded, and always with a target).
struct HisCurveQueryPen {
  std::int32_t enabled = 1;
  CString fieldName;
  std::vector<double> values;
};

class CHisCurveQuery {
public:
  // Span modes of GetTimeWindow.
  static constexpr std::int32_t kSpanApplies = 0;

  CHisCurveQuery() = default;

  // Loads the requested window when it changed or a reload is asked for.
  // 1 when it was loaded or the curve has nothing to load from storage; 0
  // when nothing changed, the source has failed or the time field is not
  // "VEXO_Time".
  int LoadHistory();
  // Applies a pending window length to the window about to be loaded (span
  // mode 0: a positive span moves the start, a negative one the end); the
  // other span modes drop the pending span.
  void GetTimeWindow(COleDateTime& start, COleDateTime& end);
  // Takes a query result (the time list, then one list per loaded pen) as
  // the point arrays when every list holds as many values as the first and
  // the first holds values; otherwise nothing changes. Records the sampling
  // interval of the query's settings in whole seconds and moves a requested
  // window that starts at 1971-01-01 00:00:00 to the first loaded time.
  void LoadCurveData(int reserved, const CQueryResult& result, const QuerySettings& settings);

  // Asked by the script methods that change the curve's external source:
  // always 0 (accepted); the change needs no further step.
  int TestSourceChange() const { return 0; }
  int ApplySourceChange() { return 0; }
  // The protocol of those script methods after they set the new names: a
  // refused change sets the source-failure flag and answers -1; an accepted
  // one is applied, clears the flag and answers 0.
  int OnSourceNamesChanged();

  // --- state --------------------------------------------------------------------
  HisQueryServices services;
  // Not owned; null: the load keeps the window and point arrays itself.
  IHisCurveTarget* target = nullptr;

  std::int32_t sourceFailed = 0;
  COleDateTime shownStart;
  COleDateTime shownEnd;
  COleDateTime requestedStart;
  COleDateTime requestedEnd;
  std::int32_t reload = 0;
  // 0 for a stored table; other sources are not loaded here.
  std::int32_t sourceKind = 0;
  CString tableName;
  CString timeFieldName;
  std::vector<HisCurveQueryPen> pens;
  // 0: the window begins at the earliest stored record.
  std::int32_t startMode = 0;
  std::int32_t spanMode = kSpanApplies;
  COleDateTimeSpan pendingSpan;

  // The point arrays of the last load: the times (as DATE values) here, the
  // values in the loaded pens.
  std::vector<double> pointTimes;
  // The sampling interval of the last load in whole seconds (-1: none).
  std::int32_t sampleSeconds = 0;

private:
  void RunQuery(const CString& table, const CStringArray& fields, const COleDateTime& start,
                const COleDateTime& end, CQueryResult& result, QuerySettings& settings) const;
  void FindEarliestRecord(const CString& table, const CStringArray& fields, QuerySettings& settings);
};
