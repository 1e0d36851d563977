// The reading side of a mass-storage table: the time-range query, the file
// cache, the read cursor and the latest time.
#include <cstring>

#include "common/ByteStream.h"
#include "storage/MassDataCentre.h"
#include "storage/MassDecodedFile.h"
#include "storage/MassFile.h"
#include "storage/MassPage.h"
#include "storage/MassQuery.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

constexpr size_t kMaxCachedFiles = 20;
// Type code of the time column in the read-cursor block.
constexpr std::int32_t kCursorTimeColumnType = 10;

}  // namespace

void CMassTable::BuildColumns(const CString& groupName) {
  if (m_columns.built) return;
  CMassColumns columns;
  columns.groupName = groupName;
  columns.columns.push_back({CString("VEXO_Time"), 1});
  columns.columns.push_back({CString("VEXO_TimeMS"), 1});
  IMassDataCentre* centre = GetMassDataCentre();
  if (centre) {
    std::int32_t type = 0;
    columns.groupId = centre->FindDataIdAndType(groupName, type);
    columns.groupType = type;
    if (columns.groupId != -1 && centre->GetGroupMembers(columns.groupId, columns.memberIds) == 0) {
      for (const std::int32_t id : columns.memberIds) {
        CMassColumn column;
        centre->GetNameById(id, column.name);
        column.type = 0;
        centre->GetTypeById(id, column.type);
        columns.columns.push_back(column);
      }
    } else {
      columns.memberIds.clear();
    }
    // Without a data centre nothing is known yet; the next query asks again.
    columns.built = true;
  }
  m_columns = std::move(columns);
}

std::int32_t CMassTable::Query(const CString& name, const CStringArray& fields, const COleDateTime& start,
                               const COleDateTime& end, CQueryResult& result, QuerySettings& settings) {
  if (settings.DeletesInRange()) {
    DeleteInRange(start, end);
    return kMassOk;
  }
  BuildColumns(name);
  settings.matchCount = 0;
  const int writerPosition = SyncWriterRef();

  CMassQuery query(fields, start, end, result, settings, m_columns, GetMassDataCentre());
  m_decoded.BeginQuery();
  const int n = static_cast<int>(m_files.size());
  const bool newestFirst = settings.ScansNewestFirst();
  for (int step = 0; step < n; ++step) {
    QueryFile(newestFirst ? n - 1 - step : step, writerPosition, query);
    if (QueryLimitReached(settings)) break;
  }
  // A file that could not be opened stays listed and on the disk, marked
  // not valid: later queries skip it and only the deletions of old files
  // remove it.
  return kMassOk;
}

CMassFile* CMassTable::CachedFile(int position) {
  for (auto& entry : m_cache) {
    if (entry.second == position) return entry.first.get();
  }
  return nullptr;
}

void CMassTable::DropCachedFile(int position) {
  for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
    if (it->second == position) {
      m_cache.erase(it);
      return;
    }
  }
}

std::unique_ptr<CMassDecodedFile> CMassTable::TakeScratch() {
  std::unique_ptr<CMassDecodedFile> scratch = std::move(m_scratch);
  return scratch ? std::move(scratch) : std::make_unique<CMassDecodedFile>();
}

CMassFile* CMassTable::FileForQuery(int index) {
  CStoreFileRef& ref = m_files[static_cast<size_t>(index)];
  if (CMassFile* cached = CachedFile(index)) {
    // Its pages are found again in the bytes read now, which the decoding
    // then takes: a file changed since it was opened is read as it is.
    const std::int32_t loaded = cached->Load(false, false, true);
    SayCutShort(*cached);
    if (loaded == kMassOk) return cached;
    if (loaded == kMassBadFile) {
      ref.valid = 0;
      return nullptr;
    }
    // Gone or unreadable now: the page it kept in memory is no longer the
    // file's, so the file is opened afresh, as by a first query.
    DropCachedFile(index);
  }
  std::unique_ptr<CMassFile> opened = OpenDataFile(ref, true);
  if (!opened) {
    ref.valid = 0;  // unusable for reading; the file itself is kept
    return nullptr;
  }
  CMassFile* file = opened.get();
  m_cache.emplace_back(std::move(opened), index);
  if (m_cache.size() > kMaxCachedFiles) m_cache.erase(m_cache.begin());
  return file;
}

