/*
 * Loads a user window, keeps its objects filed by role, draws them, routes keys to them and runs
 * the window's scripts. Both the stream form and the archive form pass their objects through
 * AppendLoaded, which flattens groups, binds connections and files the results; objects made at
 * run time enter through AddObject. m_arrDraw owns the objects and the role lists hold plain
 * pointers into it, so those lists must be emptied before the owners are destroyed. m_nRemovals
 * lets a walk over a copied list notice that objects have gone, and m_bBusy stops drawing during a
 * removal. A script depth count keeps the window's single script area from being entered twice.
 */
#include "shell/UserDoc.h"

#include <algorithm>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "gdi/Dc.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawShapes.h"
#include "graphics/EventDispatch.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphicsServices.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "script/ScriptEngine.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "shell/DocProperties.h"
#include "shell/SubWnd.h"
#include "shell/UserView.h"
#include "shell/UserWindowSource.h"
#include "shell/WndDCCache.h"
#include "ui/Window.h"

namespace {
// Not owned. The destructor clears it when it still points at the dying document, so it does not
// outlast that document.
C0DocUser* g_pCurWindowDoc = nullptr;

constexpr const char* kDefaultDescriptionUtf8 = "自定义窗口，运行时可见";
constexpr const char* kDefaultCaptionUtf8 = "自定义窗口";

// The window's script area: 16,384 bytes of cells, the stack at its end.
constexpr int kScriptAreaBytes = 16384;
constexpr int kScriptTopGapBytes = 64;
}  // namespace

// Both sizes are given in bytes and divided by the cell size here, because the storage template
// counts in cells.
class CScriptStackArea
    : public CScriptStackStorage<kScriptAreaBytes / static_cast<int>(sizeof(CScriptValue)),
                                 kScriptTopGapBytes / static_cast<int>(sizeof(CScriptValue))> {};

C0DocUser* GetCurWindowDoc() { return g_pCurWindowDoc; }
void SetCurWindowDoc(C0DocUser* doc) { g_pCurWindowDoc = doc; }

// The memory need starts at the size of the bare document; LoadWindowDoc only ever raises it from
// there.
C0DocUser::C0DocUser() : m_pStackArea(std::make_unique<CScriptStackArea>()) {
  m_dwMemoryNeed = static_cast<std::uint32_t>(sizeof(C0DocUser));
  m_settings.strDescription = GbkFromUtf8(kDefaultDescriptionUtf8);
  m_settings.strCaption = GbkFromUtf8(kDefaultCaptionUtf8);
}

// The role lists go first because they point at objects that the following loop destroys.
C0DocUser::~C0DocUser() {
  ClearLists();
  // Last to first, as they were drawn.
  while (!m_arrDraw.empty()) m_arrDraw.pop_back();
  m_arrWndEvents.clear();
  if (g_pCurWindowDoc == this) g_pCurWindowDoc = nullptr;
}

// An index outside 0 to count - 1 gives null rather than an out-of-range access.
CDrawObj* C0DocUser::GetDrawObjectAt(std::int32_t index) const {
  if (index < 0 || index >= GetDrawObjectCount()) return nullptr;
  return m_arrDraw[static_cast<std::size_t>(index)].get();
}

CDrawView* C0DocUser::GetDrawView() const { return GetUserView(); }

// --- loading ------------------------------------------------------------------

bool C0DocUser::ReadHeader(CGraphReader& in) {
  // Everything is read into locals and handed to the members only at the end, so a header that is
  // cut short leaves the previous settings, period and scripts untouched.
  CWndSettings s;
  // The 17 integers in stream order: slots 0 to 3 are the rectangle, 4 to 10 settings 5 to 11, 11
  // the background colour and 12 to 16 settings 12 to 16. Changing a slot changes the format that
  // is read.
  std::int32_t* ints[17] = {&s.nLeft, &s.nTop, &s.nWidth, &s.nHeight};
  for (int i = 0; i < 7; ++i) ints[4 + i] = &s.arrSettings5to11[i];
  std::int32_t colour = 0;
  ints[11] = &colour;
  for (int i = 0; i < 5; ++i) ints[12 + i] = &s.arrSettings12to16[i];
  if (!in.Int32(s.nWindowId) || !in.Text(s.strName) || !in.Text(s.strDescription) || !in.Text(s.strCaption)) {
    return false;
  }
  for (std::int32_t* field : ints) {
    if (!in.Int32(*field)) return false;
  }
  s.crBackground = static_cast<COLORREF>(colour);
  // These texts are not kept, but they must be read so that the cyclic period and the scripts are
  // found at their places.
  CString dropped;
  std::int32_t cyclic = 0;
  if (!in.Text(dropped) || !in.Text(dropped) || !in.Int32(cyclic) || !in.Text(dropped)) return false;
  CByteArray open, cyclicCode, close;
  if (!in.ByteBlock(open) || !in.ByteBlock(cyclicCode) || !in.ByteBlock(close)) return false;
  m_settings = s;
  m_nCyclicPeriod = cyclic;
  m_openScript = open;
  m_cyclicScript = cyclicCode;
  m_closeScript = close;
  return true;
}

