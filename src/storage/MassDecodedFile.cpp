/*
 * Turns the length-prefixed records of a file's pages into parallel arrays in which one row index
 * addresses the time, the milliseconds and the member values. Reset lays out the arrays and must
 * come first; CountRows and Reserve size them, then AddPage fills them page by page. Complete
 * records of the fixed length wait in a run and are decoded column by column, others singly. Both
 * ways append one value per row to each stored column, which keeps the arrays aligned.
 */
#include "storage/MassDecodedFile.h"

#include <cstring>

#include "storage/MassColumns.h"
#include "storage/MassResult.h"

void CMassDecodedFile::Reset(const CMassColumns& columns) {
  m_pages.clear();
  m_seconds.clear();
  m_ms.clear();
  m_present.clear();
  m_members.clear();
  size_t longs = 0;
  size_t floats = 0;
  size_t texts = 0;
  for (size_t c = 2; c < columns.columns.size(); ++c) {
    Member member;
    member.type = columns.columns[c].type;
    // Slots count from 0 within each type: member types 1, 2, 1 get slots 0, 0 and 1, and the
    // fixed record length becomes 8 + 4 * 3 = 20.
    if (member.type == 1) member.slot = static_cast<int>(longs++);
    if (member.type == 2) member.slot = static_cast<int>(floats++);
    if (member.type == 3 || member.type == 4) member.slot = static_cast<int>(texts++);
    m_members.push_back(member);
  }
  m_longs.resize(longs);
  m_floats.resize(floats);
  m_texts.resize(texts);
  // Records of members of four bytes each all have one length.
  m_fixedLength = texts == 0 && longs + floats == m_members.size() ? static_cast<std::int32_t>(8 + 4 * (longs + floats))
                                                                   : 0;
  m_run.clear();
  // Resizing keeps the inner arrays that were there before, with their old values, so they are
  // emptied here.
  for (auto& v : m_longs) v.clear();
  for (auto& v : m_floats) v.clear();
  for (auto& v : m_texts) v.clear();
}

// Compares types by position only; names do not matter, since the decoded values do not depend on
// them.
bool CMassDecodedFile::SameMembers(const CMassColumns& columns) const {
  if (columns.columns.size() < 2 || columns.columns.size() - 2 != m_members.size()) return false;
  for (size_t i = 0; i < m_members.size(); ++i) {
    if (m_members[i].type != columns.columns[i + 2].type) return false;
  }
  return true;
}

std::int32_t CMassDecodedFile::CountRows(const unsigned char* records, std::int32_t size) {
  std::int32_t rows = 0;
  std::int32_t pos = 0;
  while (size - pos >= 4) {
    const std::int32_t length = MassLoadInt32(records + pos);
    // Must stop where AddPage stops. In 32 bytes, a record of length 20 takes 24; a following
    // length of 12 exceeds the 8 - 4 bytes left, so one row is counted. Subtracting from size
    // avoids overflow with a huge length.
    if (length < 0 || length > size - pos - 4) break;
    if (length >= 8) ++rows;
    pos += 4 + length;
  }
  return rows;
}

void CMassDecodedFile::Reserve(std::int32_t rows) {
  const size_t n = static_cast<size_t>(rows > 0 ? rows : 0);
  m_seconds.reserve(n);
  m_ms.reserve(n);
  for (auto& v : m_longs) v.reserve(n);
  for (auto& v : m_floats) v.reserve(n);
  for (auto& v : m_texts) v.reserve(n);
}

void CMassDecodedFile::AddPage(std::int32_t earliest, std::int32_t latest, const unsigned char* records,
                               std::int32_t size) {
  Page page;
  page.earliest = earliest;
  page.latest = latest;
  page.firstRow = RowCount();
  std::int32_t pos = 0;
  while (size - pos >= 4) {
    const std::int32_t length = MassLoadInt32(records + pos);
    // A length that runs past the page's bytes ends the walk.
    if (length < 0 || length > size - pos - 4) break;
    if (length >= 8) {
      // Complete records of the one length go column by column, in runs;
      // any other record on its own, after the run before it.
      if (length == m_fixedLength && m_present.empty()) {
        m_run.push_back(records + pos + 4);
      } else {
        DecodeRun();
        DecodeRecord(records + pos + 4, length);
      }
    }
    pos += 4 + length;
  }
  // Waiting records have no row yet, so they are decoded before the page's rows are counted, and
  // while the caller's bytes they point into are still there.
  DecodeRun();
  page.rows = RowCount() - page.firstRow;
  m_pages.push_back(page);
}

