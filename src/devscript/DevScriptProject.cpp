/*
 * Reads and writes the script device's project part in two forms that share an item order but not
 * an encoding. The stream functions come in read and write pairs and report a cut entry by
 * returning false; the archive functions serve both directions, chosen by IsStoring, and throw on
 * a bad count. Items carry no tags, so a reader stays in step only by taking the same fields in
 * the same order as its writer, and a change to one side needs its match on the other. Counts read
 * here are checked against the bytes left before a vector is sized from them.
 */
#include "devscript/DevScriptProject.h"

#include <cstring>

#include "common/ByteStream.h"
#include "devices/DevDealGroup.h"
#include "devices/DevFieldIo.h"
#include "devices/DevStream.h"
#include "os/Archive.h"
#include "os/Exceptions.h"

namespace {

// The least bytes each stored item takes, for the count checks.
constexpr std::int32_t kProcMinBytes = 18;   // two empty strings, word, empty code, no parameters
// An empty string takes 4 bytes in the stream form, so this is 4 + 4 + 2 + 4 = 14, just as the
// procedure's 18 is 4 + 4 + 2 + 4 + 4. A new stored field must raise the matching constant, or the
// count check becomes looser than it needs to be.
constexpr std::int32_t kParamMinBytes = 14;  // two empty strings, word, int32
// An empty name, the type and the bound: 4 + 4 + 4.
constexpr std::int32_t kGlobalMinBytes = 12;
// An empty name and two empty lists, each of which is only its count: 4 + 4 + 4.
constexpr std::int32_t kListMinBytes = 12;
// The identifier and the size of empty data: 4 + 4.
constexpr std::int32_t kBlockMinBytes = 8;
constexpr std::int32_t kGroupMinBytes = 16;

// int32 n, then n raw bytes.
bool ReadSizedBytes(CByteStream& stream, CByteArray& bytes) {
  std::int32_t n = 0;
  // The size is checked before the array is made, so a damaged size of a million in an entry with
  // ten bytes left fails here and not in the allocation.
  if (!stream.ReadInt32(n) || !stream.CountFits(n, 1)) return false;
  CByteArray read(n);
  if (!stream.ReadBytes(read)) return false;
  // The caller's array changes only after a complete read.
  bytes = std::move(read);
  return true;
}

// The size must come first, because ReadSizedBytes allocates from it; empty data still writes its
// zero size.
void WriteSizedBytes(CByteStream& stream, const CByteArray& bytes) {
  stream.WriteInt32(bytes.GetSize());
  stream.WriteBytes(bytes);
}

// A count checked against the bytes left for items of at least itemBytes.
bool ReadCount(CByteStream& stream, std::int32_t itemBytes, std::int32_t& count) {
  // This is a lower bound only: with 40 bytes left, at most two procedures of 18 bytes or more can
  // fit. A count that passes can still run out of data, so the item reads check their own results
  // too.
  return stream.ReadInt32(count) && stream.CountFits(count, itemBytes);
}

bool ReadProcList(CByteStream& stream, std::vector<CDevScriptProc>& procs) {
  std::int32_t count = 0;
  if (!ReadCount(stream, kProcMinBytes, count)) return false;
  // The cast is sound only after ReadCount has accepted the count.
  std::vector<CDevScriptProc> read(static_cast<std::size_t>(count));
  for (CDevScriptProc& proc : read) {
    if (!ReadDevScriptProc(stream, proc)) return false;
  }
  // Moved in only when the last procedure was read; on an early return the caller keeps its old
  // list.
  procs = std::move(read);
  return true;
}

void WriteProcList(CByteStream& stream, const std::vector<CDevScriptProc>& procs) {
  stream.WriteInt32(static_cast<std::int32_t>(procs.size()));
  for (const CDevScriptProc& proc : procs) WriteDevScriptProc(stream, proc);
}

// Groups are appended one by one, not swapped in as a whole. On failure those already loaded stay
// in the vector, and a vector that was not empty keeps its earlier groups in front.
bool ReadGroups(CByteStream& stream, std::vector<std::unique_ptr<CDevDealGroup>>& groups) {
  std::int32_t count = 0;
  if (!ReadCount(stream, kGroupMinBytes, count)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    auto group = std::make_unique<CDevDealGroup>();
    if (!group->LoadStream(stream)) return false;
    groups.push_back(std::move(group));
  }
  return true;
}

bool ReadNamedLists(CByteStream& stream, std::vector<CDevScriptNamedList>& lists) {
  std::int32_t count = 0;
  if (!ReadCount(stream, kListMinBytes, count)) return false;
  std::vector<CDevScriptNamedList> read(static_cast<std::size_t>(count));
  for (CDevScriptNamedList& list : read) {
    // The name, texts and numbers must be taken in this order, which WriteDevScriptProject writes;
    // the first failed read ends the whole list.
    if (!stream.ReadStringChecked(list.m_strName) || !ReadStreamTexts(stream, list.m_texts) ||
        !ReadStreamInts(stream, list.m_numbers)) {
      return false;
    }
  }
  lists = std::move(read);
  return true;
}

bool ReadGlobals(CByteStream& stream, std::vector<CDevScriptProject::Global>& globals) {
  std::int32_t count = 0;
  if (!ReadCount(stream, kGlobalMinBytes, count)) return false;
  std::vector<CDevScriptProject::Global> read(static_cast<std::size_t>(count));
  for (CDevScriptProject::Global& g : read) {
    if (!stream.ReadStringChecked(g.m_strName) || !stream.ReadInt32(g.m_nType) || !stream.ReadInt32(g.m_nBound)) {
      return false;
    }
  }
  globals = std::move(read);
  return true;
}

// The array reference fixes the length at six, so an array of another size does not compile. The
// caller's fields are overwritten only when all six numbers were read.
bool ReadTimeFields(CByteStream& stream, std::int32_t (&fields)[6]) {
  std::int32_t read[6] = {};
  for (std::int32_t& f : read) {
    if (!stream.ReadInt32(f)) return false;
  }
  std::memcpy(fields, read, sizeof(read));
  return true;
}

void WriteTimeFields(CByteStream& stream, const std::int32_t (&fields)[6]) {
  for (std::int32_t f : fields) stream.WriteInt32(f);
}

bool ReadHeader(CByteStream& stream, CDevScriptHeader& h) {
  // The && chain runs from left to right and stops at the first failure, so the order of the
  // operands is the stored order. Here a time is six 32-bit numbers, 24 bytes, not the 12 raw
  // bytes of the archive form.
  return stream.ReadStringChecked(h.m_strText1) && stream.ReadStringChecked(h.m_strText2) &&
         stream.ReadStringChecked(h.m_strText3) && ReadTimeFields(stream, h.m_time1) &&
         ReadTimeFields(stream, h.m_time2) && stream.ReadStringChecked(h.m_strText4) &&
         stream.ReadStringChecked(h.m_strText5);
}

bool ReadBlocks(CByteStream& stream, std::vector<CDevScriptBlock>& blocks) {
  std::int32_t count = 0;
  if (!ReadCount(stream, kBlockMinBytes, count)) return false;
  std::vector<CDevScriptBlock> read(static_cast<std::size_t>(count));
  for (CDevScriptBlock& block : read) {
    // The data size follows whatever the identifier is, even -1; the archive form differs here.
    if (!stream.ReadInt32(block.m_nId) || !ReadSizedBytes(stream, block.m_data)) return false;
  }
  blocks = std::move(read);
  return true;
}

}  // namespace

