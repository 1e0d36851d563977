/*
 * Reads the control document from two forms. ReadCtrlDocEntry fetches the project entry, loads it
 * as a byte stream and lets the frame read the window table from the same stream; damage there
 * does not stop the reading, and the first bad part is kept for DamageReport and DamageNotice.
 * Serialize handles the archive form, whose scalar settings arrive as a property list by position.
 * CorrectPeriods is a separate step that neither way of loading performs.
 */
#include "shell/CtrlDoc.h"

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "graphics/ArchiveFields.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "shell/DocProperties.h"
#include "os/Exceptions.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageResult.h"

CCtrlWndInfo::CCtrlWndInfo()
    : strWindowName(GbkFromUtf8("主控窗口")), strProjectName(GbkFromUtf8("组态工程")) {}

IMPLEMENT_DRAW_CLASS(C0DocCtrl, C0DocWnd);

C0DocCtrl::C0DocCtrl() = default;
C0DocCtrl::~C0DocCtrl() = default;

// The four timer periods equal the defaults of CAnimationPeriods. Blink period 3 comes before
// period 2 here, as it does in both stored forms.
void C0DocCtrl::SetDefaults() {
  m_nExitRights = 0;
  m_info = CCtrlWndInfo();
  m_nMenuMode = 0;
  m_nOptionWord = 0;
  m_nCoverTime = 0;
  m_nCoverWindow = -1;
  m_nValue6 = 50;
  m_nRefreshPeriod = 333;
  m_nBlinkPeriod1 = 600;
  m_nBlinkPeriod3 = 1000;
  m_nBlinkPeriod2 = 888;
  m_nValue11 = -1;
  m_nValue12 = 10;
  m_nValue13 = 0;
  m_nSecurityMode = 0;
  // The first four values are repeated in ApplyProperties for short property lists; change both
  // together.
  const std::int32_t values[kValues15To20Count] = {1, 80, 300, 3, 0, 0};
  for (int i = 0; i < kValues15To20Count; ++i) m_nValues15To20[i] = values[i];
  m_arrStartupNames.RemoveAll();
  m_arrStartupIds.clear();
  m_arrPreloadNames.RemoveAll();
  m_arrPreloadIds.clear();
  m_arrMenus.clear();
  m_damagedPart = EntryPart::none;
}

namespace {

// A text as the stream's lenient read takes it (a corrupt length gives an
// empty text), noting the damage.
void ReadText(CByteStream& stream, CString& text, bool& intact) {
  // Only ever lowers intact, so one flag can gather the damage of many reads.
  if (stream.ReadStringChecked(text)) return;
  text.Empty();
  intact = false;
}

void ReadStrings(CByteStream& stream, CStringArray& out, bool& intact) {
  const std::int32_t n = ReadListCount(stream, 4, intact);
  out.SetSize(n);
  for (std::int32_t i = 0; i < n; ++i) ReadText(stream, out[i], intact);
}

void ReadInts(CByteStream& stream, std::vector<std::int32_t>& out, bool& intact) {
  const std::int32_t n = ReadListCount(stream, 4, intact);
  out.assign(static_cast<size_t>(n), 0);
  for (auto& v : out) stream.ReadInt32(v);
}

}  // namespace

