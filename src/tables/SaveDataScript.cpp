// The stored-data browser's script face: properties 7 to 13 (selection,
// column count, record counts and positions) and methods 0 to 26 (selection
// tests and moves, page cells, page moves, column settings and printing).
#include <algorithm>
#include <cmath>

#include "graphics/ObjRecords.h"
#include "os/StringTable.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "script/ScriptValue.h"
#include "tables/DrawSaveData.h"

namespace {

enum : std::uint32_t {
  kPropSelRow = 7,
  kPropSelColumn = 8,
  kPropColumnCount = 9,
  kPropTotal = 10,
  kPropRecord = 11,
  kPropFirstRecord = 12,
  kPropPageRows = 13
};

constexpr std::int32_t kTypeInt = 1, kTypeFloat = 2;

// A numeric argument: an integer as it is, a number truncated toward zero,
// anything else its raw word.
std::int32_t PopArg(CScriptStack& stack) {
  // Arguments come off the stack last first, so callers pop them in the reverse of the order the
  // script pushed them.
  CScriptValue cell;
  stack.Pop(cell);
  if (cell.IsType(SCRIPT_VT_FLOAT)) return TruncToInt32(static_cast<double>(cell.AsFloat()));
  return cell.AsInt();
}

CString PopText(CScriptStack& stack) {
  // The text is copied out at once, so the caller holds its own string while it pops the arguments
  // below it; a null pointer reads as an empty text.
  const CString* text = stack.PopString();
  return text ? *text : CString();
}

void PushText(CObjMethodRecord& record, const CString& text) {
  // PushString takes a pointer, so the text needs storage that outlives this call; pTemps makes
  // that copy. Without pTemps a null pointer is pushed.
  CString* pushed = record.pTemps ? record.pTemps->New(text) : nullptr;
  record.pStack->PushString(pushed);
}

// The value of a property write: the integer, or the number truncated.
bool ValueOf(const CObjPropRecord& record, std::int32_t& value) {
  if (record.nType == kTypeInt) {
    value = record.nValue;
    return true;
  }
  if (record.nType == kTypeFloat) {
    value = TruncToInt32(static_cast<double>(record.fValue));
    return true;
  }
  // For any other type value stays as it was, and the caller chooses between keeping the present
  // setting and refusing the write.
  return false;
}

// The lower bound wins when the range is empty: Clamp(5, 1, -1) takes min(5, -1) = -1, then max(1,
// -1) = 1. Selections in an empty table therefore come out as 1, not as a negative index.
std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return std::max(low, std::min(v, high)); }

}  // namespace

// With no columns the range is 0 to -1 and the result is 0, which is no valid index, so callers
// test for an empty column list before they use it.
std::int32_t CDrawSaveData::ClampColumn(std::int32_t column) const {
  return Clamp(column, 0, ColumnCount() - 1);
}

bool CDrawSaveData::GetProperty(CObjPropRecord* pRecord) {
  std::int32_t value = 0;
  switch (pRecord->nPropId) {
    case kPropSelRow: value = m_nSelRow; break;
    case kPropSelColumn: value = m_nSelColumn; break;
    case kPropColumnCount: value = ColumnCount(); break;
    case kPropTotal: value = m_query.rowTotal; break;
    // m_nFirstShown counts the records before the page and row 0 is the heading row, so with 20
    // records before the page, row 3 is record 23 and the page starts at record 21.
    case kPropRecord: value = m_nSelRow + m_nFirstShown; break;
    case kPropFirstRecord: value = m_nFirstShown + 1; break;
    case kPropPageRows: value = PageRows(); break;
    default: return CDrawObj::GetProperty(pRecord);
  }
  pRecord->bHandled = 1;
  pRecord->nType = kTypeInt;
  pRecord->nValue = value;
  pRecord->fValue = static_cast<float>(value);
  // A handled read also returns false; bHandled is what tells the caller that the value is there.
  return false;
}

bool CDrawSaveData::SetProperty(CObjPropRecord* pRecord) {
  std::int32_t value = 0;
  const bool typed = ValueOf(*pRecord, value);
  switch (pRecord->nPropId) {
    case kPropSelRow:
      // A value of another type clamps the present row again instead of failing. Row 0 cannot be
      // selected this way, and the selected row is put out on each write, changed or not.
      m_nSelRow = Clamp(typed ? value : m_nSelRow, 1, RowCount() - 1);
      OutputSelectedRow();
      break;
    case kPropSelColumn:
      m_nSelColumn = Clamp(typed ? value : m_nSelColumn, 1, ColumnCount() - 1);
      break;
    case kPropColumnCount:
      if (!typed) return false;
      SetColumnCount(value);
      break;
    // Total and page rows are read-only: the write counts as handled but changes nothing.
    case kPropTotal:
    case kPropPageRows:
      break;
    case kPropRecord:
      pRecord->bHandled = 1;
      if (!typed) return false;
      GoToRecord(value);
      break;
    case kPropFirstRecord:
      pRecord->bHandled = 1;
      if (!typed) return false;
      ShowFromRecord(value);
      break;
    default:
      return CDrawObj::SetProperty(pRecord);
  }
  pRecord->bHandled = 1;
  return true;
}