std::int32_t CMassTable::QueryFile(int index, int writerPosition, CMassQuery& query) {
  CStoreFileRef& ref = m_files[static_cast<size_t>(index)];
  if (!ref.valid) return 0;
  if (!query.SpanMayHold(ref.earliest, ref.latest)) return 0;
  if (index == writerPosition && m_writer) {
    // The writer's records change with every write: no decoding of its file
    // is kept.
    m_decoded.Forget(ref.fullPath);
    std::unique_ptr<CMassDecodedFile> decoded = TakeScratch();
    m_writer->Decode(*decoded, m_columns);
    const std::int32_t matched = query.SeekFile(*decoded);
    m_scratch = std::move(decoded);
    return matched;
  }

  // The stamp is read before the file's bytes: a change after it gives the
  // file another stamp, and the decoding made now is not taken again.
  CMassFileStamp stamp;
  bool settled = false;
  const bool stamped = ReadMassFileStamp(ref.fullPath, stamp, settled);
  if (stamped) {
    if (const CMassDecodedFile* kept = m_decoded.Find(ref.fullPath, stamp)) {
      if (kept->SameMembers(m_columns)) return query.SeekFile(*kept);
      m_decoded.Forget(ref.fullPath);
    }
  }
  CMassFile* file = FileForQuery(index);
  if (!file) return 0;
  std::unique_ptr<CMassDecodedFile> decoded = TakeScratch();
  file->Decode(*decoded, m_columns);
  m_readBuffer = file->TakeBuffer();
  if (stamped && settled) {
    if (const CMassDecodedFile* kept = m_decoded.Put(ref.fullPath, stamp, decoded)) return query.SeekFile(*kept);
  }
  const std::int32_t matched = query.SeekFile(*decoded);
  m_scratch = std::move(decoded);
  return matched;
}

std::int32_t CMassTable::ReadCursor(const CString& name, const COleDateTime& start, CByteArray& out) {
  // The writer's reference is brought up to the records it holds, as the
  // query does, so that a record not yet flushed is found too.
  SyncWriterRef();
  const int n = static_cast<int>(m_files.size());
  int first = 0;
  while (first < n && !(m_files[static_cast<size_t>(first)].valid &&
                        MassTimeToDate(m_files[static_cast<size_t>(first)].latest) > start)) {
    ++first;
  }
  if (first >= n) return kMassOk;

  BuildColumns(name);
  std::int32_t count = 0;
  CByteArray records;
  for (int i = first; i < n && count < kMassCursorBlockRecords; ++i) {
    CStoreFileRef& ref = m_files[static_cast<size_t>(i)];
    if (!ref.valid) continue;
    CMassFile* file = nullptr;
    if (m_writer && ref.fullPath.CompareNoCase(m_writer->GetPath()) == 0) {
      file = m_writer.get();
    } else if (m_cursorReader && ref.fullPath.CompareNoCase(m_cursorReader->GetPath()) == 0) {
      file = m_cursorReader.get();
    } else {
      m_cursorReader.reset();
      m_cursorReader = OpenDataFile(ref);
      if (!m_cursorReader) continue;  // skipped, and kept
      file = m_cursorReader.get();
    }
    file->CollectAfter(start, count, records);
  }

  CByteStream block(1);
  block.WriteInt32(0);  // the block's length, filled in below
  block.WriteString(CString("BEGIN"));
  block.WriteInt32(count);
  block.WriteString(CString("HEAD"));
  block.WriteInt32(m_columns.GetMemberCount() + 2);
  block.WriteInt32(kCursorTimeColumnType);
  block.WriteInt32(1);
  for (size_t c = 2; c < m_columns.columns.size(); ++c) block.WriteInt32(m_columns.columns[c].type);
  block.WriteString(CString("HEAD"));
  block.WriteBytes(records);
  block.WriteString(CString("END"));
  const std::int32_t length = block.GetPosition();
  block.Finish();
  out.Copy(*block.GetDataOrNull());
  std::memcpy(out.GetData(), &length, 4);
  return kMassOk;
}

std::int32_t CMassTable::GetLatestTime(COleDateTime& out) {
  if (m_writer && m_writer->GetCurrentPage()) out = MassTimeToDate(m_writer->GetCurrentPage()->GetLatest());
  return kMassOk;
}