void CMassDecodedFile::DecodeRun() {
  if (m_run.empty()) return;
  for (const unsigned char* record : m_run) m_seconds.push_back(MassLoadInt32(record));
  for (const unsigned char* record : m_run) m_ms.push_back(MassLoadInt32(record + 4));
  std::int32_t offset = 8;
  for (const Member& member : m_members) {
    if (member.type == 1) {
      std::vector<std::int32_t>& column = m_longs[static_cast<size_t>(member.slot)];
      for (const unsigned char* record : m_run) column.push_back(MassLoadInt32(record + offset));
    } else {
      // Any member here that is not type 1 is type 2: the fixed length is nonzero only when
      // integers and floats make up all members.
      std::vector<float>& column = m_floats[static_cast<size_t>(member.slot)];
      for (const unsigned char* record : m_run) {
        float f = 0.0f;
        std::memcpy(&f, record + offset, 4);
        column.push_back(f);
      }
    }
    offset += 4;
  }
  m_run.clear();
}

void CMassDecodedFile::MarkShort(int members) {
  // The row's time is already stored, hence the - 1. If the third row is the first short one among
  // four members, the two rows before it are entered as 4.
  if (m_present.empty()) m_present.assign(m_seconds.size() - 1, static_cast<std::int32_t>(m_members.size()));
  m_present.push_back(members);
}

void CMassDecodedFile::DecodeRecord(const unsigned char* record, std::int32_t length) {
  m_seconds.push_back(MassLoadInt32(record));
  m_ms.push_back(MassLoadInt32(record + 4));
  std::int32_t pos = 8;
  int decoded = 0;
  const int members = static_cast<int>(m_members.size());
  for (; decoded < members; ++decoded) {
    const Member& member = m_members[static_cast<size_t>(decoded)];
    const std::int32_t left = length - pos;
    if (member.type == 1 || member.type == 2) {
      if (left < 4) break;  // a short record leaves the rest of its row empty
      if (member.type == 1) {
        m_longs[static_cast<size_t>(member.slot)].push_back(MassLoadInt32(record + pos));
      } else {
        float f = 0.0f;
        std::memcpy(&f, record + pos, 4);
        m_floats[static_cast<size_t>(member.slot)].push_back(f);
      }
      pos += 4;
    } else if (member.type == 3 || member.type == 4) {
      if (left < 4) break;
      const std::int32_t n = MassLoadInt32(record + pos);
      if (n < 0 || n > left - 4) break;  // a count beyond the record ends the row
      const char* text = reinterpret_cast<const char*>(record + pos + 4);
      // The text ends at its first zero byte, but the position moves on by the full count: with n
      // = 6 and a zero at index 2, two characters are kept and 10 bytes passed.
      const void* zero = std::memchr(text, 0, static_cast<size_t>(n));
      const int textLength = zero ? static_cast<int>(static_cast<const char*>(zero) - text) : n;
      m_texts[static_cast<size_t>(member.slot)].push_back(CString(text, textLength));
      pos += 4 + n;
    }
    // Members of any other type carry no bytes in a record.
  }
  if (decoded < members) {
    // The arrays of the members the record lacks keep one place per row.
    for (int m = decoded; m < members; ++m) {
      const Member& member = m_members[static_cast<size_t>(m)];
      if (member.type == 1) m_longs[static_cast<size_t>(member.slot)].push_back(0);
      if (member.type == 2) m_floats[static_cast<size_t>(member.slot)].push_back(0.0f);
      if (member.type == 3 || member.type == 4) m_texts[static_cast<size_t>(member.slot)].emplace_back();
    }
    MarkShort(decoded);
  } else if (!m_present.empty()) {
    // After the first short row each row needs its own entry, or MembersOf would read the wrong
    // one.
    m_present.push_back(members);
  }
}

// Counts capacity rather than size, since reserved room is held as well; the decode cache charges
// this figure against its budget.
size_t CMassDecodedFile::ByteSize() const {
  size_t bytes = sizeof(*this) + m_pages.capacity() * sizeof(Page) + m_members.capacity() * sizeof(Member) +
                 (m_seconds.capacity() + m_ms.capacity() + m_present.capacity()) * 4 +
                 m_run.capacity() * sizeof(const unsigned char*);
  for (const auto& v : m_longs) bytes += v.capacity() * 4 + sizeof(v);
  for (const auto& v : m_floats) bytes += v.capacity() * 4 + sizeof(v);
  for (const auto& v : m_texts) {
    bytes += v.capacity() * sizeof(CString) + sizeof(v);
    for (const CString& s : v) bytes += static_cast<size_t>(s.GetLength());
  }
  return bytes;
}
