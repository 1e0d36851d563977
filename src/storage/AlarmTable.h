// CAlarmTable: the alarm table "VEXO_ALARM", item kind 0 of container disk
// 0. Every alarm occurrence is one record in a ring of fixed-size pages
// inside the table's own area of the disk: records go to the newest page;
// when the area has no room for a new page the oldest page is taken over and
// its records are lost. Records are numbered in the order of writing, read
// and overwritten in place by number, and queried by time range.
//
// The table manages the sectors of its area itself (its pool) and keeps its
// own header in sectors taken from that pool. The header is rewritten by
// shadow copy: a new image goes to fresh sectors and is committed to the
// device, then the root record in the first two sectors of the area is
// switched to it and committed, and only then are the old header's sectors
// cleared and given back. A table on disk therefore always has one
// consistent header, also after a power cut (which keeps what was committed
// and any part of the writes since). A page that a new one takes over
// leaves the header, committed so, before its sectors are cleared.
//
// A page sector that a power cut caught while it was rewritten in place
// holds one 512-byte half of each write and fails its check: the page is
// kept with its bytes as they stand (every record a write left as it was
// is the same in both) and the load says so on standard error. A page that
// cannot be read at all is dropped, also said there.
//
// Every page stays in memory once it was read (the ring's area bounds them:
// 7 pages of 17,136 bytes with the system's parameters), so that a record
// is read, changed and written without reading its page again; only the
// page's sectors whose bytes changed are written.
//
// Every record appended or changed reaches its page's sectors before the
// call returns (the operating system holds it, so a killed process loses
// none). Outside a record pass an appended record's header follows it at
// once: the header whose page record counts it is saved (and committed to
// the device) before the append returns, so a reader that follows the
// header finds every record. In a record pass (the screen thread's run of
// alarm records, see BeginRecordPass) the header that counts the records
// and its commits to the device come at the pass's end. A change in
// place leaves the header as it is. A load still takes the records the
// newest page holds behind the header's count from the page's own
// directory (a process killed in a pass, a table written before the header
// followed each record, or a header save that failed).
//
// Alarm record layout (CByteStream encodings):
//   0 int32 record time (seconds since 1970, UTC)  "VEXO_TIME"
//   4 int32 its milliseconds                       "VEXO_TIMEMS"
//   8 int32 alarm start, 12 its ms                 "TIMES", "TIMESMS"
//  16 int32 alarm end, 20 its ms                   "TIMEE", "TIMEEMS"
//  24 int32 acknowledge time, 28 its ms            "TIMEA", "TIMEAMS"
//  32 int32 data id                                "ID"
//  36 int32 alarm kind bit                         "TYPE"
//  40 float value, 44 float limit, 48 float base   "VALUE", "LIMITVALUE", "STANDVALUE"
//  52 string object name, then string alarm text   "ALMNAME", "INFO"
//
// All operations run under the storage facade's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ByteStream.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "storage/StorageItem.h"

class CAlarmPage;
struct QuerySettings;

class CAlarmTable : public CStorageItem {
public:
  // The system's parameters, as the run database creates the table.
  static constexpr const char* kTableName = "VEXO_ALARM";
  static constexpr std::int32_t kDefaultAreaSize = 131072;
  static constexpr std::int32_t kDefaultPageSize = 16384;
  static constexpr std::int32_t kDefaultSecondParameter = 65536;
  static constexpr std::int32_t kMinimumAreaSize = 1024;
  // Offset of the object name in a record; the fixed part before it.
  static constexpr std::int32_t kFixedRecordBytes = 52;

  // Field type codes of the stored field list.
  enum FieldType : std::int32_t { kFieldTime = 0, kFieldMilliseconds = 1, kFieldInteger = 2, kFieldFloat = 3, kFieldText = 4 };

  struct Field {
    CString name;
    std::int32_t type = kFieldInteger;
  };

  explicit CAlarmTable(CStorageDiskBase* disk);
  ~CAlarmTable() override;

