#include "shell/CtrlDocMenu.h"

#include "common/ByteStream.h"

std::int32_t StreamRemaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  const std::int32_t size = data ? data->GetSize() : 0;
  return size > stream.GetPosition() ? size - stream.GetPosition() : 0;
}

std::int32_t ReadListCount(CByteStream& stream, std::int32_t minBytes, bool& intact) {
  std::int32_t n = 0;
  if (!stream.ReadInt32(n)) return 0;  // an absent list reads as empty
  if (n < 0) {
    intact = false;
    return 0;
  }
  const std::int32_t most = StreamRemaining(stream) / (minBytes > 0 ? minBytes : 1);
  if (n > most) {
    intact = false;
    return most;
  }
  return n;
}

namespace {

void ReadInt32List(CByteStream& stream, std::vector<std::int32_t>& out, bool& intact) {
  const std::int32_t n = ReadListCount(stream, 4, intact);
  out.assign(static_cast<size_t>(n), 0);
  for (auto& v : out) stream.ReadInt32(v);
}

void ReadStringList(CByteStream& stream, CStringArray& out, bool& intact) {
  const std::int32_t n = ReadListCount(stream, 4, intact);
  out.SetSize(n);
  for (std::int32_t i = 0; i < n; ++i) stream.ReadString(out[i]);
}

}  // namespace

bool CMenuObj::LoadFromStream(CByteStream& stream, std::int32_t& counter, int depth) {
  if (stream.IsStoring()) return true;
  bool intact = true;
  stream.ReadInt32(m_nKind);
  stream.ReadInt32(m_dwRights);
  stream.ReadInt32(m_nCommandId);
  m_nCommandId = counter++;
  stream.ReadString(m_strText);
  stream.ReadInt32(m_nHotKey);
  CString dropped;
  stream.ReadString(dropped);
  stream.ReadString(dropped);

  const std::int32_t scriptBytes = ReadListCount(stream, 1, intact);
  m_script.SetSize(scriptBytes);
  if (scriptBytes > 0) stream.ReadBytes(m_script);

  ReadInt32List(stream, m_arrActionValue, intact);

  // A sub-item takes at least its twelve int32 fields and lengths.
  const std::int32_t items = ReadListCount(stream, kMinRecordBytes, intact);
  m_arrItems.clear();
  m_arrItems.resize(static_cast<size_t>(items));
  for (auto& item : m_arrItems) {
    if (depth + 1 >= kMaxDepth) {
      m_arrItems.clear();
      return false;
    }
    if (!item.LoadFromStream(stream, counter, depth + 1)) intact = false;
  }

  ReadStringList(stream, m_arrActionText, intact);
  ReadInt32List(stream, m_arrActionFlag, intact);
  return intact;
}

CMenuObj* CMenuObj::FindById(std::int32_t id) {
  if (m_nCommandId == id) return this;
  for (auto& item : m_arrItems) {
    if (CMenuObj* found = item.FindById(id)) return found;
  }
  return nullptr;
}
