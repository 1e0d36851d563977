// A cell of the history table's model: what it shows (a text, and the
// number behind it), how it shows it (a pattern cut into parts and a number
// format made from the pattern's digits), its look (colours, borders, font,
// alignment, merge and data-block ids), what fills it (the mode: expression,
// range statistics, storage block, formula) and its bindings: the storage
// binding it shares with the storage query it derives from, and the output
// data object a changed text is written back to.
//
// The list elements of the binding, CHisGridNamedValue and CHisGridFilter,
// have the same two stored forms in the stored-data browser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/LogFont.h"
#include "storage/HisGridQuery.h"
#include "tables/GridExpression.h"

class CArchive;
class CGraphReader;
class CHisGrid;
class ITableData;

struct CHisGridNamedValue {
  static constexpr std::int32_t kMinStreamBytes = 4 + 4;
  static constexpr std::int32_t kMinArchiveBytes = 1 + 4;

  bool LoadFromStream(CGraphReader& in);
  void Serialize(CArchive& ar);

  CString text;
  std::int32_t value = 0;
};

struct CHisGridFilter {
  static constexpr std::int32_t kMinStreamBytes = 4 * 3 + 4 + 4 + 4 + 4 + 4 + 4;
  static constexpr std::int32_t kMinArchiveBytes = 2 * 2 + 5 * 1 + 4 + 4;

  // Stream: texts 1 to 3, value, text 4, 4 raw bytes, text 5, two counted
  // byte blocks.
  bool LoadFromStream(CGraphReader& in);
  // Archive: the two byte blocks first, then texts 1 to 3, value, text 4,
  // 4 raw bytes, text 5.
  void Serialize(CArchive& ar);

  CString text1, text2, text3;
  std::int32_t value = 0;
  CString text4;
  std::array<BYTE, 4> raw{};
  CString text5;
  CByteArray block1;  // a compiled condition
  CByteArray block2;
};

class CHisGridCell : public CHisGridQuery {
public:
  // Modes.
  static constexpr std::int32_t kModeExpression = 0, kModeRange = 1, kModeBlock = 2, kModeFormula = 3,
                                kModeQuery = 4;
  // Output types.
  static constexpr std::int32_t kOutputInt = 1, kOutputFloat = 2, kOutputText = 3;
  // Display words.
  static constexpr std::int32_t kNeverEvaluated = -11111, kHideNumbers = -1;
  // The least bytes of the cell's stream form.
  static constexpr std::int32_t kMinStreamBytes =
      6 * 4 + 2 * 4 + 4 + 4 + 2 * 4 + 9 * 4 + 4 + 8 * 4 + 4 + 4 + 2 * 4 + 4 + 4 + 3 * 4 + 4 * 4 + 4 + 4 + 4 * 4 +
      4 + 2 * 16 + 60 + 4 + 4 + 4;

  CHisGridCell();

  // The 24 items of the stream form, then the load derivations. False when
  // the stream ends inside the cell; what was read stays.
  bool LoadFromStream(CGraphReader& in);
  // The archive form (load only); throws CArchiveException.
  void Serialize(CArchive& ar);

  // --- values
  // Sets a text (null: the empty text) or, with asNumber, the number shown
  // through the number format; writes a changed text back to the output
  // data object. True when the shown text changed.
  bool SetValue(const CString* text, bool asNumber, double value);
  bool SetText(const CString& text) { return SetValue(&text, false, 0.0); }
  bool SetNumber(double value) { return SetValue(nullptr, true, value); }
  // The number and true when the text shows one; else 0 and false.
  bool GetNumber(double& value) const;
  const CString& GetText() const { return m_strText; }
  // The text part for a state value: index (int)value, clamped to the parts.
  CString GetPartForValue(double value) const;

  // --- load derivations
  // Cuts the pattern at every '|' into trimmed, non-empty parts.
  void SplitPattern();
  // The number format from the parts (a label, fixed-point, date, state).
  void DeriveFormat();

  // The data face that write-back goes through (the run's by default).
  void SetData(ITableData* data) { m_pData = data; }

  // --- storage block (master cell) at run time
  // Raw records: the query's copy of the row. Statistics: index 0 starts
  // every field's accumulators (float when the value is a float, double
  // otherwise), later records fold into them by the field's mode in that
  // precision, and the final call (-count) appends the one result row.
  // Always true.
  bool AddQueryRow(std::int32_t record, const COleVariant* row, std::int32_t count, COleVariant* work1,
                   COleVariant* work2) override;
  // Statistics: each field's list folded in one pass, to the same result
  // row AddQueryRow gives record by record. Raw records: false.
  bool FoldQueryResult(const CQueryResult& result, const std::vector<int>& lists, std::int32_t records) override;
  // Moves the shown page by step records (0: back to the first), asking for
  // more records when a raw-record page leaves the held window, clamps the
  // page to the held rows and refills the block's cells of the model.
  void ScrollRows(CHisGrid& model, std::int32_t step);
  // Shows printed page `page` (from 1); true when records follow it. A page
  // past the end shows empty cells.
  bool ShowPage(CHisGrid& model, std::int32_t page);
  // Shows the page the scroll position names again (after a print job).
  void ShowScrolledPage(CHisGrid& model);
  // A print job pages the block through its whole range and moves its held
  // window: at the job's first page the window and the page on screen are
  // kept (once per job), and put back after the job without a query.
  void KeepScreenPage();
  // Puts the kept window back and refills the block's cells of the model
  // with the page the screen showed; false when nothing was kept.
  bool RestoreScreenPage(CHisGrid& model);
  // A block queried anew has nothing to put back.
  void ForgetScreenPage() { m_pScreenPage.reset(); }
  // A stored value through the cell's format and parts (null: the empty
  // text), set with SetValue.
  void SetVariant(const COleVariant* value);
  // The statistics mode of a field (sum for a field without one).
  std::int32_t StatisticsModeOf(std::int32_t field) const;

