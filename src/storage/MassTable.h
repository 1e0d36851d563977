// CMassTable: the stored history of one data group. A series of data files
// of eight pages each in a folder of the table's own under the mass-storage
// folder, and an index (the list of those files with their time spans) kept
// as the container entry "<table>.inf" on disk 1. The table appends records,
// starts a new time-named file when the last one is full, writes and reads
// its index (packed from 2048 bytes on), deletes old files, and answers the
// time-range query, the read cursor and the latest-time request.
//
// The table does not lock: every call reaches it under the storage facade's
// lock.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/OleDateTime.h"
#include "storage/MassColumns.h"
#include "storage/MassDecodeCache.h"
#include "storage/MassStoreFileRef.h"
#include "storage/MassTableDef.h"

class CMassFile;
class CMassQuery;
class CQueryResult;
class IMassIndexStore;
struct QuerySettings;

class CMassTable {
public:
  // indexPath: the mass-storage path, the table name and ".inf". The index
  // store is not owned; without one the index can be neither read nor
  // written.
  CMassTable(const CString& indexPath, IMassIndexStore* indexStore);
  virtual ~CMassTable();

  CMassTable(const CMassTable&) = delete;
  CMassTable& operator=(const CMassTable&) = delete;

  // --- writing side ---------------------------------------------------------

  // Reads the index (the container entry, else a legacy index file) and
  // opens the last file as the writer: 0, or 6 when the index is damaged or
  // the table's name or folder is not one the mass storage may use.
  std::int32_t LoadIndex();
  // Appends one record and writes its page in place: 0; 5 when the record is
  // larger than a page or no new data file could be made; 7 when the data
  // file cannot be written. When a new data file is started, the old one is
  // committed to the device before the index naming the new one is written.
  std::int32_t AddRecord(std::int32_t t, const CByteArray& bytes);
  // Writes the writer's current page, commits the writer's file to the
  // device and then writes the index: the result of the page write (0
  // without a writer); 7 when the file could not be committed (the index is
  // then not written, so that it never names pages the device may lack).
  std::int32_t Flush();
  // Writes the index entry: 0, or 7. The entry goes to fresh sectors of
  // disk 1, and its old copy is let go once the new one is in force. When
  // the free sectors are too few for it but are enough with the old copy's,
  // the index is written through its legacy file (see
  // ReplaceIndexThroughFile). When even that has no room, the index is
  // pending (IsIndexPending) until the data-group store has made room for
  // it by deleting old files.
  std::int32_t SaveIndex();
  // The last index write found no room on disk 1.
  bool IsIndexPending() const { return m_bIndexPending; }
  // Bytes of the index entry as it was last built (0 before).
  std::int32_t GetIndexEntrySize() const { return m_indexEntrySize; }
  // The group's name as its messages give it.
  CString GroupName() const;

  // 1 when the oldest of at least two files was deleted, else 0.
  std::int32_t DeleteFirstFile();
  // Deletes the oldest part (at least one file when there are two or more):
  // 0, or 16 when nothing could be deleted.
  std::int32_t DeleteOldestFraction(float fraction);
  // Deletes the data files that lie wholly inside [start, end].
  void DeleteInRange(COleDateTime start, COleDateTime end);

  // Writes the writer's current page, then drops the writer and every cached
  // file; the file list stays.
  void Reset();
  // Forgets every file (their data stay on the disk; see the data-group
  // store's deletion of the table's folder).
  void EmptyFileList();

  // Full path of a new data file: the table's folder, the local time as
  // "%H%M%S%Y%m%D", a point and the first free three-digit counter; empty
  // when all 1000 counters are taken or the table may not make files.
  CString MakeFileName();
  // Creates the data file on disk, then lists it and opens it: the file, or
  // none (then nothing was listed).
  std::unique_ptr<CMassFile> CreateDataFile(const CString& path, std::int32_t earliest, std::int32_t latest);
  // Opens a listed file: none when it is bad (14); a missing file gives an
  // empty file object. forQuery: the file's bytes are kept for the query
  // that opens it (see CMassFile::Load).
  std::unique_ptr<CMassFile> OpenDataFile(const CStoreFileRef& ref, bool forQuery = false);
  // Copies the writer's times into its reference: its position, -1 without
  // a writer.
  int SyncWriterRef();

  // --- reading side ---------------------------------------------------------

  // The time-range query under the caller's settings (mode 32 deletes the
  // files inside the range instead). Always 0.
  std::int32_t Query(const CString& name, const CStringArray& fields, const COleDateTime& start,
                     const COleDateTime& end, CQueryResult& result, QuerySettings& settings);
  // The read-cursor block of at most 30 records after start; out stays as it
  // was when no file holds a record after start. Always 0.
  std::int32_t ReadCursor(const CString& name, const COleDateTime& start, CByteArray& out);
  // The latest time of the writer's current page; out stays as it was
  // without one. Always 0.
  std::int32_t GetLatestTime(COleDateTime& out);
  // Builds the column description from the data centre, once.
  void BuildColumns(const CString& groupName);
  // Queries file i of the list: the number of records matched. The file's
  // decoding is taken from the decoding cache when the file is unchanged;
  // the writer's file is decoded afresh each time.
  std::int32_t QueryFile(int index, int writerPosition, CMassQuery& query);
  // Closes the files open for queries and drops their decodings.
  void CloseCachedFiles();
  const CMassDecodeCache& GetDecodeCache() const { return m_decoded; }

