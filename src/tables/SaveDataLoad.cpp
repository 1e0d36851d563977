// The stored-data browser's object: construction, its two stored forms (the
// project byte stream, read only, and the archive form both ways), the
// derivations after loading and the scaling to its window.
#include <algorithm>
#include <utility>

#include "graphics/DrawFactory.h"
#include "graphics/GraphReader.h"
#include "graphics/RunContext.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/MulDiv.h"
#include "os/StringTable.h"
#include "storage/HisQueryValue.h"
#include "tables/DrawSaveData.h"
#include "tables/TableArchive.h"
#include "tables/TableData.h"

namespace {

// Button captions by edit mode x 3 + position.
constexpr unsigned kCaptionIds[6] = {IDS_SAVEDATA_MODIFY, IDS_SAVEDATA_PRINT, IDS_SAVEDATA_SETTINGS,
                                     IDS_SAVEDATA_DONE,   IDS_SAVEDATA_ADD,   IDS_SAVEDATA_DELETE};

// The least bytes of a column's stream form: two values, five texts, two
// values.
constexpr std::int32_t kColumnStreamBytes = 4 + 4 + 5 * 4 + 4 + 4;
// Its archive form: values of 4 bytes, texts of one length byte at least.
constexpr std::uint64_t kColumnArchiveBytes = 4 + 4 + 5 * 1 + 4 + 4;

std::unique_ptr<CDrawObj> MakeDrawSaveData() { return std::make_unique<CDrawSaveData>(); }

// The fields are read in the fixed order of the stream, and the && chain stops at the first one
// that fails. The format is derived even then, so it matches whatever pattern the column holds at
// that point.
bool LoadColumn(CGraphReader& in, SaveDataColumn& c) {
  const bool ok = in.Int32(c.width) && in.Int32(c.alignment) && in.Text(c.name) && in.Text(c.caption) &&
                  in.Text(c.unit) && in.Text(c.Pattern()) && in.Text(c.note) && in.Int32(c.outputType) &&
                  in.Int32(c.outputId);
  c.DeriveFormat();
  return ok;
}

// The two branches must name the same fields in the same order, since nothing in the archive marks
// where a field begins. The derived format is not stored; the loading branch rebuilds it from the
// pattern.
void SerializeColumn(CArchive& ar, SaveDataColumn& c) {
  if (ar.IsStoring()) {
    ar.WriteInt32(c.width);
    ar.WriteInt32(c.alignment);
    for (const CString* text : {&c.name, &c.caption, &c.unit, &c.Pattern(), &c.note}) ar.WriteString(*text);
    ar.WriteInt32(c.outputType);
    ar.WriteInt32(c.outputId);
    return;
  }
  c.width = ar.ReadInt32();
  c.alignment = ar.ReadInt32();
  for (CString* text : {&c.name, &c.caption, &c.unit, &c.Pattern(), &c.note}) *text = ar.ReadString();
  c.outputType = ar.ReadInt32();
  c.outputId = ar.ReadInt32();
  c.DeriveFormat();
}

// A counted list of stream items, each appended before it loads so that a
// cut stream keeps what it reached.
template <class T, class Load>
bool LoadList(CGraphReader& in, std::int32_t minBytes, std::vector<T>& out, Load load) {
  std::int32_t count = 0;
  // A rejected count leaves the old list untouched, because the list is cleared only after this
  // test.
  if (!in.Count(count, minBytes)) return false;
  out.clear();
  out.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    out.emplace_back();
    // The failed item stays at the end of the list, with the fields it had read before the
    // failure.
    if (!load(in, out.back())) return false;
  }
  return true;
}

// The archive twin: an int32 count bounded by the bytes left.
template <class T, class Item>
void SerializeList(CArchive& ar, std::uint64_t minBytes, std::vector<T>& list, Item item) {
  if (ar.IsStoring()) {
    ar.WriteInt32(static_cast<std::int32_t>(list.size()));
    for (T& element : list) item(ar, element);
    return;
  }
  const std::int32_t count = ar.ReadInt32();
  // This test has to come before the cast to unsigned below, where a count of -1 would turn into
  // 18446744073709551615.
  if (count < 0) throw CArchiveException(CArchiveException::badIndex);
  tables::CheckCount(ar, static_cast<std::uint64_t>(count), minBytes);
  list.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    list.emplace_back();
    item(ar, list.back());
  }
}

