// CMenuObj: one item of the project's run-time menu tree as the control entry
// stores it. The control document holds the top-level items; each item holds
// its sub-items by value.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CByteStream;

class CMenuObj {
public:
  // Deeper trees than this are not read: a corrupt entry could otherwise
  // nest items until the stack runs out.
  static constexpr int kMaxDepth = 32;
  // The smallest stream record: twelve int32 fields and lengths.
  static constexpr std::int32_t kMinRecordBytes = 48;

  CByteArray m_script;
  std::vector<std::int32_t> m_arrActionValue;
  std::uint32_t m_dwRights = 0;
  CString m_strText;
  std::vector<CMenuObj> m_arrItems;
  std::vector<std::int32_t> m_arrActionFlag;
  CStringArray m_arrActionText;
  std::int32_t m_nKind = 0;
  std::int32_t m_nCommandId = 0;
  std::int32_t m_nHotKey = 0;

  // Reads the item's stream form; nothing when the stream is writing. Every
  // item read takes the next number of `counter` as its command id, a parent
  // before its sub-items. False when the record was cut short or nested too
  // deep (what was read is kept).
  bool LoadFromStream(CByteStream& stream, std::int32_t& counter, int depth = 0);

  // This item when its command id equals id, else the first match among the
  // sub-items, depth first; null when none.
  CMenuObj* FindById(std::int32_t id);
};

// Helpers shared by the control entry readers: a count that cannot be right
// for what remains of the stream (every element takes at least `minBytes`)
// is cut down to what could be there; a negative count reads as 0.
std::int32_t StreamRemaining(const CByteStream& stream);
std::int32_t ReadListCount(CByteStream& stream, std::int32_t minBytes, bool& intact);