void CDrawSaveData::SetColumnCount(std::int32_t count) {
  // The fixed columns cannot be removed, and a count of kMaxColumns or more becomes kMaxColumns.
  count = std::max(count, m_nFixedColumns);
  if (count > kMaxColumns - 1) count = kMaxColumns;
  std::vector<SaveDataColumn>& columns = m_query.columns;
  // The old count is taken before the resize, so only added columns get the defaults. Their
  // captions are formatted with the zero-based index: growing from 4 to 6 formats 4 and 5.
  const std::int32_t old = ColumnCount();
  if (count > old) {
    const CString captionFormat = LoadResString(IDS_SAVEDATA_NEW_COLUMN);
    columns.resize(static_cast<size_t>(count));
    for (std::int32_t i = old; i < count; ++i) {
      SaveDataColumn& c = columns[static_cast<size_t>(i)];
      c.width = 50;
      c.Pattern() = "2 | 1";
      c.caption.Format(captionFormat.c_str(), i);
      c.outputType = 0;
      c.outputId = 0;
    }
  } else {
    columns.resize(static_cast<size_t>(std::max(count, 0)));
  }
  MarkTimeFieldMissing();
  // Rows of a query that added the time column carry its value last.
  const bool timeLast = m_query.showTime != 0;
  for (SaveDataRow& row : m_query.rows) {
    if (!timeLast || row.cells.empty()) {
      row.cells.resize(static_cast<size_t>(count));
      continue;
    }
    // The time value is lifted off, the data cells are resized and the time goes back to the end,
    // leaving count + 1 cells. A row a, b, T set to 3 columns becomes a, b, empty, T; set to 1 it
    // becomes a, T. A plain resize would leave T among the data cells or cut it off.
    const COleVariant time = row.cells.back();
    row.cells.pop_back();
    row.cells.resize(static_cast<size_t>(count));
    row.cells.push_back(time);
  }
  if (m_nSelColumn >= count) m_nSelColumn = count - 1;
  // The product is formed in 64 bits so that it cannot overflow before the limit test. Above the
  // limit the page texts are emptied, and the cell methods, which compare the array size with rows
  // times columns, then leave the page texts alone.
  const std::int64_t cells = static_cast<std::int64_t>(std::max(0, RowCount())) * count;
  if (cells <= kMaxPageCells) {
    m_pageTexts.SetSize(static_cast<std::int32_t>(cells));
  } else {
    m_pageTexts.RemoveAll();
  }
  Refresh();
}

// With 20 records before the page and 11 rows, heading included, rows 1 to 10 hold records 21 to
// 30. Record 25 selects row 5 without a new query; record 20 or 31 makes that record the top of a
// new page and selects row 1.
void CDrawSaveData::GoToRecord(std::int32_t v) {
  // The upper limit is applied last, so an empty table gives 0; the max further down then keeps
  // the page start at 0.
  v = std::min(std::max(v, 1), m_query.rowTotal);
  // A record before the page or past it shows a page from it; one on the
  // page is selected there.
  if (v <= m_nFirstShown || v >= m_nFirstShown + RowCount()) {
    m_query.firstNumber = -1;
    m_query.referenceNumber = m_nFirstShown = std::max(v - 1, 0);
    m_query.positionMode = 0;
    m_nSelRow = 1;
    Refresh();
    return;
  }
  m_nSelRow = v - m_nFirstShown;
  OutputSelectedRow();
}

// Unlike GoToRecord this turns the page even when the record is already shown, and it does not set
// the selected row.
void CDrawSaveData::ShowFromRecord(std::int32_t v) {
  v = std::min(std::max(v, 1), m_query.rowTotal);
  m_query.firstNumber = -1;
  m_query.referenceNumber = m_nFirstShown = std::max(v - 1, 0);
  m_query.positionMode = 0;
  Refresh();
}

