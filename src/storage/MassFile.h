// CMassFile: one data file of a mass-storage table, as the writer that
// receives new records or as a file opened for reading. Reads open and close
// the file each time; the first write opens a handle that the file object
// keeps for its later writes and syncs and closes when it is destroyed.
// Destroying a file object writes nothing.
//
// The two words at the end of the file hold the used length twice once a
// commit (Commit) has ended the pages there. While the last page takes new
// records the first word keeps where the last commit ended the pages (the
// closed mark) and the second covers the page's whole room. A power cut
// keeps of the writes since the last commit any part, in any order: the
// page the closed mark ends may then be torn, and a reader keeps its
// records up to the closed mark; a page the first word does not reach is
// kept only when it is whole. Before a page that reached the device is
// written again, the closed mark on the device ends it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CException;
class CFile;
class CMassDecodedFile;
class CMassPage;
struct CMassColumns;
class CMassTable;
class COleDateTime;

class CMassFile {
public:
  CMassFile(CMassTable* owner, const CString& path, std::int32_t earliest, std::int32_t latest);
  virtual ~CMassFile();

  CMassFile(const CMassFile&) = delete;
  CMassFile& operator=(const CMassFile&) = delete;

  // Scans the file's pages: 0; 6 when the file cannot be opened (14 with
  // failWhenMissing); 14 for a file of the wrong length or a read error. The
  // scan keeps the complete pages from the start of the file; of a page
  // inside the closed mark that is not whole it keeps the records that its
  // length words find up to that mark (and goes on behind them); it stops at
  // the first page behind the mark that is not whole. New pages then start
  // behind the last page kept. With makeCurrent the last page becomes
  // current and is loaded. What the scan could not keep is told by
  // CutShortAt.
  // With keepBytes the file's bytes stay with the object until the next
  // query over it takes them, so that it need not read the file again.
  std::int32_t Load(bool makeCurrent, bool failWhenMissing, bool keepBytes = false);
  // Load (not current, missing allowed) the first time only.
  void EnsureLoaded();
  // For a file just made at `length` bytes, all of them zero, through
  // `handle` (open for reading and writing): the object is loaded without
  // pages, as a Load of that file would leave it, and writes through the
  // handle, which it keeps. Nothing is read.
  void TakeNewFile(std::unique_ptr<CFile> handle, std::uint64_t length);

  // Appends a record to the current page, starting a new page when it is
  // full, and writes the page whole (header, records, trailer) in one write,
  // and the exact used length before the next page starts, so that an
  // accepted record is in the file (in the operating system's hands), with
  // the header that counts it, when the call returns: 0; 5 when the file is
  // full or the record larger than a page; 7 when a page could not be
  // written. A full page that could not be written stays current and is
  // written again by the next add or flush; a record whose own write failed
  // is taken out of the page again.
  std::int32_t AddRecord(std::int32_t t, const CByteArray& bytes);
  CMassPage* NewPage(std::int32_t offset, std::int32_t room, bool loaded, std::int32_t earliest,
                     std::int32_t latest);
  // Writes bytes at an offset of the file, creating the file (full length,
  // zero bytes) and its folders when missing, and keeps the used length at
  // the end of the file: 0, or 7. The used length (the second word) first
  // grows to cover the end of the bytes and coverTo: a page written again
  // and again as records arrive sets it once to the page's whole room, and
  // the scan still finds the page by its own length and trailer. The closed
  // mark stays.
  std::int32_t WriteAt(std::int32_t offset, const BYTE* bytes, std::int32_t size, std::int32_t coverTo = -1);
  // Writes bytes at an offset inside the page area after making the used
  // length cover at least pageEnd and coverTo; pageEnd becomes the end of
  // the pages: 0, or 7.
  std::int32_t WriteSpan(std::int32_t offset, const BYTE* bytes, std::int32_t size, std::int32_t pageEnd,
                         std::int32_t coverTo);
  // Reads the records of the page at offset: 0; 3 when its two lengths
  // differ, are 0 or do not fit the page and file; 6 on a file error. When
  // the trailer is not behind the records the header states but behind
  // further whole records, those are read too (see RecordBytesAt).
  std::int32_t ReadPageData(std::int32_t offset, CByteArray& out);
  // The record bytes of the page whose header lies at page[0], with
  // `available` bytes from there (bounded by the page's room): the length
  // the header states when the trailer follows it; else, when the records
  // behind the stated ones, walked by their length words, reach a trailer,
  // the length up to that trailer (a file whose writer put records behind
  // the header before the header that counts them); else -1 (the page was
  // cut short). -2 when
  // the header's two lengths differ or state more than a page holds.
  static std::int32_t RecordBytesAt(const BYTE* page, std::int32_t available, std::int32_t room);
  // Writes what the file lacks of the current page (its header, or the
  // whole page when a write of it failed): 0 without a current page.
  std::int32_t FlushPage();
  // Commits what this object wrote to the device: 0 (also when it wrote
  // nothing), or 7.
  std::int32_t Sync();
  // Commits the pages, then ends them exactly with both words (the closed
  // mark moves to their end), and with commitMark commits that too: 0, or 7.
  std::int32_t Commit(bool commitMark = true);
  // Where the last scan found a page it could not keep whole (-1: none),
  // and how many of that page's records it kept.
  std::int32_t CutShortAt() const { return m_cutShortAt; }
  std::int32_t CutShortKept() const { return m_cutShortKept; }