  // --- stored and derived fields (binding fields not listed here are the
  // query's: tableName, columns, statisticsModes, range, timeOrder, ...)
  std::int32_t m_bTimeFieldAdded = 0;
  std::uint8_t m_bReloadNeeded = 0;
  std::vector<CHisGridNamedValue> m_namedValues;
  std::vector<CHisGridFilter> m_filters;
  CString m_strText;
  double m_dValue = 0.0;
  std::uint8_t m_bIsNumber = 0;
  std::int32_t m_nSourceSettings = 0;
  std::array<CString, 8> m_bindingTexts;      // texts 1 to 8
  std::array<std::int32_t, 8> m_bindingWords{};  // words 1 to 8 (8: the period kind)
  CString m_strBindingText9;
  CString m_strBindingText10;
  std::int32_t m_nBindingWord13 = 0;
  std::array<CString, 4> m_bindingTexts13;    // texts 13 to 16
  std::int32_t m_nDataBlockId = 0;
  std::int32_t m_nMergeId = 0;
  std::int32_t m_nAlign = 0;
  COLORREF m_crText = 0;
  COLORREF m_crBack = static_cast<COLORREF>(-1);
  std::int32_t m_nDisplay = 0;
  LOGPEN m_bottomBorder;
  LOGPEN m_rightBorder;
  LOGFONT m_font;
  CString m_strFormat;
  CStringArray m_parts;
  std::int32_t m_nMode = kModeExpression;
  CString m_strFormula;
  std::int32_t m_bRecordsDown = 0;
  std::int32_t m_bShowButtons = 0;
  std::int32_t m_bWriteBack = 0;
  std::int32_t m_bEditable = 0;
  CString m_strNote;
  std::int32_t m_nOutputId = -1;
  std::int32_t m_nOutputType = 0;
  CByteArray m_code;

  // The formula parsed for the table and its data: parsed again only when
  // the formula's text, the table or the data have changed since, or when
  // it did not parse the last time (a data object it names may have come).
  // Null when it does not parse now.
  const CGridExpression* ParsedFormula(const IGridCellNumbers* owner, ITableData* data);

  // The cell's font for drawing, made again only when the cell's LOGFONT
  // has changed since; null when it cannot be made.
  CFont* DrawFont() const;

private:
  // The held window as the screen had it before a print job.
  struct ScreenPage {
    std::vector<std::vector<COleVariant>> rows;
    std::int32_t scrollPosition = 0;
    std::int32_t rowOffset = 0;
    std::uint8_t scrollDirection = 1;
    std::uint8_t reloadNeeded = 0;
  };
  // True when the held rows are a window of raw records that pages with
  // follow-up queries (positions count from the range's first record).
  bool HoldsWindow() const;
  // Shows the page from offset (records from the first held one), asking
  // for more records outside the held window (in the step's direction, or
  // the page's), clamped to the held rows.
  void ShowFrom(CHisGrid& model, std::int64_t offset, bool setDirection, std::int32_t step);
  std::unique_ptr<CGridExpression> m_pFormula;
  std::unique_ptr<ScreenPage> m_pScreenPage;
  mutable CFont m_drawFont;
  mutable LOGFONT m_drawFontLog{};
  mutable bool m_bDrawFontMade = false;
  mutable bool m_bDrawFontOk = false;
  CString m_strParsedFormula;
  // The binding items shared by the stream form and the nested archive.
  bool LoadBindingFromStream(CGraphReader& in);
  void SerializeBinding(CArchive& ar);
  // The query-disabled word and the period kind live in the query's fields.
  void ApplyBindingWords();
  // Stream-only derivations: the condition code and the time field.
  void DeriveConditionAndTimeField();
  // The composite text of the archive form: text, note, output id and type.
  void SplitComposite(const CString& composite);
  void WriteBack();
  // Rows (records down) or columns of the block: the records one page shows.
  std::int32_t PageSize() const;
  bool ShowsRawRecords() const;
  // With a full raw-record window: sets reload-needed and the direction,
  // runs the follow-up query when the offset left the window, and makes the
  // offset relative to it (true). False, offset untouched, otherwise.
  bool PrepareWindow(std::int64_t& offset, bool setDirection, std::int32_t step);
  // Every cell of the block from record `offset` on; hideAddedTime keeps an
  // appended "VEXO_Time" field out of sight.
  void FillBlock(CHisGrid& model, std::int64_t offset, bool hideAddedTime);

  ITableData* m_pData;
};
