/*
 * Loads the run-time menu tree and carries out what a chosen item asks for. The control entry
 * comes in through LoadFromStream, an archive through Serialize, and both replace the stored
 * command id by a running number. HandleHotKey posts that id as WM_COMMAND, FindById leads from an
 * id back to its item, and Execute runs the item's script and then its slots through IMenuHost.
 * The slot arrays are read as separate lists, so their lengths may differ and RunSlot checks each
 * index before use.
 */
#include "shell/CtrlDocMenu.h"

#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "graphics/ArchiveFields.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/StringTable.h"

std::int32_t StreamRemaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  const std::int32_t size = data ? data->GetSize() : 0;
  return size > stream.GetPosition() ? size - stream.GetPosition() : 0;
}

// The flag is cleared here but never set, so one flag can gather the result of several lists. With
// 10 bytes left and minBytes 4, a stored count of 5 clears it and comes back as 2, which keeps a
// corrupt count from sizing a huge array.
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

const CRuntimeClass CMenuObj::kClass{"CMenuObj", 1, &CObject::kClass, CreateObjectOf<CMenuObj>};

void CMenuObj::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    WriteInt32Array(ar, m_arrActionValue);
    WriteValueArray(ar, m_arrItems);
    ar.WriteStringArray(m_arrActionText);
    WriteInt32Array(ar, m_arrActionFlag);
    return;
  }
  // A parent takes its number before its sub-items.
  IMenuNumbering* numbering = dynamic_cast<IMenuNumbering*>(ar.m_pDocument);
  const std::int32_t number = numbering != nullptr ? numbering->NextMenuNumber() : 0;
  ReadInt32Array(ar, m_arrActionValue);
  // The sub-items are held by value: each in place, without a tag.
  ReadValueArray(ar, m_arrItems, kMinArchiveBytes);
  ar.ReadStringArray(m_arrActionText);
  ReadInt32Array(ar, m_arrActionFlag);
  ar.ReadInt32();  // the stored command id: replaced
  m_nCommandId = number;
  m_strText = ar.ReadString();
  const std::uint32_t a = ar.ReadUInt32();
  m_nHotKey = ar.ReadInt32();
  const std::uint32_t b = ar.ReadUInt32();
  ar.ReadString();
  ar.ReadString();
  ar.ReadByteArray(m_script);
  // With a = 0x00050002 and b = 0x00010000 the kind is 2 and the rights are 0x0005 | 0x00010000 =
  // 0x00010005.
  m_nKind = static_cast<std::int32_t>(a & 0xFFFFu);
  m_dwRights = (a >> 16) | (b & 0xFFFF0000u);
}

