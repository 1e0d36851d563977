// CMassDecodedFile: the records of one mass-storage data file decoded once
// into typed columns, so that a query reads numbers instead of record bytes:
// per record its time (seconds since 1970) and milliseconds, and per member
// of the table's columns one array of its type (integers, floats, texts).
// The pages keep their file order, their stated span and their run of
// records. A record shorter than its members leaves the members it lacks
// empty, as a query row shows them; a record shorter than its two time words
// is no row at all (no query can match it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/CString.h"

struct CMassColumns;

class CMassDecodedFile {
public:
  struct Page {
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
    std::int32_t firstRow = 0;
    std::int32_t rows = 0;
  };
  // A member column (column 2 on of the table's columns): its type and its
  // array among the arrays of that type; -1 for a type that stores no bytes.
  struct Member {
    std::int32_t type = 0;
    int slot = -1;
  };

  // Empties the file and sets it up for the table's columns.
  void Reset(const CMassColumns& columns);
  // Counts the rows a page's record bytes hold, before AddPage, so that the
  // arrays are sized once.
  static std::int32_t CountRows(const unsigned char* records, std::int32_t size);
  void Reserve(std::int32_t rows);
  // Decodes one page's records (an int32 length and the bytes each; the walk
  // stops at a length that runs past the bytes).
  void AddPage(std::int32_t earliest, std::int32_t latest, const unsigned char* records, std::int32_t size);

  // True when the file was decoded for columns of these member types.
  bool SameMembers(const CMassColumns& columns) const;

  const std::vector<Page>& Pages() const { return m_pages; }
  std::int32_t RowCount() const { return static_cast<std::int32_t>(m_seconds.size()); }
  const std::int32_t* Seconds() const { return m_seconds.data(); }
  const std::int32_t* Milliseconds() const { return m_ms.data(); }
  const std::vector<Member>& Members() const { return m_members; }
  // Members the row holds: all of them unless the record was cut short.
  int MembersOf(std::int32_t row) const {
    return m_present.empty() ? static_cast<int>(m_members.size()) : m_present[static_cast<size_t>(row)];
  }
  bool AllRowsComplete() const { return m_present.empty(); }
  const std::int32_t* Longs(int slot) const { return m_longs[static_cast<size_t>(slot)].data(); }
  const float* Floats(int slot) const { return m_floats[static_cast<size_t>(slot)].data(); }
  const CString& Text(int slot, std::int32_t row) const {
    return m_texts[static_cast<size_t>(slot)][static_cast<size_t>(row)];
  }
  // Memory the decoded values take, roughly.
  size_t ByteSize() const;

private:
  void DecodeRecord(const unsigned char* record, std::int32_t length);
  // Decodes the records gathered in m_run, all complete and of the fixed
  // length, one column after another.
  void DecodeRun();
  void MarkShort(int members);

  std::vector<Page> m_pages;
  std::vector<Member> m_members;
  std::vector<std::int32_t> m_seconds;
  std::vector<std::int32_t> m_ms;
  // Per row the members decoded; empty while every row is complete.
  std::vector<std::int32_t> m_present;
  std::vector<std::vector<std::int32_t>> m_longs;
  std::vector<std::vector<float>> m_floats;
  std::vector<std::vector<CString>> m_texts;
  // The length of a complete record when every member takes four bytes,
  // else 0; the records of a page waiting for DecodeRun.
  std::int32_t m_fixedLength = 0;
  std::vector<const unsigned char*> m_run;
};