void C0DocUser::AppendLoaded(std::unique_ptr<CDrawObj> obj, LoadedVisibility visibility) {
  // Flattening a group can append several objects, so everything from the old end of the list
  // onwards is bound and filed, not just one object.
  const std::size_t first = m_arrDraw.size();
  AppendFlattened(std::move(obj), m_arrDraw, visibility);
  for (std::size_t i = first; i < m_arrDraw.size(); ++i) {
    CDrawObj* loaded = m_arrDraw[i].get();
    loaded->m_pDocument = this;
    // Binding lets each connection take its base position and colours and
    // mark its owner dynamic before the object is filed by role.
    loaded->BindConnections();
    if (visibility == LoadedVisibility::kShown) loaded->SetVisible(1);
    FileObject(loaded);
  }
}

bool C0DocUser::ReadObjects(CGraphReader& in) {
  // The role lists are emptied before the owning list, so that no pointer to a destroyed object
  // stays filed.
  ClearLists();
  m_arrDraw.clear();
  std::int32_t count = 0;
  if (!in.Count(count, kMinDrawObjectBytes)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::unique_ptr<CDrawObj> obj = LoadDrawObject(in, this);
    // The stream form carries no lengths: nothing after a bad object can be
    // found again, so the load ends there.
    if (!obj) return false;
    AppendLoaded(std::move(obj), LoadedVisibility::kShown);
  }
  return true;
}

bool C0DocUser::ReadWindowEvents(CGraphReader& in) {
  m_arrWndEvents.clear();
  std::int32_t count = 0;
  if (!in.Count(count, kMinEventBytes)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    auto handler = std::make_unique<CEventDispatch>();
    // A handler joins the list only once it has been read whole; those before a bad one stay until
    // the document is reset.
    if (!handler->LoadFromStream(in)) return false;
    m_arrWndEvents.push_back(std::move(handler));
  }
  return true;
}

bool C0DocUser::LoadFromStream(CByteStream& stream) {
  m_strLoadFault.clear();
  if (stream.IsStoring()) return true;
  m_nPictureCounter = 0;
  CGraphReader in(stream);
  // The three parts follow one another in the stream, so the order is fixed and the first failure
  // stops the rest.
  if (ReadHeader(in) && ReadObjects(in) && ReadWindowEvents(in)) return true;
  // When the reader itself recorded no fault, a general text is used, so a failed load still has a
  // message.
  m_strLoadFault = in.Ok() ? std::string("window entry cut short") : in.Fault();
  return false;
}

IMPLEMENT_DRAW_CLASS(C0DocUser, C0DocWnd);

namespace {
// Bit 0x100 of the property list's element 13 marks the extension.
constexpr std::int32_t kExtensionBit = 0x100;
}  // namespace

void C0DocUser::Serialize(CArchive& ar) {
  ar.m_pDocument = this;
  C0DocBase::Serialize(ar);
  if (ar.IsStoring()) return;
  m_strLoadFault.clear();
  ClearLists();
  m_arrDraw.clear();
  // Objects of any graphic class, by class name: the combo box's record
  // names CObject as its base.
  std::vector<std::unique_ptr<CDrawObj>> loaded;
  try {
    // The vector is declared outside the try block so that the handler can still file the objects
    // if a later part of the archive throws.
    ReadObjectArray<CDrawObj>(ar, loaded);
    std::vector<COleVariant> props;
    ar.ReadVariantArray(props);
    // The extension is present in the archive only when the property list says so; reading it
    // regardless would consume whatever comes next.
    if (ApplyProperties(props)) SerializeExtension(ar);
  } catch (const CArchiveException&) {
    // What was read before the fault stays, filed as a whole load's would be.
    FileArchiveObjects(loaded);
    m_strLoadFault = "window archive cut short or damaged";
    throw;
  }
  FileArchiveObjects(loaded);
}