void SerializeInts(CArchive& ar, std::int32_t* values, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (ar.IsStoring()) {
      ar.WriteInt32(values[i]);
    } else {
      values[i] = ar.ReadInt32();
    }
  }
}

void SerializeInt(CArchive& ar, std::int32_t& value) { SerializeInts(ar, &value, 1); }

void SerializeText(CArchive& ar, CString& text) {
  if (ar.IsStoring()) {
    ar.WriteString(text);
  } else {
    text = ar.ReadString();
  }
}

// The bytes go in and out exactly as they lie in memory, so the layout of whatever is passed here
// is part of the archive format.
void SerializeRaw(CArchive& ar, void* data, size_t n) {
  if (ar.IsStoring()) {
    ar.Write(data, n);
  } else {
    ar.Read(data, n);
  }
}

// One path serves both directions. When storing, the rectangle is rebuilt from the four values it
// just supplied and so does not change.
void SerializeRect(CArchive& ar, CRect& rc) {
  std::int32_t v[4] = {rc.left, rc.top, rc.right, rc.bottom};
  SerializeInts(ar, v, 4);
  rc = CRect(v[0], v[1], v[2], v[3]);
}

bool LoadRect(CGraphReader& in, CRect& rc) {
  std::int32_t v[4] = {};
  const bool ok = in.Int32(v[0]) && in.Int32(v[1]) && in.Int32(v[2]) && in.Int32(v[3]);
  // The rectangle changes only when all four sides were read; a partial read leaves the old one
  // whole.
  if (ok) rc = CRect(v[0], v[1], v[2], v[3]);
  return ok;
}

// Stops at the first failed read. Elements before it already hold their new values, the ones after
// it keep their old ones.
template <size_t N>
bool LoadInts(CGraphReader& in, std::array<std::int32_t, N>& values) {
  for (std::int32_t& v : values)
    if (!in.Int32(v)) return false;
  return true;
}

template <size_t N>
bool LoadColours(CGraphReader& in, std::array<COLORREF, N>& values) {
  for (COLORREF& v : values)
    if (!in.UInt32(v)) return false;
  return true;
}

// A 32-bit value stored as 4 raw bytes.
bool LoadRawValue(CGraphReader& in, std::int32_t& value) {
  BYTE b[4] = {};
  if (!in.Raw(b, 4)) return false;
  // The first byte is the lowest, whatever the byte order of the machine: 2C 01 00 00 gives 0x12C,
  // which is 300. Each byte is widened to unsigned before its shift, so a high bit in the last
  // byte does not run into the sign of an int.
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                    (static_cast<std::uint32_t>(b[2]) << 16) |
                                    (static_cast<std::uint32_t>(b[3]) << 24));
  return true;
}

}  // namespace

ISaveDataHost* SaveDataHost(const CRunContext* run) { return GetRunFace<ISaveDataHost>(run); }

// The data pointer starts out at the object's own m_runData member, so it depends on this object
// staying where it is.
CDrawSaveData::CDrawSaveData() : m_pData(&m_runData), m_ticks([] { return GetTickCount(); }) {
  m_bRedraw = 1;
  for (size_t i = 0; i < m_captions.size(); ++i) m_captions[i] = LoadResString(kCaptionIds[i]);
  m_query.timeColumnKind = 2;
  m_query.timeTexts[SaveDataColumn::kPattern] = "%g";
  m_query.firstValue = COleVariant(static_cast<std::int32_t>(0));
  m_query.lastValue = COleVariant(static_cast<std::int32_t>(0));
  // A negative first number marks an empty cache: CheckCache and LocateInCache then report a page
  // that has to be read.
  m_query.firstNumber = -1;
  m_query.services = m_runData.HistoryServices();
}

bool CDrawSaveData::LoadFromStream(CGraphReader& in) {
  // This form is only read, so a storing pass succeeds without touching anything.
  if (in.IsStoring()) return true;
  const bool ok = CDrawObj::LoadFromStream(in);
  // Both derivations run after a failed read as well, so that the column kinds and the page
  // buffers fit the columns that did arrive. The caller still gets the failure.
  MarkTimeFieldMissing();
  AfterLoad();
  return ok;
}