// Fills a local record and moves it out at the end, so a cut record leaves proc as it was.
bool ReadDevScriptProc(CByteStream& stream, CDevScriptProc& proc) {
  CDevScriptProc read;
  std::int32_t count = 0;
  // The parameter count comes after the code bytes, so it is checked against what is left once the
  // code has been taken.
  if (!stream.ReadStringChecked(read.m_strName) || !stream.ReadStringChecked(read.m_strText) ||
      !stream.ReadWord(read.m_nReturnType) || !ReadSizedBytes(stream, read.m_code) ||
      !ReadCount(stream, kParamMinBytes, count)) {
    return false;
  }
  read.m_params.resize(static_cast<std::size_t>(count));
  for (CDevScriptParam& p : read.m_params) {
    if (!stream.ReadStringChecked(p.m_strName) || !stream.ReadStringChecked(p.m_strText) ||
        !stream.ReadWord(p.m_nVarType) || !stream.ReadInt32(p.m_bByRef)) {
      return false;
    }
  }
  proc = std::move(read);
  return true;
}

void WriteDevScriptProc(CByteStream& stream, const CDevScriptProc& proc) {
  stream.WriteString(proc.m_strName);
  stream.WriteString(proc.m_strText);
  stream.WriteWord(proc.m_nReturnType);
  WriteSizedBytes(stream, proc.m_code);
  stream.WriteInt32(static_cast<std::int32_t>(proc.m_params.size()));
  for (const CDevScriptParam& p : proc.m_params) {
    stream.WriteString(p.m_strName);
    stream.WriteString(p.m_strText);
    stream.WriteWord(p.m_nVarType);
    stream.WriteInt32(p.m_bByRef);
  }
}

