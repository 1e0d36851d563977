// The two stored forms of a history-table cell and of its binding's list
// elements.
#include <cerrno>
#include <cstdlib>

#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "rtdb/EntryReader.h"
#include "tables/HisGridCell.h"
#include "tables/TableArchive.h"
#include "tables/TableText.h"

namespace {

// Stops at the first text that fails. Texts before it keep what was read, and those after it keep
// their earlier values.
bool ReadTexts(CGraphReader& in, CString* texts, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!in.Text(texts[i])) return false;
  return true;
}

void ReadTexts(CArchive& ar, CString* texts, size_t n) {
  for (size_t i = 0; i < n; ++i) texts[i] = ar.ReadString();
}

// atol of a project text, held within 32 bits.
std::int32_t TextToInt32(const CString& text) {
  errno = 0;
  // strtoll stops at the first character that is no digit and gives 0 when there is no number at
  // all. Beyond 64 bits it returns the nearest limit, so the two tests below still catch such
  // texts: "3000000000" becomes 2147483647.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
  if (v < -0x80000000LL) return static_cast<std::int32_t>(-0x7FFFFFFF - 1);
  return static_cast<std::int32_t>(v);
}

// An int32 count of stream items, each read by `read`; elements are kept as
// they are read.
template <class T>
bool ReadStreamList(CGraphReader& in, std::vector<T>& out) {
  std::int32_t n = 0;
  // The count must be known to be non-negative past this point, because reserve takes it as size_t
  // and a negative one would turn into a huge size.
  if (!in.Count(n, T::kMinStreamBytes)) return false;
  out.clear();
  out.reserve(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // The element is added before it is loaded, so after a failure the list ends with the partly
    // read element.
    out.emplace_back();
    if (!out.back().LoadFromStream(in)) return false;
  }
  return true;
}

template <class T>
void ReadArchiveList(CArchive& ar, std::vector<T>& out) {
  const std::uint32_t n = ar.ReadUInt32();
  tables::CheckCount(ar, n, T::kMinArchiveBytes);
  out.clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    out.emplace_back();
    out.back().Serialize(ar);
  }
}

}  // namespace

// ----------------------------------------------------------- list elements

bool CHisGridNamedValue::LoadFromStream(CGraphReader& in) { return in.Text(text) && in.Int32(value); }

// Both branches must keep the same field order, since the archive form carries no field names to
// match by.
void CHisGridNamedValue::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteString(text);
    ar.WriteInt32(value);
    return;
  }
  text = ar.ReadString();
  value = ar.ReadInt32();
}

// The order of the operands is the order of the items in the stream. The first failure ends the
// chain and leaves the later fields as they were.
bool CHisGridFilter::LoadFromStream(CGraphReader& in) {
  return in.Text(text1) && in.Text(text2) && in.Text(text3) && in.Int32(value) && in.Text(text4) &&
         in.Raw(raw.data(), 4) && in.Text(text5) && in.ByteBlock(block1) && in.ByteBlock(block2);
}

// The archive order differs from the stream order: both byte blocks come first here but last in
// LoadFromStream. A field added to one form needs its own place in the other.
void CHisGridFilter::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteByteArray(block1);
    ar.WriteByteArray(block2);
    for (const CString* t : {&text1, &text2, &text3}) ar.WriteString(*t);
    ar.WriteInt32(value);
    ar.WriteString(text4);
    ar.Write(raw.data(), 4);
    ar.WriteString(text5);
    return;
  }
  ar.ReadByteArray(block1);
  ar.ReadByteArray(block2);
  text1 = ar.ReadString();
  text2 = ar.ReadString();
  text3 = ar.ReadString();
  value = ar.ReadInt32();
  text4 = ar.ReadString();
  ar.Read(raw.data(), 4);
  text5 = ar.ReadString();
}

// -------------------------------------------------------------- the cell

bool CHisGridCell::LoadBindingFromStream(CGraphReader& in) {
  // Items 5 to 16 of the stream form.
  bool ok = in.Int32(m_nSourceSettings) && in.Int32(sourceKind) && in.Text(tableName) &&
            ReadTexts(in, m_bindingTexts.data(), m_bindingTexts.size()) && ReadStreamList(in, m_namedValues);
  // Once ok is false the short circuit reads nothing more, so the remaining words keep their
  // values.
  for (std::int32_t& word : m_bindingWords) ok = ok && in.Int32(word);
  ok = ok && in.Text(m_strBindingText9) && in.Int32(timeOrder) && in.Text(m_strBindingText10) &&
       in.Text(range.startObjectName) && in.Int32(range.minutes) && in.Text(range.endObjectName) &&
       in.Int32(range.periodOffset) && in.Int32(range.rangeMode) && in.Int32(m_nBindingWord13) &&
       ReadTexts(in, m_bindingTexts13.data(), m_bindingTexts13.size()) && ReadStreamList(in, m_filters);
  // Runs after a failed read too; the caller learns of the failure only from the result.
  ApplyBindingWords();
  return ok;
}

// Only reads, whatever the direction of the archive. The items come in the same order as in
// LoadBindingFromStream, but the lists go through the archive form of their elements.
void CHisGridCell::SerializeBinding(CArchive& ar) {
  m_nSourceSettings = ar.ReadInt32();
  sourceKind = ar.ReadInt32();
  tableName = ar.ReadString();
  ReadTexts(ar, m_bindingTexts.data(), m_bindingTexts.size());
  ReadArchiveList(ar, m_namedValues);
  for (std::int32_t& word : m_bindingWords) word = ar.ReadInt32();
  ApplyBindingWords();
  m_strBindingText9 = ar.ReadString();
  timeOrder = ar.ReadInt32();
  m_strBindingText10 = ar.ReadString();
  range.startObjectName = ar.ReadString();
  range.minutes = ar.ReadInt32();
  range.endObjectName = ar.ReadString();
  range.periodOffset = ar.ReadInt32();
  range.rangeMode = ar.ReadInt32();
  m_nBindingWord13 = ar.ReadInt32();
  ReadTexts(ar, m_bindingTexts13.data(), m_bindingTexts13.size());
  ReadArchiveList(ar, m_filters);
}