  // --- item operations --------------------------------------------------
  // Sets up an empty table over the area: 0, or 13 when the length is below
  // 1024, the page size is negative or a page would be too large for the
  // 16-bit offsets of its layout.
  int Create(const CString& name, const SectorExtentList& extents, std::int32_t length, std::int32_t unused,
             std::int32_t pageSize, std::int32_t secondParameter) override;
  // Appends a record: 0 with its number; 4 when the table no longer takes
  // records; 9 when no page can be had; 10 when the record does not fit an
  // empty page (nothing is changed then); 17 when the table cannot be loaded.
  int AppendRecord(std::int32_t& recordNumber, const CByteArray& record) override;
  // 0 with the record's bytes; 6 when no page holds the number.
  int ReadRecord(std::int32_t recordNumber, CByteArray& record) override;
  // Overwrites the start of the stored record with the new bytes: 0; 7 when
  // no page holds the number; 10 when the new bytes are longer than the
  // stored record (it is left as it was).
  int ModifyRecord(std::int32_t recordNumber, const CByteArray& record) override;
  // The time query with default settings.
  int QueryByTime(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                  CQueryResult& result) override;
  // The time query under the caller's settings (order, record limit, filter;
  // the match count is advanced by every delivered record): 0, or the
  // result of a page whose bytes cannot be had (8, 17).
  int QueryByTime(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                  CQueryResult& result, QuerySettings& settings);
  int GetPageData(std::int32_t pageIndex, CByteArray& page) override;
  // Writes every page back and the header that counts their records; the
  // newest page stays in memory. 0.
  int Flush() override;
  // Item header plus page size and second parameter.
  bool SerializeHeader(CByteStream& stream) override;

  // --- table operations ---------------------------------------------------
  // Replaces the bytes of a page: 0, 8 (index outside the ring), 13 (bytes
  // not of the page's size), 17 (table or page cannot be loaded).
  int SetPageData(std::int32_t pageIndex, const CByteArray& page);
  // 0, or 3 when a field of exactly that name exists.
  int AddField(const CString& name, std::int32_t type);
  // Loads the table; true when it loads, has at least two fields and is
  // named "VEXO_ALARM" (without regard to case).
  bool IsDefinitionCurrent(const CString& name);
  // The last page's last time when the table has pages (else `out` is left
  // alone). 0.
  int GetLastRecordTime(COleDateTime& out);
  // The table needs no read cursor. 0.
  int OpenReadCursor();

  // --- record passes ---------------------------------------------------------
  // Opens a pass (nothing when one is open): until EndRecordPass, appended
  // and changed records still reach their pages' sectors before each call
  // returns, but the header that counts the appended ones is saved at the
  // pass's end; a header saved on the way (for a new page) is committed to
  // the device before the root copies name it, and they with the pass's
  // next commit: the sectors of the headers it superseded stay out of the
  // pool until then (or a commit comes sooner, when the pool needs them).
  // A page taken over leaves the header, committed so, before the pass
  // writes on.
  void BeginRecordPass();
  // Ends the pass: the header that counts every record with its two
  // commits to the device (the header, then its root copies), or one commit
  // for what the pass changed in place when the header stayed the same
  // (none when it wrote nothing).
  void EndRecordPass();

  // Maps a requested field name (without regard to case) to its column of
  // the record layout, 0..14; unknown names map to 0.
  static int MapFieldToColumn(const CString& name);