// The order of the chain is the stream format, and the first failure leaves all later members as
// they were. It differs from the archive form: here the two object blocks come last, while
// Serialize handles them before the lists.
bool CDrawSaveData::LoadTail(CGraphReader& in) {
  return LoadList(in, CHisGridNamedValue::kMinStreamBytes, m_fieldTypes,
                  [](CGraphReader& r, CHisGridNamedValue& v) { return v.LoadFromStream(r); }) &&
         LoadList(in, kColumnStreamBytes, m_query.columns, LoadColumn) &&
         LoadList(in, CHisGridFilter::kMinStreamBytes, m_filters,
                  [](CGraphReader& r, CHisGridFilter& f) { return f.LoadFromStream(r); }) &&
         in.Text(m_strName) && LoadSettings(in) && in.ByteBlock(m_endObjectBlock) &&
         in.ByteBlock(m_startObjectBlock);
}

bool CDrawSaveData::LoadSettings(CGraphReader& in) {
  HisTimeRangeSettings& range = m_query.range;
  bool ok = in.Raw(m_reservedBytes.data(), 4) && LoadInts(in, m_reserved) && in.Int32(m_bModifyButton) &&
            in.Int32(m_bPrintButton) && in.Int32(m_bSettingsButton) && in.Int32(m_nReserved) &&
            in.Int32(m_query.sourceKind);
  // Once a read has failed, ok stays false and the remaining texts are not read.
  for (CString& text : m_sourceTexts) ok = ok && in.Text(text);
  // The range mode and the period kind are stored as raw bytes between ordinary values, so they
  // need LoadRawValue and not Int32.
  ok = ok && LoadInts(in, m_timeFlags) && in.Text(range.endObjectName) && in.Text(range.startObjectName) &&
       in.Text(m_query.configuredTimeName) && in.Int32(m_query.order) && in.Text(range.timeFieldName) &&
       LoadRawValue(in, range.rangeMode) && in.Int32(range.minutes) && LoadRawValue(in, range.periodKind) &&
       in.Int32(range.periodOffset) && LoadInts(in, m_barFlags) && in.Int32(m_bFillRest) &&
       in.UInt32(m_fillColour) && in.LogFont(m_titleFont) && in.LogFont(m_bodyFont) &&
       LoadColours(in, m_titleColours) && LoadColours(in, m_bodyColours) && in.Int32(m_nFixedRows) &&
       in.Int32(m_nFixedColumns) && LoadRect(in, m_rcTable) && LoadRect(in, m_rcSecond) &&
       in.Int32(m_query.gridRows);
  return ok;
}

void CDrawSaveData::Serialize(CArchive& ar) {
  CDrawCtrl::Serialize(ar);
  // The compiled code block: read and dropped, an empty one written.
  if (ar.IsStoring()) {
    ar.WriteByteArray(CByteArray());
  } else {
    CByteArray code;
    ar.ReadByteArray(code);
  }
  if (ar.IsStoring()) {
    ar.WriteByteArray(m_endObjectBlock);
    ar.WriteByteArray(m_startObjectBlock);
  } else {
    ar.ReadByteArray(m_endObjectBlock);
    ar.ReadByteArray(m_startObjectBlock);
  }
  // The lists must be loaded before AfterLoad runs, which works on the columns, the field types
  // and the filters.
  SerializeLists(ar);
  SerializeText(ar, m_archiveText);
  SerializeSettings(ar);
  // Only loading needs the derivations; storing leaves the object's state alone.
  if (ar.IsLoading()) AfterLoad();
}

void CDrawSaveData::SerializeLists(CArchive& ar) {
  SerializeList(ar, CHisGridNamedValue::kMinArchiveBytes, m_fieldTypes,
                [](CArchive& a, CHisGridNamedValue& v) { v.Serialize(a); });
  SerializeList(ar, kColumnArchiveBytes, m_query.columns, SerializeColumn);
  SerializeList(ar, CHisGridFilter::kMinArchiveBytes, m_filters,
                [](CArchive& a, CHisGridFilter& f) { f.Serialize(a); });
}