// The archive form only files its objects: each keeps the visibility its
// own loading gave it, so a control with a visibility condition stays hidden
// until its first refresh.
void C0DocUser::FileArchiveObjects(std::vector<std::unique_ptr<CDrawObj>>& loaded) {
  for (auto& obj : loaded) AppendLoaded(std::move(obj), LoadedVisibility::kAsLoaded);
}

// Elements map by position: 0 to 3 are the id and texts, 4 to 7 the rectangle, 8 to 14 settings 5
// to 11, 15 the background and 16 to 20 settings 12 to 16.
bool C0DocUser::ApplyProperties(const std::vector<COleVariant>& props) {
  const CPropertyList list(props);
  CWndSettings& s = m_settings;
  list.Int(0, s.nWindowId);
  list.Text(1, s.strName);
  list.Text(2, s.strDescription);
  list.Text(3, s.strCaption);
  std::int32_t* const rect[] = {&s.nLeft, &s.nTop, &s.nWidth, &s.nHeight};
  for (size_t i = 0; i < 4; ++i) list.Int(4 + i, *rect[i]);
  for (size_t i = 0; i < 5; ++i) list.Int(8 + i, s.arrSettings5to11[i]);
  const std::int32_t element13 = list.IntAt(13);
  // Element 13 carries two things: the low byte is the scroll flag and bit 0x100 marks the
  // extension. A value of 0x101 sets the flag to 1 and makes the method return true. Without the
  // element the flag keeps its value.
  if (list.Has(13)) s.arrSettings5to11[5] = element13 & 0xFF;
  list.Int(14, s.arrSettings5to11[6]);
  list.UInt(15, s.crBackground);
  for (size_t i = 0; i < 5; ++i) list.Int(16 + i, s.arrSettings12to16[i]);
  return (element13 & kExtensionBit) != 0;
}

// The fields have no tags, so values that are not used are still read in order to reach the
// period, the scripts and the handlers behind them.
void C0DocUser::SerializeExtension(CArchive& ar) {
  ar.ReadString();
  ar.ReadString();
  m_nCyclicPeriod = ar.ReadInt32();
  ar.ReadString();
  for (int i = 0; i < 3; ++i) ar.ReadUInt32();
  for (int i = 0; i < 3; ++i) ar.ReadString();
  ar.ReadByteArray(m_openScript);
  ar.ReadByteArray(m_cyclicScript);
  ar.ReadByteArray(m_closeScript);
  CByteArray block;
  ar.ReadByteArray(block);
  m_arrWndEvents.clear();
  if (!block.IsEmpty()) {
    // The block is an archive of its own: the window's handlers, then a
    // block that is not used.
    CArchive inner(block);
    inner.NestIn(ar);
    ReadObjectArray(inner, m_arrWndEvents, &CEventDispatch::kClass);
    CByteArray unused;
    inner.ReadByteArray(unused);
  }
  CByteArray unused;
  ar.ReadByteArray(unused);
  ar.ReadByteArray(unused);
}

void C0DocUser::LoadWindowDoc(const CByteArray& bytes) {
  // Empty input leaves the document as it is: it is neither loaded nor reset.
  if (bytes.GetSize() < 1) return;
  CByteStream stream;
  stream.WriteBytes(bytes);
  // The stream was filled by writing and has to be switched to reading, since LoadFromStream
  // returns true without reading anything from a storing stream.
  stream.Finish().SetMode(0);
  const std::uint64_t before = GetFreeVirtualMemory();
  const bool loaded = LoadFromStream(stream);
  const std::uint64_t after = GetFreeVirtualMemory();
  // Free memory can also rise during the load; the test keeps the unsigned subtraction from
  // wrapping round to a huge value.
  if (before > after) {
    const std::uint64_t drop = before - after;
    // The need is a 32-bit field, so a larger drop is capped: 5 GB is stored as 0xFFFFFFFF instead
    // of losing its upper bits.
    const std::uint64_t need = std::min<std::uint64_t>(drop, 0xFFFFFFFFu);
    if (need > m_dwMemoryNeed) m_dwMemoryNeed = static_cast<std::uint32_t>(need);
  }
  if (loaded) return;
  // The message is built before the reset, which empties the window name used in it.
  const CException fault("user window " + std::string(m_settings.strName) + ": " + m_strLoadFault);
  ResetDocument();
  LogException(fault);
  ReportExceptionBox(fault);
}

