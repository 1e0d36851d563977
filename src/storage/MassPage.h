// CMassPage: one page of a mass-storage data file. In memory it holds the
// page's records (each an int32 length and the record bytes, without the
// page header and trailer), its place in the file and the time span of its
// records, and what the file holds of it: the record bytes in front of its
// trailer and the length its header states. While a page grows, every new
// record goes to the file with the whole page, header and trailer included,
// in one write, so that the header always counts the records the file
// holds. Files written otherwise (a header behind its records) are still
// read whole (see CMassFile::RecordBytesAt), and their header is brought
// up to the records by the next write of the page.
#pragma once

#include <cstdint>

#include "os/Collections.h"

class CMassFile;
class COleDateTime;

class CMassPage {
public:
  CMassPage(CMassFile* owner, std::int32_t offset, std::int32_t room, bool loaded, std::int32_t earliest,
            std::int32_t latest);
  virtual ~CMassPage();

  CMassPage(const CMassPage&) = delete;
  CMassPage& operator=(const CMassPage&) = delete;

  // Appends a record with time t; 5 when the page has no room for it.
  std::int32_t Add(std::int32_t t, const BYTE* bytes, std::int32_t size);
  std::int32_t Add(std::int32_t t, const CByteArray& bytes) { return Add(t, bytes.GetData(), bytes.GetSize()); }
  // Writes header, records and trailer at the page's offset in one write:
  // 0, or the file's write result. The file's used length covers the page's
  // whole room (see CMassFile::WriteAt), which spares a write for every
  // record; a commit of the file ends it exactly.
  std::int32_t Write();
  // Writes the header when it states fewer record bytes than the file holds
  // in front of the trailer: 0, or 7.
  std::int32_t WriteHeader();
  // Takes the records back to the first `size` bytes and sets the span, as
  // they were before a record whose write failed.
  void Truncate(std::int32_t size, std::int32_t earliest, std::int32_t latest);
  // What the scan found in the file: record bytes in front of the trailer
  // and the length the header states.
  void SetStored(std::int32_t fileBytes, std::int32_t headerBytes);
  // The time span of the page's records.
  void SetSpan(std::int32_t earliest, std::int32_t latest);
  // The page's records as the file holds them, loaded.
  void SetLoadedData(const BYTE* records, std::int32_t size);
  // True when the file holds every record of the page and a header that
  // states them.
  bool IsStored() const { return m_fileBytes == m_data.GetSize() && m_headerBytes == m_fileBytes; }
  std::int32_t GetFileBytes() const { return m_fileBytes; }
  // Reads the page's records from its file: 0, 4 without a file, 6 when
  // they cannot be read.
  std::int32_t Load();
  void Unload();

  // Read cursor: appends the records after start (their bytes without the
  // length word) while count stays below 30.
  void CollectAfter(const COleDateTime& start, std::int32_t& count, CByteArray& out);

  bool IsLoaded() const { return m_loaded; }
  bool HasRecords() const { return !m_data.IsEmpty(); }
  const CByteArray& GetData() const { return m_data; }
  std::int32_t GetOffset() const { return m_offset; }
  std::int32_t GetEarliest() const { return m_earliest; }
  std::int32_t GetLatest() const { return m_latest; }
  // Bytes the page takes in its file: header, records, trailer.
  std::int32_t GetStoredSize() const { return m_data.GetSize() + 24; }

private:
  // Walks the records of the loaded data; stops at a length word that does
  // not fit what is left. fn(bytes, length) returns false to stop.
  template <typename Fn>
  void ForEachRecord(Fn fn) const;

  bool m_loaded;
  CByteArray m_data;
  CMassFile* m_owner;
  std::int32_t m_offset;
  std::int32_t m_earliest;
  std::int32_t m_latest;
  std::int32_t m_room;
  // Record bytes the file holds in front of the page's trailer, and the
  // length its header states; -1 while unknown.
  std::int32_t m_fileBytes = -1;
  std::int32_t m_headerBytes = -1;
};