// Reads straight into the project, one operand per item in stored order, and stops at the first
// failure with the earlier items already replaced. The caller should therefore pass a new project
// and use it only when the result is true.
bool ReadDevScriptProject(CByteStream& stream, CDevScriptProject& p) {
  return ReadSizedBytes(stream, p.m_rawBlock) && ReadStreamInts(stream, p.m_classes) &&
         ReadStreamTexts(stream, p.m_channelNames) && ReadStreamInts(stream, p.m_multiples) &&
         ReadStreamTexts(stream, p.m_names2) && ReadStreamInts(stream, p.m_numbers2) && stream.ReadWord(p.m_nWord) &&
         stream.ReadInt32(p.m_nValue1) && ReadGroups(stream, p.m_groups) && stream.ReadStringChecked(p.m_strText1) &&
         stream.ReadStringChecked(p.m_strText2) && stream.ReadInt32(p.m_nValue2) &&
         ReadNamedLists(stream, p.m_namedLists) && ReadProcList(stream, p.m_events) &&
         ReadStreamTexts(stream, p.m_strings) && ReadProcList(stream, p.m_callables) &&
         ReadGlobals(stream, p.m_globals) && ReadProcList(stream, p.m_methods) &&
         stream.Read(p.m_dropped, kDevScriptDroppedBytes) && ReadHeader(stream, p.m_header) &&
         ReadBlocks(stream, p.m_blocks);
}