// True means that the window has a named entry, not that its content was good: LoadWindowDoc
// reports a bad entry itself and leaves the window empty.
bool C0DocUser::LoadWindowById(std::int32_t windowId) {
  IUserWindowSource* source = GetUserWindowSource();
  if (source == nullptr) return false;
  CString entry = source->GetWindowEntryName(windowId);
  entry.Trim();
  if (entry.IsEmpty()) return false;
  CByteArray bytes;
  source->ReadCachedEntry(entry, bytes);
  LoadWindowDoc(bytes);
  return true;
}

void C0DocUser::ClearLists() {
  // Counts as a removal, so that a RouteKey walk in progress checks its remaining objects against
  // the emptied input list before touching them.
  ++m_nRemovals;
  for (CDrawObjPtrArray* list : {&m_arrRefresh, &m_arrInput, &m_arrPhase1, &m_arrPhase2, &m_arrPhase3,
                                 &m_arrAlarm, &m_arrOverlap, &m_arrDynamic, &m_arrSubWnds}) {
    list->clear();
  }
  m_alarmDisplays.Clear();
  m_arrKeyDown.clear();
  m_arrKeyUp.clear();
}

void C0DocUser::ResetDocument() {
  // Held for the whole reset, so that a holder of ListLock does not see the lists half emptied.
  CSingleLock lock(&m_listLock, TRUE);
  ClearLists();
  while (!m_arrDraw.empty()) m_arrDraw.pop_back();
  m_arrWndEvents.clear();
  m_openScript.RemoveAll();
  m_cyclicScript.RemoveAll();
  m_closeScript.RemoveAll();
  m_settings.crBackground = 0xC0C0C0;
  m_nCyclicPeriod = -1;
  m_nPictureCounter = 0;
  m_settings.nWindowId = -1;
  m_settings.strName.Empty();
  m_settings.SetScrollFlag(0);
}

// --- object lists -----------------------------------------------------------------

void C0DocUser::FileObject(CDrawObj* obj) {
  if (obj == nullptr) return;
  if (CDrawSubWnd* sub = AsSubWnd(obj)) {
    // The sub-window stands for its children in each role they have.
    const std::pair<CDrawObjPtrArray*, const CDrawObjPtrArray*> roles[] = {
        {&m_arrRefresh, &sub->m_arrRefresh}, {&m_arrInput, &sub->m_arrInput},   {&m_arrPhase1, &sub->m_arrPhase1},
        {&m_arrPhase2, &sub->m_arrPhase2},   {&m_arrPhase3, &sub->m_arrPhase3}, {&m_arrAlarm, &sub->m_arrAlarm}};
    for (const auto& [own, children] : roles) {
      // Entered once per role, however many children have it, and at the front, ahead of the
      // objects filed before it.
      if (!children->empty()) own->insert(own->begin(), obj);
    }
    m_arrDynamic.push_back(obj);
    return;
  }
  const std::int32_t f = obj->m_nListFlags;
  // An object with a blink phase is left out of the refresh list: refresh together with phase 2
  // files it under phase 2 only.
  if ((f & LIST_REFRESH) != 0 && (f & (LIST_PHASE1 | LIST_PHASE2 | LIST_PHASE3)) == 0) m_arrRefresh.push_back(obj);
  // Inserted at the front, so the object filed last, which is drawn on top, is offered input
  // first: filing A and then B gives B, A. RouteKey relies on this order.
  if ((f & LIST_MOUSE) != 0 || !obj->m_arrEvents.empty()) m_arrInput.insert(m_arrInput.begin(), obj);
  if ((f & LIST_PHASE1) != 0) m_arrPhase1.push_back(obj);
  if ((f & LIST_PHASE2) != 0) m_arrPhase2.push_back(obj);
  if ((f & LIST_PHASE3) != 0) m_arrPhase3.push_back(obj);
  if ((f & LIST_ALARM) != 0) m_arrAlarm.push_back(obj);
  m_alarmDisplays.Add(obj);
  if (const CDrawCtrl* ctrl = dynamic_cast<const CDrawCtrl*>(obj)) {
    // Must come before the split below, which reads m_bDynamic to put the object into exactly one
    // of the dynamic and overlap lists.
    if (ctrl->m_nCtrlFlag != 0) obj->m_bDynamic = 1;
  }
  if (obj->m_bDynamic == 1) {
    m_arrDynamic.push_back(obj);
  } else {
    m_arrOverlap.push_back(obj);
  }
}