  // --- state ------------------------------------------------------------------

  const CString& GetIndexPath() const { return m_indexPath; }
  // Folder of the data files, with its trailing "\".
  CString GetDataFolder() const;
  // Name of the index entry on disk 1: the file-name part of the index path.
  CString GetIndexEntryName() const;
  bool UsesSafePaths() const { return m_safePaths; }

  const std::vector<CStoreFileRef>& GetFileRefs() const { return m_files; }
  CMassFile* GetWriter() const { return m_writer.get(); }
  int GetCachedFileCount() const { return static_cast<int>(m_cache.size()); }
  // How many data files this object has started.
  std::int32_t GetRotationCount() const { return m_rotations; }
  // A write of the table's files failed for want of space (its data files
  // tell it); TakeNoSpace answers whether that happened since it was last
  // asked.
  void NoteNoSpace() { m_bNoSpace = true; }
  bool TakeNoSpace();
  bool HasEarliestTime() const { return m_earliestSet; }
  std::int32_t GetEarliestTime() const { return m_earliest; }
  std::int32_t GetLatestTimeValue() const { return m_latest; }
  const CMassColumns& GetColumns() const { return m_columns; }

  CTableDefRec& Definition() { return m_definition; }
  const CTableDefRec& Definition() const { return m_definition; }

private:
  void WidenTimes(std::int32_t t);
  // Commits the earlier writers' files whose commit at a rotation failed:
  // false while one still cannot be committed.
  bool SyncEarlierFiles();
  // The index as it is stored (packed from 2048 bytes on): false when it
  // cannot be packed.
  bool BuildIndexEntry(CByteArray& entry);
  // Says on standard error, once a run for each file, that the last scan of
  // a file found a page cut short.
  void SayCutShort(const CMassFile& file);
  // Writes the index where disk 1 has room for it only once its old copy
  // is let go: the entry's bytes go to the legacy index file first (read
  // at the next start when the entry is missing), the entry is removed,
  // written anew, and the file put back as it was. The store's result.
  std::int32_t ReplaceIndexThroughFile(const CByteArray& entry);
  // The index file written for a replacement that could not finish: it is
  // put back once the entry is written.
  void PutBackIndexFile();
  std::int32_t ReadLegacyIndex(CByteArray& bytes);
  std::int32_t ParseIndex(const CByteArray& bytes);
  bool DeleteDataFile(const CStoreFileRef& ref);
  void DropWriterIfListedAt(int index);
  CMassFile* CachedFile(int position);
  void DropCachedFile(int position);
  // The file at list position `index` opened (or scanned again) for a
  // query, with its bytes kept for the decoding: none when it cannot be
  // used (the reference is then marked not valid).
  CMassFile* FileForQuery(int index);
  // A decoding object to fill: the one the last query left over, or new.
  std::unique_ptr<CMassDecodedFile> TakeScratch();

  // The deflate state the packed index is made with, kept from one index
  // write to the next (its buffers are large and the same each time).
  struct IndexPacker;
  std::unique_ptr<IndexPacker> m_packer;
  std::int32_t m_earliest = 0;
  bool m_earliestSet = false;
  std::int32_t m_latest = 1;
  std::int32_t m_rotations = 0;
  bool m_bNoSpace = false;
  bool m_bIndexPending = false;
  std::int32_t m_indexEntrySize = 0;
  // A replacement's index file stands in for the entry: the file's bytes
  // before it (when it existed) are put back once the entry is written.
  bool m_bIndexFileStands = false;
  bool m_bIndexFileExisted = false;
  CByteArray m_indexFileBefore;
  CString m_indexPath;
  CString m_baseDirectory;
  CString m_folderTitle;
  bool m_safePaths = false;
  IMassIndexStore* m_indexStore;
  std::unique_ptr<CMassFile> m_writer;
  std::unique_ptr<CMassFile> m_cursorReader;
  // Files open for queries with their position in the file list, oldest
  // opened first; at most 20.
  std::vector<std::pair<std::unique_ptr<CMassFile>, int>> m_cache;
  CMassColumns m_columns;
  // Decodings of unchanged files for the next queries, and the object the
  // files that are not kept (the writer's) are decoded into.
  CMassDecodeCache m_decoded;
  std::unique_ptr<CMassDecodedFile> m_scratch;
  // The buffer the files a query opens are read into, one after another.
  std::vector<BYTE> m_readBuffer;
  std::vector<CStoreFileRef> m_files;
  // Earlier writers' files not yet committed to the device.
  std::vector<CString> m_unsyncedFiles;
  // The files whose cut-short page has been said.
  std::vector<CString> m_saidCutShort;
  CTableDefRec m_definition;
};