void CDrawSaveData::ScrollAction() {
  const std::int32_t fixed = std::max(m_nFixedColumns, 0);
  const std::int32_t lastColumn = ColumnCount() - 1;
  // A page step leaves out the fixed rows: 11 rows with 1 fixed move by 10 records, so from 20 to
  // 10 or 30, held within 0 and the last record.
  const std::int32_t page = RowCount() - m_nFixedRows;
  const std::int32_t last = m_query.rowTotal - 1;
  std::int32_t target = 0;
  switch (m_query.pageCommand) {
    case 1: m_nFirstScrollColumn = std::max(m_nFirstScrollColumn - 1, fixed); break;
    case 2: m_nFirstScrollColumn = std::max(m_nFirstScrollColumn - 5, fixed); break;
    case 3: m_nFirstScrollColumn = std::min(m_nFirstScrollColumn + 5, lastColumn); break;
    case 4: m_nFirstScrollColumn = std::min(m_nFirstScrollColumn + 1, lastColumn); break;
    case 5: target = std::max(m_nFirstShown - 1, 0); break;
    case 6: target = std::max(m_nFirstShown - page, 0); break;
    case 7: target = std::min(m_nFirstShown + page, last); break;
    case 8: target = std::min(m_nFirstShown + 1, last); break;
    default: return;
  }
  // Codes 1 to 4 only shift the first scrolled column, so the thumbs are updated and no records
  // are queried.
  if (m_query.pageCommand <= 4) {
    UpdateThumbs();
    return;
  }
  // In an empty table last is -1, and codes 7 and 8 would carry that into the query without this
  // lower bound.
  m_query.referenceNumber = std::max(target, 0);
  m_query.positionMode = 0;
  Refresh();
}

// Each case pops its own arguments and pushes one result, also when it can do nothing, so the
// script's stack stays balanced. Methods 16 to 25 go to ColumnMethod; an unknown number or a
// missing stack goes to the base class.
bool CDrawSaveData::CallMethod(CObjMethodRecord* pRecord) {
  if (pRecord->nMethod < 0 || pRecord->nMethod > 26 || pRecord->pStack == nullptr)
    return CDrawObj::CallMethod(pRecord);
  pRecord->bHandled = 1;
  CScriptStack& stack = *pRecord->pStack;
  const std::int32_t method = pRecord->nMethod;
  const bool noColumns = m_query.columns.empty();
  switch (method) {
    case 0: stack.PushInt(PopArg(stack) == m_nSelRow ? 1 : 0); break;
    case 2: stack.PushInt(PopArg(stack) == m_nSelColumn ? 1 : 0); break;
    case 1:
    case 3: {
      const std::int32_t mode = PopArg(stack);
      const bool rows = method == 1;
      const std::int32_t count = rows ? RowCount() : ColumnCount();
      // The reference lets one body serve rows (method 1) and columns (method 3), writing straight
      // into the matching member.
      std::int32_t& selected = rows ? m_nSelRow : m_nSelColumn;
      const std::int32_t at = Clamp(PopArg(stack), 1, count - 1);
      const bool was = selected == at;
      if (mode != 0) {
        selected = at;
      } else if (was) {
        // Mode 0 deselects, and as something stays selected the selection moves to the next entry,
        // or to the one before when there is none. Of rows 0 to 4, deselecting 2 selects 3 and
        // deselecting 4 selects 3. If the entry was not selected, nothing moves.
        selected = at + 1 <= count - 1 ? at + 1 : at - 1;
      }
      if (rows) OutputSelectedRow();
      // The result tells whether the entry was selected before the call, not after it.
      stack.PushFloat(was ? 1.0f : 0.0f);
      break;
    }
    case 4: {
      const std::int32_t column = PopArg(stack);
      const std::int32_t row = PopArg(stack);
      CString text;
      // The page texts are one flat array, so an index is valid only while its size equals rows
      // times columns; otherwise the script gets an empty text.
      if (!noColumns && RowCount() > 0 && m_pageTexts.GetSize() == RowCount() * ColumnCount())
        text = PageText(Clamp(row, 0, RowCount() - 1), ClampColumn(column));
      PushText(*pRecord, text);
      break;
    }
    case 5: {
      // All three arguments are popped before any test, so a refused write still clears them. Only
      // source kind 3 accepts the text, and it goes into the page texts, not into the query's
      // rows.
      const CString text = PopText(stack);
      const std::int32_t column = PopArg(stack);
      const std::int32_t row = PopArg(stack);
      if (!noColumns && m_query.sourceKind == 3 && RowCount() > 0 &&
          m_pageTexts.GetSize() == RowCount() * ColumnCount())
        PageText(Clamp(row, 0, RowCount() - 1), ClampColumn(column)) = text;
      stack.PushFloat(0.0f);
      break;
    }
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
    case 13: {
      // The scroll actions of drawing and input: page up and down, one
      // record up and down, one column left and right.
      // The code is the held action of the scroll bars; a script's step is
      // no hold, so the code goes back to what it was and the periodic
      // update does not repeat the step.
      static const std::int32_t kActions[] = {6, 7, 0, 0, 5, 8, 1, 4};
      const std::int32_t held = m_query.pageCommand;
      m_query.pageCommand = kActions[method - 6];
      ScrollAction();
      m_query.pageCommand = held;
      stack.PushFloat(0.0f);
      break;
    }
    case 8:
    case 9:
      // The last page starts so that it ends on the last record: 100 records and 11 rows with one
      // heading give 90, and rows 1 to 10 show records 91 to 100. A table shorter than a page
      // starts at 0.
      m_query.referenceNumber = method == 8 ? 0 : std::max(0, m_query.rowTotal - RowCount() + 1);
      m_query.positionMode = 0;
      Refresh();
      stack.PushFloat(0.0f);
      break;
    case 14: {
      // The argument is zero-based, unlike property 12: passing 20 sets m_nFirstShown to 20, which
      // that property reports as 21. The outer max turns the -1 of an empty table into 0.
      const std::int32_t record = std::max(0, std::min(PopArg(stack), m_query.rowTotal - 1));
      m_query.referenceNumber = m_nFirstShown = record;
      m_query.positionMode = 0;
      Refresh();
      stack.PushFloat(0.0f);
      break;
    }
    case 15:
      ButtonAction(2);
      stack.PushFloat(0.0f);
      break;
    case 26: {
      const std::int32_t count = PopArg(stack);
      const std::int32_t first = PopArg(stack);
      m_bPrinting = 1;
      // The first row is counted from 1 on the present page: row 1 with 20 records before the page
      // starts at zero-based record 20. The print state is complete before the host is asked to
      // print.
      m_nPrintNext = std::max(0, first - 1 + m_nFirstShown);
      m_nPrintRowsLeft = count;
      if (count < 1) {
        m_bPrinting = 0;
        m_nPrintNext = m_nPrintRowsLeft = -1;
      } else if (ISaveDataHost* host = SaveDataHost(GetRunContext())) {
        host->SendPrintWindow(host->WindowNumberOf(*this));
      }
      stack.PushFloat(0.0f);
      break;
    }
    default:
      ColumnMethod(*pRecord, method);
      break;
  }
  return true;
}