bool CMenuObj::LoadFromStream(CByteStream& stream, std::int32_t& counter, int depth) {
  if (stream.IsStoring()) return true;
  bool intact = true;
  stream.ReadInt32(m_nKind);
  stream.ReadInt32(m_dwRights);
  stream.ReadInt32(m_nCommandId);
  // The stored id is read only to move past it. The number must be taken here, before the
  // sub-items draw theirs from the same counter.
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
    // Levels 0 to 31 are read: an item on level 31 that has sub-items drops them and reports
    // damage, one without any loads normally.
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

bool CMenuObj::HandleHotKey(std::int32_t code, IMenuHost& host) {
  if (m_nHotKey == code) {
    // Without the right nothing is posted, yet the code counts as taken, so a later item with the
    // same hot key is not tried.
    if (host.HoldsRight(m_dwRights)) host.PostToMain(WM_COMMAND, static_cast<WPARAM>(m_nCommandId), 0);
    return true;
  }
  for (auto& item : m_arrItems) {
    if (item.HandleHotKey(code, host)) return true;
  }
  return false;
}

namespace {

constexpr std::uint32_t kScriptEndWord = 0xFF000036;

// Needs at least four bytes, which the length tests in Execute ensure. The low byte comes first:
// 36 00 00 FF gives 0xFF000036.
std::uint32_t LastWord(const CByteArray& script) {
  const BYTE* p = script.GetData() + script.GetSize() - 4;
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// A result of 1 does not tell whether anything ran: it also stands for a missing right, a wrong
// end word and a failed script. Each of these leaves before the slots, while an empty script goes
// straight to them.
std::int32_t CMenuObj::Execute(IMenuHost& host) {
  if (!host.HoldsRight(m_dwRights)) return 1;
  const int bytes = m_script.GetSize();
  if (bytes != 0) {
    if (bytes % 4 != 0) return 9;
    if (LastWord(m_script) != kScriptEndWord) return 1;
    if (!host.RunScript(m_script)) return 1;
  }
  static const int kOrder[] = {kSlotOpen, kSlotPrint, kSlotHide, kSlotUnused,
                               kSlotExit, kSlotData,  kSlotStrategy, kSlotClose};
  for (int slot : kOrder) RunSlot(slot, host);
  return 1;
}

void CMenuObj::RunSlot(int slot, IMenuHost& host) const {
  const auto at = static_cast<size_t>(slot);
  if (at >= m_arrActionFlag.size() || m_arrActionFlag[at] == 0) return;
  if (slot == kSlotExit) {
    if (slot < m_arrActionText.GetSize() && !m_arrActionText[slot].IsEmpty()) ExitByText(m_arrActionText[slot], host);
    return;
  }
  if (slot == kSlotUnused || at >= m_arrActionValue.size()) return;
  const std::int32_t value = m_arrActionValue[at];
  if (slot == kSlotData) {
    // The low byte of the flag is the operation. A flag of 0 was turned away above, so operation 0
    // needs a higher bit: 0x100 writes 1, 0x01 writes 0, 0x02 toggles.
    if (value != -1) SetOrToggle(value, m_arrActionFlag[at] & 0xFF, host);
    return;
  }
  if (value < 0) return;
  const auto w = static_cast<WPARAM>(value);
  switch (slot) {
    case kSlotStrategy: host.PostToMain(WMU_RUN_STRATEGY, static_cast<WPARAM>(value & 0xFFFF), 0); break;
    case kSlotOpen: host.PostToMain(WMU_OPEN_WINDOW, w, 0); break;
    case kSlotClose: host.PostToMain(WMU_CLOSE_WINDOW, w, 0); break;
    case kSlotHide: host.PostToMain(WMU_HIDE_WINDOW, w, 0); break;
    case kSlotPrint: host.SendToMain(WMU_PRINT_WINDOW, w, 0); break;
    default: break;
  }
}

// The slot's text alone selects the action, compared without regard to case; a text that matches
// none of the five does nothing.
void CMenuObj::ExitByText(const CString& text, IMenuHost& host) const {
  const CString stops[] = {LoadResString(179), GbkFromUtf8("退出VEXO系统"), GbkFromUtf8("退出系统")};
  for (const CString& stop : stops) {
    if (text.CompareNoCase(stop.c_str()) == 0) {
      host.PostToMain(WMU_STOP_RUN, 0, 0);
      return;
    }
  }
  if (text.CompareNoCase(LoadResString(180).c_str()) == 0) {
    host.PostToMain(WMU_SHUTDOWN, 0, 0);
  } else if (text.CompareNoCase(LoadResString(181).c_str()) == 0) {
    host.PostToMain(WMU_SHUTDOWN, 1, 0);
  }
}

// Integer access is tried first and float access only when it reports failure. Toggling turns any
// nonzero value to 0, so 5 becomes 0 and 0 becomes 1.
void CMenuObj::SetOrToggle(std::int32_t id, std::int32_t operation, IMenuHost& host) const {
  if (operation == 0 || operation == 1) {
    const std::int32_t v = operation == 0 ? 1 : 0;
    if (host.SetIntValue(id, v) != 0) host.SetFloatValue(id, static_cast<float>(v));
    return;
  }
  if (operation != 2) return;
  std::int32_t i = 0;
  if (host.GetIntValue(id, i) == 0) {
    host.SetIntValue(id, i == 0 ? 1 : 0);
    return;
  }
  float f = 0.0f;
  if (host.GetFloatValue(id, f) == 0) host.SetFloatValue(id, f == 0.0f ? 1.0f : 0.0f);
}