// Must stay the mirror of ReadDevScriptProject. The second raw block and the archive times are not
// written, since the stream form has no place for them.
void WriteDevScriptProject(CByteStream& stream, const CDevScriptProject& p) {
  WriteSizedBytes(stream, p.m_rawBlock);
  WriteStreamInts(stream, p.m_classes);
  WriteStreamTexts(stream, p.m_channelNames);
  WriteStreamInts(stream, p.m_multiples);
  WriteStreamTexts(stream, p.m_names2);
  WriteStreamInts(stream, p.m_numbers2);
  stream.WriteWord(p.m_nWord);
  stream.WriteInt32(p.m_nValue1);
  stream.WriteInt32(static_cast<std::int32_t>(p.m_groups.size()));
  // Each group pointer is dereferenced without a check, so the vector must hold no null entries.
  for (const auto& group : p.m_groups) group->StoreStream(stream);
  stream.WriteString(p.m_strText1);
  stream.WriteString(p.m_strText2);
  stream.WriteInt32(p.m_nValue2);
  stream.WriteInt32(static_cast<std::int32_t>(p.m_namedLists.size()));
  for (const CDevScriptNamedList& list : p.m_namedLists) {
    stream.WriteString(list.m_strName);
    WriteStreamTexts(stream, list.m_texts);
    WriteStreamInts(stream, list.m_numbers);
  }
  WriteProcList(stream, p.m_events);
  WriteStreamTexts(stream, p.m_strings);
  WriteProcList(stream, p.m_callables);
  stream.WriteInt32(static_cast<std::int32_t>(p.m_globals.size()));
  for (const CDevScriptProject::Global& g : p.m_globals) {
    stream.WriteString(g.m_strName);
    stream.WriteInt32(g.m_nType);
    stream.WriteInt32(g.m_nBound);
  }
  WriteProcList(stream, p.m_methods);
  // A fixed 28 bytes with no size in front, so changing the constant shifts everything after it.
  stream.Write(p.m_dropped, kDevScriptDroppedBytes);
  const CDevScriptHeader& h = p.m_header;
  stream.WriteString(h.m_strText1);
  stream.WriteString(h.m_strText2);
  stream.WriteString(h.m_strText3);
  WriteTimeFields(stream, h.m_time1);
  WriteTimeFields(stream, h.m_time2);
  stream.WriteString(h.m_strText4);
  stream.WriteString(h.m_strText5);
  stream.WriteInt32(static_cast<std::int32_t>(p.m_blocks.size()));
  for (const CDevScriptBlock& block : p.m_blocks) {
    stream.WriteInt32(block.m_nId);
    WriteSizedBytes(stream, block.m_data);
  }
}

// --- Archive form --------------------------------------------------------------