void C0DocUser::AddObject(std::unique_ptr<CDrawObj> obj) {
  if (!obj) return;
  CDrawObj* added = obj.get();
  // Taken before the append, so it equals the object's own position: the fourth object gets index
  // 3.
  added->m_nIndex = GetDrawObjectCount();
  added->m_pDocument = this;
  m_arrDraw.push_back(std::move(obj));
  if (AsSubWnd(added) != nullptr) m_arrSubWnds.push_back(added);
  FileObject(added);
  // The view is told last, when the object is already owned, bound to the document and filed.
  if (C0VwDraw* view = GetUserView()) view->OnObjectAdded(added);
}

bool C0DocUser::AddObjectIfAny(std::unique_ptr<CDrawObj> obj) {
  if (!obj) return false;
  AddObject(std::move(obj));
  return true;
}

namespace {
// Erases the last occurrence (searching from the end).
void EraseLast(CDrawObjPtrArray& list, const CDrawObj* obj) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it == obj) {
      // A reverse iterator's base lies one element further on, hence the step before converting.
      // In A, B, A the first match from the end is index 2, and next(it).base() points at that
      // same element.
      list.erase(std::next(it).base());
      return;
    }
  }
}
}  // namespace

// The view is told first, while the object is still filed. Drawing is suppressed through m_bBusy
// until every list has let go of it. The pointer lists are cleaned even when the drawing list does
// not hold the object; the result is then null.
std::unique_ptr<CDrawObj> C0DocUser::RemoveObject(CDrawObj* obj) {
  std::unique_ptr<CDrawObj> owned;
  m_bBusy = 1;
  ++m_nRemovals;
  if (C0VwDraw* view = GetUserView()) view->OnObjectRemoved(obj);
  for (auto it = m_arrDraw.rbegin(); it != m_arrDraw.rend(); ++it) {
    if (it->get() == obj) {
      owned = std::move(*it);
      m_arrDraw.erase(std::next(it).base());
      break;
    }
  }
  for (CDrawObjPtrArray* list :
       {&m_arrRefresh, &m_arrInput, &m_arrPhase1, &m_arrPhase2, &m_arrPhase3, &m_arrAlarm, &m_arrDynamic, &m_arrOverlap}) {
    EraseLast(*list, obj);
  }
  m_alarmDisplays.Remove(obj);
  auto sub = std::find(m_arrSubWnds.begin(), m_arrSubWnds.end(), obj);
  if (sub != m_arrSubWnds.end()) m_arrSubWnds.erase(sub);
  m_bBusy = 0;
  return owned;
}

void C0DocUser::DeleteObject(CDrawObj* obj) {
  if (obj == nullptr) return;
  // Only pointer values are compared, so the object is not touched before it is known to belong to
  // this document.
  const bool inList = std::any_of(m_arrDraw.begin(), m_arrDraw.end(),
                                  [obj](const std::unique_ptr<CDrawObj>& o) { return o.get() == obj; });
  if (!inList) return;
  CWaitCursor wait;
  std::unique_ptr<CDrawObj> owned = RemoveObject(obj);
  if (C0VwDraw* view = GetUserView()) view->Invalidate(TRUE);
  // Destroyed last, after the lists have dropped it and the view has been told of its removal.
  owned.reset();
}

bool C0DocUser::RouteKey(std::int32_t code) {
  // An object's update may change the list: the walk goes over a copy.
  const CDrawObjPtrArray walk = m_arrInput;
  const std::uint32_t removals = m_nRemovals;
  for (CDrawObj* obj : walk) {
    // The copy may hold objects deleted by an earlier Update. Once the removal count has moved,
    // each remaining pointer is looked up in the live list before it is used; while the count is
    // unchanged the search is skipped.
    if (removals != m_nRemovals && std::find(m_arrInput.begin(), m_arrInput.end(), obj) == m_arrInput.end()) continue;
    if (obj->m_bVisible == 0 || !obj->IsOperable()) continue;
    if (obj->Update(nullptr, code) != 0) return true;
  }
  return false;
}