bool CHisGridCell::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  std::int32_t modes = 0, names = 0;
  // The binding sits in the middle of the cell's items, between the note and the formula, so its
  // length decides where the formula is read from.
  bool ok = in.Int32(m_nDataBlockId) && in.Int32(m_nMergeId) && in.Int32(m_nAlign) && in.UInt32(m_crText) &&
            in.UInt32(m_crBack) && in.Int32(m_nDisplay) && in.Int32(m_nOutputId) && in.Int32(m_nOutputType) &&
            in.Text(m_strText) && in.Text(m_strNote) && LoadBindingFromStream(in) && in.Text(m_strFormula) &&
            in.Int32(m_bRecordsDown) && in.Int32(m_bShowButtons) && in.Int32(m_bWriteBack) && in.Int32(m_bEditable) &&
            in.Int32(m_nMode) && in.Raw(&m_bottomBorder, 16) && in.Raw(&m_rightBorder, 16) && in.LogFont(m_font) &&
            in.Count(modes, 4);
  // The old modes are dropped only once everything up to their count has been read. A failure
  // inside the loop leaves the modes read so far.
  if (ok) {
    statisticsModes.clear();
    for (std::int32_t i = 0; ok && i < modes; ++i) {
      std::int32_t mode = 0;
      ok = in.Int32(mode);
      if (ok) statisticsModes.push_back(mode);
    }
  }
  ok = ok && in.Count(names, 4);
  if (ok) {
    columns.RemoveAll();
    for (std::int32_t i = 0; ok && i < names; ++i) {
      CString name;
      ok = in.Text(name);
      if (ok) columns.Add(name);
    }
  }
  ok = ok && in.ByteBlock(m_code);
  // The derived fields are set even when ok is false, from whatever the members then hold.
  storageMode = m_nMode;
  DeriveConditionAndTimeField();
  SplitPattern();
  DeriveFormat();
  return ok;
}

// Storing writes nothing. The item order is that of the archive form, with the three arrays ahead
// of the plain fields.
void CHisGridCell::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  std::vector<std::uint32_t> modes;
  ar.ReadDWordArray(modes);
  statisticsModes.assign(modes.begin(), modes.end());
  ar.ReadStringArray(columns);
  ar.ReadByteArray(m_code);
  m_nDataBlockId = ar.ReadInt32();
  m_nMergeId = ar.ReadInt32();
  m_nAlign = ar.ReadInt32();
  m_crText = ar.ReadUInt32();
  m_crBack = ar.ReadUInt32();
  m_nDisplay = ar.ReadInt32();
  // One string packs the text, the note, the output id and the output type; SplitComposite takes
  // it apart.
  const CString composite = ar.ReadString();
  m_strFormula = ar.ReadString();
  SplitComposite(composite);
  // Four switches share one word: 5, which is 1 + 4, sets m_bRecordsDown and m_bWriteBack and
  // clears the other two.
  const std::uint32_t flags = ar.ReadUInt32();
  m_bRecordsDown = (flags & 1u) ? 1 : 0;
  m_bShowButtons = (flags & 2u) ? 1 : 0;
  m_bWriteBack = (flags & 4u) ? 1 : 0;
  m_bEditable = (flags & 8u) ? 1 : 0;
  m_nMode = ar.ReadInt32();
  storageMode = m_nMode;
  // In query mode the formula text is the binding, written as hex digits of an archive of its own.
  // Reading it through a second CArchive leaves the position in ar alone, so the borders below
  // still follow the mode. In other modes the binding members are not touched here.
  if (m_nMode == kModeQuery && !m_strFormula.IsEmpty()) {
    CByteArray nested;
    rtdb::HexTextToBytes(m_strFormula, nested);
    CArchive binding(nested);
    SerializeBinding(binding);
  }
  ar.Read(&m_bottomBorder, 16);
  ar.Read(&m_rightBorder, 16);
  ar.Read(&m_font, sizeof(LOGFONT));
  SplitPattern();
  DeriveFormat();
}

// The parts are divided by the character 2. The defaults are set first, so each early return
// leaves a cell without output: id -1, type 0.
void CHisGridCell::SplitComposite(const CString& composite) {
  m_nOutputId = -1;
  m_nOutputType = 0;
  m_strNote.Empty();
  const char separator = '\x02';
  const int first = composite.Find(separator);
  const CString text = first < 0 ? composite : composite.Left(first);
  SetText(text);
  if (first < 0 || composite.GetLength() <= text.GetLength() + 2) return;
  CString rest = composite.Mid(first + 1);
  rest.Trim();
  const int second = rest.Find(separator);
  m_strNote = second < 0 ? rest : rest.Left(second);
  m_strNote.Trim();
  CString output = second < 0 ? CString() : rest.Mid(second + 1);
  output.Trim();
  // An output counts only together with a note; if either is empty, the id stays -1.
  if (output.IsEmpty() || m_strNote.IsEmpty()) return;
  const int third = output.Find(separator);
  CString type = third < 0 ? CString() : output.Mid(third + 1);
  type.Trim();
  // An output part of "12", separator, "3" gives id 12 and type 3. Without a third separator the
  // whole part is the id, and the empty type text converts to 0.
  m_nOutputId = TextToInt32(third < 0 ? output : output.Left(third));
  m_nOutputType = TextToInt32(type);
}