  // Decodes the file's records into typed columns for the table's columns:
  // pages in memory as they are, the others from one read of the whole file
  // (the bytes a query's Load kept, when it kept them); a page that cannot
  // be read has no records.
  void Decode(CMassDecodedFile& out, const CMassColumns& columns);
  // A buffer for the next whole-file read (its capacity is what counts),
  // and the buffer back, empty, after a Decode.
  void LendBuffer(std::vector<BYTE>&& buffer) {
    m_keptImage = std::move(buffer);
    m_keptImage.clear();
  }
  std::vector<BYTE> TakeBuffer() {
    std::vector<BYTE> buffer = std::move(m_keptImage);
    m_keptImage.clear();
    return buffer;
  }
  // Read cursor: the records after start, in file order, while count < 30.
  void CollectAfter(const COleDateTime& start, std::int32_t& count, CByteArray& out);

  const CString& GetPath() const { return m_path; }
  std::int32_t GetEarliest() const { return m_earliest; }
  std::int32_t GetLatest() const { return m_latest; }
  std::int32_t GetUsedLength() const { return m_usedLength; }
  bool IsLoaded() const { return m_loaded; }
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CMassPage* GetPage(int index) const { return m_pages.at(static_cast<size_t>(index)).get(); }
  CMassPage* GetCurrentPage() const { return m_current; }
  CMassTable* GetOwner() const { return m_owner; }

  std::int32_t PagesPerFile() const;
  std::int32_t PageRoom() const;
  std::int32_t FileLength() const;

private:
  // FileLength() as a byte count for the whole-file reads (0 when negative).
  std::size_t ExpectedBytes() const;
  void Widen(std::int32_t t);
  // Finds the pages in the file's bytes (a whole file of the right length)
  // and sets the used length behind the last of them.
  void ScanPages(const std::vector<BYTE>& bytes);
  // A page the scan found whole (n record bytes), and one whose first n
  // record bytes it kept of a page that was not.
  void AddScannedPage(const BYTE* page, std::int32_t start, std::int32_t n);
  void AddRecoveredPage(const BYTE* page, std::int32_t start, std::int32_t n);
  void NoteCutShort(std::int32_t offset, std::int32_t recordsKept);
  // The whole file, when it opens and has the length of a data file.
  bool ReadWholeFile(std::vector<BYTE>& out) const;
  // Where the records of the page at offset lie in the whole file's bytes,
  // by the rules of ReadPageData: 0, or its failure.
  std::int32_t PageRecordsInImage(const std::vector<BYTE>& image, std::int32_t offset, const BYTE*& data,
                                  std::int32_t& size) const;
  // The write handle, opened (and the file made at its full length, with
  // its folders) on first use; none when the file cannot be opened.
  CFile* WriteHandle();
  // Writes the current page whole after a record was added to it; on
  // failure the record is taken out again (size, earliest and latest as
  // before) and the page is written as it was.
  std::int32_t WriteAfterAdd(std::int32_t size, std::int32_t earliest, std::int32_t latest);
  // Before the page after a full one starts, and at a flush: its header
  // (the whole page when the file lacks records of it).
  std::int32_t CloseCurrentPage();
  // Before a write: when the pages that reached the device are not ended by
  // the closed mark on the device, commits them, sets the mark to their end
  // (the used length to at least `open`) and commits it: 0, or 7.
  std::int32_t GuardCommittedPage(std::int32_t open);
  // The two words at the end of the file (closed mark, used length); throws.
  void WriteMark(CFile& file, std::int32_t closed, std::int32_t open);
  // After a failed write: the handle goes, the mark is unknown.
  void DropHandleAfter(const CException& e);
  // Tells the owning table when a write failed for want of space.
  void NoteWriteFailure(const CException& e);

  bool m_loaded = false;
  std::int32_t m_usedLength = 0;
  CString m_path;
  std::int32_t m_earliest;
  std::int32_t m_latest;
  CMassPage* m_current = nullptr;
  std::vector<std::unique_ptr<CMassPage>> m_pages;
  CMassTable* m_owner;
  std::int32_t m_pageCount = 0;  // 0: 8
  std::int32_t m_pageRoom = 0;   // 0: 4096
  std::int32_t m_pageSize = 0;   // 0 or less: 4096

  // While the file is decoded or loaded: its bytes, read once, from which
  // the pages are read.
  const std::vector<BYTE>* m_readImage = nullptr;
  // The bytes Load read, kept for the first query (Load's keepBytes).
  std::vector<BYTE> m_keptImage;
  std::unique_ptr<CFile> m_handle;
  std::uint64_t m_handleLength = 0;
  // The two words at the end of the file as this object wrote them; -1 when
  // it has not (or a write of them failed).
  std::int32_t m_markClosed = -1;
  std::int32_t m_markOpen = -1;
  // The end of the pages as at the last commit (for a file scanned, the
  // pages found: they may be on the device), and the closed mark the device
  // holds (-1: not known).
  std::int32_t m_durableEnd = 0;
  std::int32_t m_closedOnDevice = -1;
  bool m_unsynced = false;
  // What the last scan could not keep whole (see CutShortAt).
  std::int32_t m_cutShortAt = -1;
  std::int32_t m_cutShortKept = 0;
};