// The order matches LoadSettings field by field. A field added, moved or dropped in one of them
// has to change in the other too, or the two forms no longer describe the same settings.
void CDrawSaveData::SerializeSettings(CArchive& ar) {
  HisTimeRangeSettings& range = m_query.range;
  SerializeRaw(ar, m_reservedBytes.data(), 4);
  SerializeInts(ar, m_reserved.data(), m_reserved.size());
  for (std::int32_t* v : {&m_bModifyButton, &m_bPrintButton, &m_bSettingsButton, &m_nReserved, &m_query.sourceKind})
    SerializeInt(ar, *v);
  for (CString& text : m_sourceTexts) SerializeText(ar, text);
  SerializeInts(ar, m_timeFlags.data(), m_timeFlags.size());
  for (CString* text : {&range.endObjectName, &range.startObjectName, &m_query.configuredTimeName})
    SerializeText(ar, *text);
  SerializeInt(ar, m_query.order);
  SerializeText(ar, range.timeFieldName);
  // Range mode and fixed period are raw 4-byte blocks, little-endian.
  for (std::int32_t* v : {&range.rangeMode, &range.minutes, &range.periodKind, &range.periodOffset})
    SerializeInt(ar, *v);
  SerializeInts(ar, m_barFlags.data(), m_barFlags.size());
  SerializeInt(ar, m_bFillRest);
  SerializeRaw(ar, &m_fillColour, 4);
  SerializeRaw(ar, &m_titleFont, sizeof(LOGFONT));
  SerializeRaw(ar, &m_bodyFont, sizeof(LOGFONT));
  // The 16 bytes are four colours of 4 bytes each.
  SerializeRaw(ar, m_titleColours.data(), 16);
  SerializeRaw(ar, m_bodyColours.data(), 16);
  SerializeInt(ar, m_nFixedRows);
  SerializeInt(ar, m_nFixedColumns);
  SerializeRect(ar, m_rcTable);
  SerializeRect(ar, m_rcSecond);
  SerializeInt(ar, m_query.gridRows);
}

// The flag starts at 1 and falls to 0 once a column bears the name of the time field, regardless
// of case. KeyInCache relies on the related row layout, where the record time may follow the
// column values.
void CDrawSaveData::MarkTimeFieldMissing() {
  m_query.showTime = 1;
  for (const SaveDataColumn& c : m_query.columns)
    if (c.name.CompareNoCase(m_query.range.timeFieldName) == 0) m_query.showTime = 0;
}

// Rebuilds what neither stored form carries. The steps depend on their order: the column kinds are
// set before the time column is looked up, and the row count is limited before the page is sized
// by it.
void CDrawSaveData::AfterLoad() {
  SyncQuery();
  const CString sequence = HisSequenceCaption();
  for (SaveDataColumn& c : m_query.columns) {
    // A column that matches nothing keeps kind 0. The first field type with its name wins, and the
    // break skips the others.
    c.kind = 0;
    for (const CHisGridNamedValue& type : m_fieldTypes) {
      if (c.name.CompareNoCase(type.text) == 0) {
        c.kind = static_cast<std::int16_t>(type.value);
        break;
      }
      if (c.name.CompareNoCase(sequence) == 0) {
        c.kind = 1;
        break;
      }
    }
  }
  const CString pattern = BuildTimePattern();
  CString name;
  std::int32_t kind = 0;
  std::int32_t index = -1;
  // Only a time column of kind 10 takes its pattern from the time flags, replacing the one that
  // was loaded. ButtonAction repeats this step when the flags change.
  if (FindTimeColumn(name, kind, index) && kind == 10) {
    SaveDataColumn& c = m_query.columns[static_cast<size_t>(index)];
    c.Pattern() = pattern;
    c.DeriveFormat();
  }
  m_bVisible = 1;
  m_nListFlags = 3;
  // Nine pages of the row count must stay countable.
  m_query.gridRows = std::max(0, std::min(m_query.gridRows, kMaxRowCount));
  SizePage(true);
}