  // --- state (read by tests and the storage browser) -----------------------
  using CStorageItem::GetPageCount;
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  const CAlarmPage* GetPage(int index) const;
  const std::vector<Field>& GetFields() const { return m_fields; }
  const SectorExtentList& GetPool() const { return m_pool; }
  const SectorExtentList& GetHeaderExtents() const { return m_headerExtents; }
  std::int32_t GetPageSize() const { return m_nPageSize; }
  std::int32_t GetSecondParameter() const { return m_nSecondParameter; }
  bool IsWritable() const { return m_bWritable; }
  bool IsHeaderLoaded() const { return m_bHeaderLoaded; }

private:
  bool Load();
  bool ReadRoot();
  bool ParseRoot(const CByteArray& payload, std::int32_t& length, SectorExtentList& extents) const;
  bool LoadHeader();
  bool ParseHeaderImage(const CByteArray& image);
  void CheckPages();
  // Standard-error lines of a load: a page that cannot be read and is
  // dropped; a page kept with sectors a power cut left of two writes.
  void SayPageDropped(const CAlarmPage& page) const;
  void SayPageCut(const CAlarmPage& page, const std::vector<int>& sectors) const;
  bool ExtentsInsideArea(const SectorExtentList& extents) const;
  // Each builds its bytes in a stream kept by the table and returns that
  // stream's buffer, valid until the next build.
  const CByteArray& BuildHeaderImage();
  const CByteArray& BuildRootRecord(std::int32_t length, const SectorExtentList& extents);
  // The first two sectors of the area (root record copies).
  bool GetRootSectors(std::uint32_t sectors[2]) const;
  // Saves the header image when it changed: written, committed, its root
  // copies written (see WriteHeader) and committed (SyncHeader), outside a
  // pass now, in a pass with its next commit.
  void SaveHeader();
  enum class HeaderWrite { kUnchanged, kWritten, kFailed };
  // Writes a changed header image into fresh sectors, commits it to the
  // device and switches the root record to it; the old header's sectors
  // join the deferred extents.
  HeaderWrite WriteHeader();
  // Commits the disk to the device, then clears the deferred extents and
  // gives them back (unless a root copy may still name one of them).
  void SyncHeader();
  // Saves the header without the oldest page, which a new page takes over
  // (its extents, already out of the ring): its sectors are rewritten only
  // once no root copy on the disk names a header that names that page.
  void SaveHeaderWithout(const SectorExtentList& pageExtents);
  void ReleaseDeferred();
  void WritePage(CAlarmPage& page);
  // After a record was changed in place: the page's sectors are written,
  // so that the record is in the operating system's hands when the call
  // returns; the table header does not change.
  void WriteRecordSectors(CAlarmPage& page);
  // After a record was added: the page's sectors, then (outside a pass) the
  // header that counts the record.
  void WriteAddedRecord(CAlarmPage& page);
  // The page's buffer, loading it when needed; false when it cannot be read.
  bool EnsurePageLoaded(CAlarmPage& page);
  int FindPageHolding(std::int32_t number) const;
  // Bytes of a page made from page-size bytes of the pool.
  std::int32_t NewPageBufferSize() const;
  // Writes zeros over the extents' sectors from `zeros`, a buffer that
  // holds nothing but zeros (grown as needed).
  void ZeroExtents(const SectorExtentList& extents, CByteArray& zeros);

  SectorExtentList m_deferred;
  bool m_bWritable = true;
  bool m_bRootRead = false;
  std::int32_t m_nPageSize = 0;
  std::int32_t m_nSecondParameter = 0;
  bool m_bHeaderLoaded = false;
  std::vector<std::unique_ptr<CAlarmPage>> m_pages;  // oldest first
  CByteArray m_definition;
  CByteArray m_headerImage;
  SectorExtentList m_pool;
  SectorExtentList m_headerExtents;
  std::int32_t m_nHeaderLength = 0;
  std::vector<Field> m_fields;
  // Kept between header saves, so that the save after every appended
  // record allocates nothing once they have grown to the header's size.
  CByteStream m_imageStream;
  CByteStream m_rootStream;
  CByteArray m_rootReadBack;
  CByteArray m_zeros;
  SectorExtentList m_oldHeaderExtents;
  SectorExtentList m_freshExtents;
  bool m_bInPass = false;
  // The pass wrote something that its end must commit to the device.
  bool m_bSyncOwed = false;
  // A root copy could not be switched to the current header: the deferred
  // extents may still be named by it.
  bool m_bRootBehind = false;
};