// Works from the back until the list is empty. It ends because DeleteObject also erases from
// m_arrSubWnds, which requires each entry to be in m_arrDraw as well; AddObject puts it into both.
bool C0DocUser::ReleaseForCache() {
  while (!m_arrSubWnds.empty()) DeleteObject(m_arrSubWnds.back());
  return true;
}

bool C0DocUser::DrawLayers(CDC* pDC, CDC* pClipDC, const CDrawObjPtrArray* list, std::int32_t) {
  if (m_bBusy != 0 || pDC == nullptr) return true;
  auto drawOne = [pDC, pClipDC](CDrawObj* obj) {
    if (obj == nullptr || obj->m_bVisible == 0 || obj->m_bCovered != 0) return;
    const bool clipped = obj->m_pClipRect != nullptr;
    int saved = 0;
    if (clipped) {
      // The device context is saved and restored around each clipped object, because intersecting
      // only ever narrows the clip region and would otherwise cut off the objects drawn after it.
      saved = pDC->SaveDC();
      obj->m_pClipRect->NormalizeRect();
      pDC->IntersectClipRect(obj->m_pClipRect.get());
    }
    obj->Draw(pDC, pClipDC);
    if (clipped) pDC->RestoreDC(saved);
  };
  if (list != nullptr) {
    for (CDrawObj* obj : *list) drawOne(obj);
  } else {
    for (const auto& obj : m_arrDraw) drawOne(obj.get());
  }
  return true;
}

bool C0DocUser::IsRegionRedrawable(const CDrawObj* obj) const {
  if (obj == nullptr || obj->m_bUseBrush == 0) return false;
  return dynamic_cast<const CDrawRect*>(obj) != nullptr || dynamic_cast<const CDrawLabel*>(obj) != nullptr ||
         dynamic_cast<const CDrawCtrl*>(obj) != nullptr;
}

// --- look-ups ---------------------------------------------------------------------

CDrawObj* C0DocUser::FindObjectByName(const CString& name) const {
  // An empty name finds nothing, so unnamed objects cannot be matched. Otherwise case is ignored
  // and the first match in drawing order wins.
  if (name.IsEmpty()) return nullptr;
  for (const auto& obj : m_arrDraw) {
    if (!obj->m_strName.IsEmpty() && obj->m_strName.CompareNoCase(name) == 0) return obj.get();
  }
  return nullptr;
}

// A number is appended even when the bare name is free: "Text" becomes "Text0", or "Text2" when
// Text0 and Text1 are taken. Names differing only in case count as taken.
void C0DocUser::MakeUniqueObjectName(CString& baseName) const {
  const CString base = baseName;
  for (int n = 0;; ++n) {
    CString candidate = base;
    candidate += CString(std::to_string(n).c_str());
    if (FindObjectByName(candidate) == nullptr) {
      baseName = candidate;
      return;
    }
  }
}

// --- scripts ----------------------------------------------------------------------

bool C0DocUser::IsRunnableScript(const CByteArray& code) { return IsRunnableScriptCode(code); }

bool C0DocUser::RunScript(const CByteArray& code) {
  if (!IsRunnableScript(code)) return false;
  const CScriptEngine* engine = GetRunEngine(GetRunContext());
  if (engine == nullptr) return false;
  // The window has one script area: a script of the window that a running
  // one let in (through a pumped message) would overwrite its cells.
  if (m_nScriptDepth > 0) return false;
  // The depth goes back down however the script ends.
  struct DepthHold {
    // A reference to the document's own counter, so the document has to outlive the script. While
    // the count is above zero IsRunningScript answers true, which tells callers not to reset or
    // free the document.
    std::int32_t& depth;
    explicit DepthHold(std::int32_t& d) : depth(d) { ++depth; }
    ~DepthHold() { --depth; }
  } hold(m_nScriptDepth);
  // The words are copied: the script may reset or reload this document.
  const CByteArray words = code;
  CScriptTemps temps;
  engine->RunScript(CCodeView(words), 1, m_pStackArea->Stack(), temps, true);
  temps.Clear();
  return true;
}