// With no filter, or with more than one, the condition is emptied, so one left from an earlier
// state cannot stay in force.
void CDrawSaveData::SyncQuery() {
  m_query.tableName = m_sourceTexts[0];
  // One filter carries the compiled record condition of the query.
  if (m_filters.size() == 1) {
    m_query.condition = m_filters.front().block1;
  } else {
    m_query.condition.RemoveAll();
  }
}

bool CDrawSaveData::SizePage(bool captions) {
  // The product is formed in 64 bits, so a huge row count cannot overflow before it is compared
  // with the limit.
  const std::int64_t rows = std::max(0, RowCount());
  const std::int64_t cells = rows * ColumnCount();
  // The cell count alone is not enough: 10 rows of 6 columns and 6 rows of 10 columns both make 60
  // texts, so the row vectors are checked too. On a match the old texts stay, and captions are not
  // written even when asked for.
  if (m_pageTexts.GetSize() == cells && static_cast<std::int64_t>(m_rowStates.size()) == rows &&
      static_cast<std::int64_t>(m_rowRecords.size()) == rows)
    return true;
  // A page no screen can show (a corrupt row count) is not allocated.
  if (cells > kMaxPageCells) return false;
  m_pageTexts.RemoveAll();
  m_pageTexts.SetSize(static_cast<std::int32_t>(cells));
  m_rowStates.assign(static_cast<size_t>(rows), 0);
  m_rowRecords.assign(static_cast<size_t>(rows), -1);
  if (!captions || rows < 1) return true;
  for (std::int32_t c = 0; c < ColumnCount(); ++c) PageText(0, c) = m_query.columns[static_cast<size_t>(c)].caption;
  return true;
}

// The texts lie row after row: with 5 columns, row 2 and column 3 give index 13. Row 0 holds the
// captions and records start at row 1. Nothing is checked here, so SizePage must have succeeded
// first.
CString& CDrawSaveData::PageText(std::int32_t row, std::int32_t column) {
  return m_pageTexts[row * ColumnCount() + column];
}

CString CDrawSaveData::BuildTimePattern() const {
  static const char* const kParts[6][2] = {{"YYYY", "YYYY"}, {"MM", "-MM"}, {"DD", "-DD"},
                                           {"HH", " HH"},    {"mm", ":mm"}, {"SS", ":SS"}};
  CString pattern;
  for (size_t i = 0; i < 6; ++i) {
    if (m_timeFlags[i] == 0) continue;
    // The separator belongs to the later part, so the first part chosen goes without one. Flags
    // for month, day and hour give "MM-DD HH"; year and hour alone give "YYYY HH".
    pattern += kParts[i][pattern.IsEmpty() ? 0 : 1];
  }
  if (pattern.IsEmpty()) pattern = "hh:mm:ss";
  return pattern;
}

void CDrawSaveData::ScaleTo(CRect rcRef) {
  rcRef.NormalizeRect();
  // Stored widths are ten-thousandths of the window width: 2500 in a window 800 wide becomes 200.
  for (SaveDataColumn& c : m_query.columns) c.width = MulDiv(c.width, rcRef.Width(), 10000);
  CDrawObj::ScaleTo(rcRef);
  ScaleFontSize(&rcRef, &m_titleFont.lfHeight);
  ScaleFontSize(&rcRef, &m_bodyFont.lfHeight);
}

void CDrawSaveData::ScaleFrom(CRect rcRef) {
  rcRef.NormalizeRect();
  // The inverse of ScaleTo: 200 in a window 800 wide returns to 2500. Widths are whole numbers, so
  // a stored 2503 also scales to 200 and comes back as 2500.
  for (SaveDataColumn& c : m_query.columns) c.width = MulDiv(c.width, 10000, rcRef.Width());
  CDrawObj::ScaleFrom(rcRef);
  UnscaleFontSize(&rcRef, &m_titleFont.lfHeight);
  UnscaleFontSize(&rcRef, &m_bodyFont.lfHeight);
}

IMPLEMENT_DRAW_CLASS(CDrawSaveData, CDrawCtrl);

// Ties the drawing code to the factory and the class record, so that a browser can be created from
// its code alone.
bool RegisterSavedDataBrowser() {
  return RegisterDrawControl(DRAW_CODE_SAVED_DATA, MakeDrawSaveData, &CDrawSaveData::kClass);
}