// The order of the reads is the entry's format: a field moved or left out shifts everything behind
// it. A storing stream is ignored.
void C0DocCtrl::LoadFromStream(CByteStream& stream) {
  if (stream.IsStoring()) return;
  m_damagedPart = EntryPart::none;
  // Every part is read as the entry's form says, whatever came before; the
  // first part found damaged is noted.
  bool intact = true;
  // Once false, intact stays false, so every later part would look damaged as well. Only the first
  // is stored: with a bad menu, settings passes, menus is noted, and the calls for the window
  // lists change nothing.
  const auto notePart = [&](EntryPart part) {
    if (!intact && m_damagedPart == EntryPart::none) m_damagedPart = part;
  };
  // The read stands left of && on purpose. With intact first, short-circuiting would skip the read
  // after any damage, and the following fields would be taken from the wrong position.
  intact = stream.ReadInt32(m_nExitRights) && intact;
  intact = stream.ReadInt32(m_info.nFlags) && intact;
  ReadText(stream, m_info.strWindowName, intact);
  ReadText(stream, m_info.strText2, intact);
  ReadText(stream, m_info.strProjectName, intact);
  ReadText(stream, m_info.strExitRightsText, intact);
  ReadText(stream, m_info.strText5, intact);

  std::int32_t* const values[] = {&m_nMenuMode,     &m_nOptionWord,   &m_nCoverTime,    &m_nCoverWindow,
                                  &m_nValue6,       &m_nRefreshPeriod, &m_nBlinkPeriod1, &m_nBlinkPeriod3,
                                  &m_nBlinkPeriod2, &m_nValue11,      &m_nValue12,      &m_nValue13,
                                  &m_nSecurityMode};
  for (std::int32_t* v : values) intact = stream.ReadInt32(*v) && intact;
  for (auto& v : m_nValues15To20) intact = stream.ReadInt32(v) && intact;
  notePart(EntryPart::settings);

  // Command ids restart at 0 for each reading of the control document.
  std::int32_t counter = 0;
  const std::int32_t menus = ReadListCount(stream, CMenuObj::kMinRecordBytes, intact);
  // Clearing before resizing gives fresh menu objects, so nothing of an earlier load survives in
  // them.
  m_arrMenus.clear();
  m_arrMenus.resize(static_cast<size_t>(menus));
  // One counter runs through all menus, so the ids go on from one menu to the next.
  for (auto& menu : m_arrMenus) {
    if (!menu.LoadFromStream(stream, counter)) intact = false;
  }
  notePart(EntryPart::menus);

  ReadStrings(stream, m_arrStartupNames, intact);
  ReadInts(stream, m_arrStartupIds, intact);
  notePart(EntryPart::startupWindows);
  ReadStrings(stream, m_arrPreloadNames, intact);
  ReadInts(stream, m_arrPreloadIds, intact);
  notePart(EntryPart::preloadWindows);
}

// True means that the entry was there and was read, even if parts of it are damaged; callers learn
// of that through the damage texts. False stands for a missing or empty entry or a CException.
bool C0DocCtrl::ReadCtrlDocEntry(CStorageDiskSet& storage, ICtrlDocFrame& frame) {
  try {
    CByteArray bytes;
    if (storage.ReadEntry(CString(kEntryName), bytes, -1) != kStorageOk || bytes.GetSize() == 0) return false;
    CByteStream stream;
    // The stream is filled first and then switched over, because LoadFromStream returns at once on
    // a storing stream.
    stream.WriteBytes(bytes);
    stream.Finish();
    stream.SetMode(0);
    LoadFromStream(stream);
    // Needs the menu mode just loaded. The window table follows directly in the stream, so it can
    // only be read after LoadFromStream.
    frame.SetRunTimeMenus(m_nMenuMode == 0);
    if (!frame.ReadWindowTable(stream) && m_damagedPart == EntryPart::none) m_damagedPart = EntryPart::windowTable;
    return true;
  } catch (const CException& e) {
    // Fields read before the exception keep their new values.
    LogException(e);
    return false;
  }
}

namespace {

// The name of a part in English (standard error) and in Chinese (the box).
struct PartNames {
  const char* english;
  const char* chinese;
};

// The names are fragments that fit into the sentences of DamageReport and DamageNotice; a new part
// needs both. Those callers leave early on none, so the empty pair does not reach a text.
PartNames NamesOf(C0DocCtrl::EntryPart part) {
  switch (part) {
    case C0DocCtrl::EntryPart::settings: return {"its settings", "设置"};
    case C0DocCtrl::EntryPart::menus: return {"its menus", "菜单"};
    case C0DocCtrl::EntryPart::startupWindows: return {"its list of start-up windows", "启动窗口表"};
    case C0DocCtrl::EntryPart::preloadWindows: return {"its list of windows kept in memory", "常驻内存窗口表"};
    case C0DocCtrl::EntryPart::windowTable: return {"its window table", "窗口表"};
    case C0DocCtrl::EntryPart::none: break;
  }
  return {"", ""};
}

}  // namespace

// The number of windows is passed in because the window table is read by the frame, not held here.
std::string C0DocCtrl::DamageReport(std::int32_t windows) const {
  if (m_damagedPart == EntryPart::none) return std::string();
  return std::string("the project entry ") + kEntryName + " is damaged: " + NamesOf(m_damagedPart).english +
         " cannot be read whole; the run goes on with what could be read and the defaults of what could not (" +
         std::to_string(windows) + " windows in its window table, " + std::to_string(m_arrStartupIds.size()) +
         " start-up windows, " + std::to_string(m_arrMenus.size()) +
         " menus); what follows the damage may be missing or wrong: download the project again";
}

