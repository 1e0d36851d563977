/*
 * Builds the window table from three parallel lists in the control entry and answers lookups by
 * window id. The first list fixes the number of rows, and the later two fill the same rows by
 * position. The public lookups and the state setter all go through Find, a linear search.
 */
#include "shell/CtrlDocWindowTable.h"

#include "common/ByteStream.h"
#include "shell/CtrlDocMenu.h"

bool CWindowTable::ReadWindowTable(CByteStream& stream) {
  bool intact = true;
  const std::int32_t n = ReadListCount(stream, 4, intact);
  m_rows.resize(static_cast<size_t>(n));
  for (auto& row : m_rows) {
    stream.ReadString(row.strEntryName);
    row.nState = kStateClosed;
  }

  const std::int32_t names = ReadListCount(stream, 4, intact);
  for (std::int32_t i = 0; i < names; ++i) {
    CString name;
    stream.ReadString(name);
    // Surplus names are still read, so that the stream stands at the id list afterwards: with 3
    // rows and 5 names, the last two are dropped and the result is false.
    if (i < n) m_rows[static_cast<size_t>(i)].strWindowName = name;
  }

  const std::int32_t ids = ReadListCount(stream, 4, intact);
  for (std::int32_t i = 0; i < ids; ++i) {
    std::int32_t id = 0;
    stream.ReadInt32(id);
    if (i < n) m_rows[static_cast<size_t>(i)].nWindowId = id;
  }
  return intact && names == n && ids == n;
}

const CWindowTableRow* CWindowTable::Find(std::int32_t id) const {
  for (const auto& row : m_rows) {
    if (row.nWindowId == id) return &row;
  }
  return nullptr;
}

CString CWindowTable::GetWindowEntryName(std::int32_t id) const {
  const CWindowTableRow* row = Find(id);
  return row ? row->strEntryName : CString();
}

bool CWindowTable::HasUserWindow(std::int32_t id) const { return Find(id) != nullptr; }

// For an unknown id, state is left as the caller set it.
bool CWindowTable::GetWindowTableFlag(std::int32_t id, std::int32_t& state) const {
  const CWindowTableRow* row = Find(id);
  if (!row) return false;
  state = row->nState;
  return true;
}

void CWindowTable::SetWindowTableFlag(std::int32_t id, std::int32_t state) {
  if (auto* row = const_cast<CWindowTableRow*>(Find(id))) row->nState = state;
}