namespace {

// The archive's array holds unsigned 32-bit words, so each value is cast on the way out and back:
// -1 is stored as 0xFFFFFFFF and returns as -1.
void SerializeInts(CArchive& ar, std::vector<std::int32_t>& values) {
  std::vector<std::uint32_t> words;
  if (ar.IsStoring()) {
    for (std::int32_t v : values) words.push_back(static_cast<std::uint32_t>(v));
    ar.WriteDWordArray(words);
    return;
  }
  // The words land in a local first, so an exception from the read leaves the caller's values
  // alone.
  ar.ReadDWordArray(words);
  values.clear();
  for (std::uint32_t w : words) values.push_back(static_cast<std::int32_t>(w));
}

// Goes through a CStringArray, so the texts are copied in both directions; loading replaces the
// whole list.
void SerializeTexts(CArchive& ar, std::vector<CString>& texts) {
  CStringArray array;
  if (ar.IsStoring()) {
    array.vec() = texts;
    ar.WriteStringArray(array);
    return;
  }
  ar.ReadStringArray(array);
  texts = array.vec();
}

// The fewest bytes of the archive forms' items, for the count bounds: a
// procedure is two empty texts, the return type, an empty code array and a
// parameter count; a parameter two empty texts, its type and its flag; a
// named list an empty name and two empty arrays; a global an empty name and
// two 32-bit values; a data block its identifier.
constexpr std::size_t kArchiveProcMinBytes = 1 + 1 + 2 + 2 + 4;
// An empty text is one byte here, against four in the stream form, so the two sets of constants
// can't be exchanged.
constexpr std::size_t kArchiveParamMinBytes = 1 + 1 + 2 + 4;
constexpr std::size_t kArchiveListMinBytes = 1 + 2 + 2;
constexpr std::size_t kArchiveGlobalMinBytes = 1 + 4 + 4;
// Only the identifier counts, because a block with identifier -1 has nothing after it.
constexpr std::size_t kArchiveBlockMinBytes = 4;
constexpr std::size_t kArchiveTextMinBytes = 1;

// A 32-bit count checked against the bytes left for items of minBytes.
std::uint32_t ReadArchiveCount(CArchive& ar, std::size_t minBytes) {
  const std::uint32_t count = ar.ReadUInt32();
  // Dividing the bytes left avoids the overflow that count * minBytes could have. With 25 bytes
  // left and a minimum of 10, a count of 2 passes and 3 throws.
  if (count > ar.GetBytesLeft() / minBytes) throw CArchiveException(CArchiveException::endOfFile);
  return count;
}

void SerializeProcs(CArchive& ar, std::vector<CDevScriptProc>& procs) {
  if (ar.IsStoring()) {
    ar.WriteUInt32(static_cast<std::uint32_t>(procs.size()));
    for (CDevScriptProc& proc : procs) SerializeDevScriptProc(ar, proc);
    return;
  }
  // Loads into a new vector, so an exception halfway leaves procs unchanged.
  std::vector<CDevScriptProc> read(ReadArchiveCount(ar, kArchiveProcMinBytes));
  for (CDevScriptProc& proc : read) SerializeDevScriptProc(ar, proc);
  procs = std::move(read);
}

void SerializeString(CArchive& ar, CString& text) {
  if (ar.IsStoring()) {
    ar.WriteString(text);
  } else {
    text = ar.ReadString();
  }
}

void SerializeInt(CArchive& ar, std::int32_t& value) {
  if (ar.IsStoring()) {
    ar.WriteInt32(value);
  } else {
    value = ar.ReadInt32();
  }
}

void SerializeRaw(CArchive& ar, BYTE* bytes, std::size_t n) {
  if (ar.IsStoring()) {
    ar.Write(bytes, n);
  } else {
    ar.Read(bytes, n);
  }
}

// A list whose items each go by `item`; loading checks the count first.
template <typename T, typename Item>
void SerializeList(CArchive& ar, std::vector<T>& list, std::size_t minBytes, Item item) {
  // The same item callback stores and loads, which is why it takes a non-const reference; it must
  // look at the archive's direction itself or call helpers that do.
  if (ar.IsStoring()) {
    ar.WriteUInt32(static_cast<std::uint32_t>(list.size()));
    for (T& t : list) item(t);
    return;
  }
  // The items start out default-constructed, so a field the callback skips keeps its default
  // value.
  std::vector<T> read(ReadArchiveCount(ar, minBytes));
  for (T& t : read) item(t);
  list = std::move(read);
}

// The items after the seven leading tables, in the order of the stream form.
void SerializeRest(CArchive& ar, CDevScriptProject& p) {
  if (ar.IsStoring()) {
    ar.WriteWord(p.m_nWord);
  } else {
    p.m_nWord = ar.ReadWord();
  }
  SerializeInt(ar, p.m_nValue1);
  // The processing groups: a 32-bit count, then each group's archive form.
  CDevArchiveIo io(ar);
  // This call serves both directions, so the groups need no IsStoring branch here.
  ExchangeDealGroups(io, p.m_groups);
  SerializeString(ar, p.m_strText1);
  SerializeString(ar, p.m_strText2);
  SerializeInt(ar, p.m_nValue2);
  SerializeList(ar, p.m_namedLists, kArchiveListMinBytes, [&](CDevScriptNamedList& list) {
    SerializeString(ar, list.m_strName);
    SerializeTexts(ar, list.m_texts);
    SerializeInts(ar, list.m_numbers);
  });
  // The procedure lists, the string table and the globals each have a 32-bit
  // count, unlike the leading tables' array forms.
  SerializeProcs(ar, p.m_events);
  // Uses a 32-bit count and not SerializeTexts; swapping one for the other would change the
  // format.
  SerializeList(ar, p.m_strings, kArchiveTextMinBytes, [&](CString& text) { SerializeString(ar, text); });
  SerializeProcs(ar, p.m_callables);
  SerializeList(ar, p.m_globals, kArchiveGlobalMinBytes, [&](CDevScriptProject::Global& g) {
    SerializeString(ar, g.m_strName);
    SerializeInt(ar, g.m_nType);
    SerializeInt(ar, g.m_nBound);
  });
  SerializeProcs(ar, p.m_methods);
  SerializeRaw(ar, p.m_dropped, kDevScriptDroppedBytes);
  CDevScriptHeader& h = p.m_header;
  SerializeString(ar, h.m_strText1);
  SerializeString(ar, h.m_strText2);
  SerializeString(ar, h.m_strText3);
  // The times travel as raw bytes in fields of their own; m_time1 and m_time2 are neither read nor
  // set by the archive form.
  SerializeRaw(ar, h.m_archiveTime1, sizeof(h.m_archiveTime1));
  SerializeRaw(ar, h.m_archiveTime2, sizeof(h.m_archiveTime2));
  SerializeString(ar, h.m_strText4);
  SerializeString(ar, h.m_strText5);
  SerializeList(ar, p.m_blocks, kArchiveBlockMinBytes, [&](CDevScriptBlock& block) {
    SerializeInt(ar, block.m_nId);
    // The identifier has just been stored or loaded, so this test gives the same answer in both
    // directions. A block with -1 ends here, and a loaded one keeps its empty data.
    if (block.m_nId == -1) return;
    if (ar.IsStoring()) {
      ar.WriteByteArray(block.m_data);
    } else {
      ar.ReadByteArray(block.m_data);
    }
  });
}

}  // namespace