CString C0DocCtrl::DamageNotice() const {
  if (m_damagedPart == EntryPart::none) return CString();
  // The sentence is joined in UTF-8 and converted once as a whole; mixing in text already in GBK
  // would spoil it.
  return GbkFromUtf8((std::string("工程数据") + kEntryName + "已损坏，其" + NamesOf(m_damagedPart).chinese +
                      "无法完整读出；运行以读出的部分继续，其后的内容可能缺失或有误，请重新下载工程")
                         .c_str());
}

// A refresh period below 30 jumps to 50, not to 30: 29 becomes 50 while 30 stays. Blink periods
// are simply raised to at least 100. There is no upper limit.
void C0DocCtrl::CorrectPeriods() {
  if (m_nRefreshPeriod < 30) m_nRefreshPeriod = 50;
  for (std::int32_t* blink : {&m_nBlinkPeriod1, &m_nBlinkPeriod2, &m_nBlinkPeriod3}) {
    if (*blink < 100) *blink = 100;
  }
}

void C0DocCtrl::Serialize(CArchive& ar) {
  // Set before anything is read or written, so that objects serialized below can reach this
  // document through the archive.
  ar.m_pDocument = this;
  C0DocBase::Serialize(ar);
  if (ar.IsStoring()) {
    WriteValueArray(ar, m_arrMenus);
    ar.WriteStringArray(m_arrStartupNames);
    WriteInt32Array(ar, m_arrStartupIds);
    ar.WriteStringArray(m_arrPreloadNames);
    WriteInt32Array(ar, m_arrPreloadIds);
    return;
  }
  // Command numbers restart at 0 for each reading of the control document.
  m_nMenuNumber = 0;
  // The menus are held by value: each in its own form, without a tag.
  ReadValueArray(ar, m_arrMenus, CMenuObj::kMinArchiveBytes);
  ar.ReadStringArray(m_arrStartupNames);
  ReadInt32Array(ar, m_arrStartupIds);
  ar.ReadStringArray(m_arrPreloadNames);
  ReadInt32Array(ar, m_arrPreloadIds);
  std::vector<COleVariant> props;
  ar.ReadVariantArray(props);
  ApplyProperties(props);
}

void C0DocCtrl::ApplyProperties(const std::vector<COleVariant>& props) {
  const CPropertyList list(props);
  list.Int(0, m_info.nFlags);
  list.Text(1, m_info.strWindowName);
  list.Text(2, m_info.strText2);
  list.Text(3, m_info.strProjectName);
  list.Text(4, m_info.strExitRightsText);
  list.Text(5, m_info.strText5);
  list.Int(6, m_nMenuMode);
  // The property has the opposite sense of the field: 0 is stored as 1, anything else as 0. If it
  // is absent, the field keeps its value.
  if (list.Has(7)) m_nOptionWord = list.IntAt(7) == 0 ? 1 : 0;
  std::int32_t* const values[] = {&m_nCoverTime,    &m_nCoverWindow,  &m_nValue6,  &m_nRefreshPeriod,
                                  &m_nBlinkPeriod1, &m_nBlinkPeriod3, &m_nBlinkPeriod2, &m_nValue11,
                                  &m_nValue12};
  // Covers positions 8 to 16, from the cover time to m_nValue12; the array order must follow the
  // list.
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) list.Int(8 + i, *values[i]);
  // The later elements came with later versions: a shorter list gives their
  // defaults.
  m_nValue13 = list.IntAt(17);
  m_nSecurityMode = list.IntAt(18);
  const std::int32_t oldValues15To18[] = {1, 80, 300, 3};
  // Each group is taken whole or not at all. A list of 21 elements does have positions 19 and 20,
  // yet all four values fall back to 1, 80, 300 and 3; from 23 elements on they come from the
  // list. The last two need 25.
  for (size_t i = 0; i < 4; ++i) m_nValues15To20[i] = list.Size() > 22 ? list.IntAt(19 + i) : oldValues15To18[i];
  for (size_t i = 4; i < 6; ++i) m_nValues15To20[i] = list.Size() > 24 ? list.IntAt(19 + i) : 0;
  // The list has no number for the rights, only the text at position 4, so this must follow the
  // reading of that text. The stream form stores both.
  m_nExitRights = LeadingDecimal(m_info.strExitRightsText);
}