void CDrawSaveData::ColumnMethod(CObjMethodRecord& record, std::int32_t method) {
  CScriptStack& stack = *record.pStack;
  // Odd methods set and even ones read. A setter's new value was pushed after the column index, so
  // it has to be popped first.
  const bool setter = method % 2 == 1;
  CString text;
  std::int32_t value = 0;
  if (setter) {
    if (method == 19 || method == 21) {
      value = PopArg(stack);
    } else {
      text = PopText(stack);
    }
  }
  const std::int32_t index = PopArg(stack);
  const bool numeric = method == 18 || method == 20;
  // The arguments are already popped here, so only a result of the usual kind is left to push: 0
  // for numbers, an empty text for texts.
  if (m_query.columns.empty()) {
    if (setter) {
      stack.PushFloat(0.0f);
    } else if (numeric) {
      stack.PushInt(0);
    } else {
      PushText(record, CString());
    }
    return;
  }
  // An index out of range addresses the nearest column instead of failing.
  const std::int32_t column = ClampColumn(index);
  SaveDataColumn& c = m_query.columns[static_cast<size_t>(column)];
  switch (method) {
    case 16: PushText(record, c.Pattern()); return;
    case 18: stack.PushInt(c.width); return;
    case 20: stack.PushInt(c.alignment); return;
    case 22: PushText(record, c.caption); return;
    case 24: PushText(record, c.unit); return;
    case 17:
      c.Pattern() = text;
      // The format is derived from the pattern, so it must be renewed before the refresh uses the
      // column.
      c.DeriveFormat();
      Refresh();
      break;
    case 19: c.width = value; break;
    case 21: c.alignment = value; break;
    case 23:
      c.caption = text;
      // The caption is also the text of row 0, so it is written there directly, without a new
      // query, provided the page texts match the present size.
      if (RowCount() > 0 && m_pageTexts.GetSize() == RowCount() * ColumnCount()) PageText(0, column) = text;
      break;
    case 25:
      c.unit = text;
      FillPage(0);
      break;
    default: break;
  }
  // Only setters arrive here; the readers have pushed their value and returned.
  stack.PushFloat(0.0f);
}
