// The window table of a run: one row per user window of the project, read
// from the tail of the control entry. Owned by the main frame, replaced as a
// whole at every run start and kept after the stop.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

class CByteStream;

struct CWindowTableRow {
  std::int32_t nWindowId = 0;
  CString strWindowName;
  CString strEntryName;
  // 1 closed (after loading and after a close), 0 open, 2 hidden.
  std::int32_t nState = 1;
};

class CWindowTable {
public:
  static constexpr std::int32_t kStateClosed = 1;
  static constexpr std::int32_t kStateOpen = 0;
  static constexpr std::int32_t kStateHidden = 2;

  // Entry names (which size the table and set every state to closed), then
  // window names, then ids of the same rows. A later list longer than the
  // first is read to its end but fills only the table's rows. False when a
  // count was corrupt or the lists disagree in length.
  bool ReadWindowTable(CByteStream& stream);

  // Lookups by id take the first row with that id.
  CString GetWindowEntryName(std::int32_t id) const;
  bool HasUserWindow(std::int32_t id) const;
  bool GetWindowTableFlag(std::int32_t id, std::int32_t& state) const;
  void SetWindowTableFlag(std::int32_t id, std::int32_t state);

  const std::vector<CWindowTableRow>& Rows() const { return m_rows; }

private:
  const CWindowTableRow* Find(std::int32_t id) const;

  std::vector<CWindowTableRow> m_rows;
};