// Loading writes the leading fields straight into proc, so an exception can leave it half changed;
// SerializeProcs guards its list by loading into temporaries.
void SerializeDevScriptProc(CArchive& ar, CDevScriptProc& proc) {
  if (ar.IsStoring()) {
    ar.WriteString(proc.m_strName);
    ar.WriteString(proc.m_strText);
    ar.WriteWord(proc.m_nReturnType);
    ar.WriteByteArray(proc.m_code);
    ar.WriteUInt32(static_cast<std::uint32_t>(proc.m_params.size()));
    for (const CDevScriptParam& param : proc.m_params) {
      ar.WriteString(param.m_strName);
      ar.WriteString(param.m_strText);
      ar.WriteWord(param.m_nVarType);
      ar.WriteInt32(param.m_bByRef);
    }
    return;
  }
  proc.m_strName = ar.ReadString();
  proc.m_strText = ar.ReadString();
  proc.m_nReturnType = ar.ReadWord();
  ar.ReadByteArray(proc.m_code);
  // The count is checked here, after the code array, against 8 bytes for each parameter.
  std::vector<CDevScriptParam> params(ReadArchiveCount(ar, kArchiveParamMinBytes));
  for (CDevScriptParam& param : params) {
    param.m_strName = ar.ReadString();
    param.m_strText = ar.ReadString();
    param.m_nVarType = ar.ReadWord();
    param.m_bByRef = ar.ReadInt32();
  }
  proc.m_params = std::move(params);
}

void SerializeDevScriptProject(CArchive& ar, CDevScriptProject& p) {
  if (ar.IsStoring()) {
    ar.WriteByteArray(p.m_rawBlock);
    // The second raw block sits directly after the first and exists only in this form.
    ar.WriteByteArray(p.m_rawBlock2);
  } else {
    ar.ReadByteArray(p.m_rawBlock);
    ar.ReadByteArray(p.m_rawBlock2);
  }
  // These five tables use the archive's own array forms, while the lists in SerializeRest have
  // 32-bit counts.
  SerializeInts(ar, p.m_classes);
  SerializeTexts(ar, p.m_channelNames);
  SerializeInts(ar, p.m_multiples);
  SerializeTexts(ar, p.m_names2);
  SerializeInts(ar, p.m_numbers2);
  SerializeRest(ar, p);
}
