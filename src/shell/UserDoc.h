// C0DocUser: one user window of a project at run time: its settings record,
// its three scripts, its window event handlers and its graphic objects. The
// drawing list owns the objects in z-order; the role lists (refresh, input,
// blink phases, alarm, static and dynamic objects) only point into it, so
// that the update passes, the input handling and the alarm fan-out touch
// only the objects that take part. The document is read from its project
// entry (LoadFromStream); a bad entry leaves an empty window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "curves/CurveDocument.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawObj.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/Sync.h"
#include "os/Variant.h"
#include "os/WinTypes.h"
#include "shell/DocBase.h"
#include "tables/AlarmDisplayList.h"

class CBitmap;
class CByteStream;
class CDC;
class CEventDispatch;
class CGraphReader;
class C0VwDraw;
class CScriptStackArea;

// The settings record of a user window (copied whole by a sub-window).
struct CWndSettings {
  std::int32_t nWindowId = -1;
  CString strName;
  CString strDescription;
  CString strCaption;
  std::int32_t nLeft = 0;
  std::int32_t nTop = 0;
  std::int32_t nWidth = 750;
  std::int32_t nHeight = 550;
  // Settings 5 to 11; setting 10 (index 5) is the view's scroll flag.
  std::int32_t arrSettings5to11[7] = {0, 1, 0, 0, 0, 0, 1};
  COLORREF crBackground = 0xC0C0C0;
  // Settings 12 to 16.
  std::int32_t arrSettings12to16[5] = {0, 1, 0, 0, 0};

  std::int32_t GetScrollFlag() const { return arrSettings5to11[5]; }
  void SetScrollFlag(std::int32_t value) { arrSettings5to11[5] = value; }
};

using CDrawObjPtrArray = std::vector<CDrawObj*>;

class C0DocUser final : public C0DocWnd, public IDrawDocument, public ICurveDocument {
  DECLARE_DRAW_CLASS()

  static constexpr std::int32_t kDefaultCyclicPeriod = 1000;

  C0DocUser();
  ~C0DocUser() override;

  // --- loading
  // Reads the window entry; nothing for a stream in writing mode. False
  // with the refusal in `fault` when the entry is bad: the objects read so
  // far are deleted again (the caller resets the document).
  bool LoadFromStream(CByteStream& stream);
  // The archive form, loading only (storing writes the document base only):
  // the document base, the objects by class, the property list onto the
  // settings by index and, when its extension bit (0x100 of element 13) is
  // set, the cyclic period, the three scripts and the window handlers of a
  // nested archive. Then, as the stream form does, the groups are flattened
  // and every object read is bound and filed. Errors are thrown
  // (CArchiveException) after the objects read before them were filed.
  void Serialize(CArchive& ar) override;
  // Samples free memory around the load and raises the memory need to the
  // drop seen. A bad entry resets the document, is logged and shown
  // (ReportExceptionBox); the window is then empty.
  void LoadWindowDoc(const CByteArray& bytes);
  // The window's entry name from the window table, read through the run
  // database's cached read; false for an unknown window or an empty name.
  bool LoadWindowById(std::int32_t windowId);
  // Empties the document (background 0xC0C0C0, cyclic period -1, window id
  // -1, no name, scroll flag 0).
  void ResetDocument();
  const std::string& GetLoadFault() const { return m_strLoadFault; }

  // --- object lists
  void FileObject(CDrawObj* obj);
  // Appends an object made at run time, files it and hands it to the view.
  void AddObject(std::unique_ptr<CDrawObj> obj);
  bool AddObjectIfAny(std::unique_ptr<CDrawObj> obj);
  // Takes the object out of every list (the drawing list gives up its
  // ownership to the caller); null when the object is not in the drawing
  // list.
  std::unique_ptr<CDrawObj> RemoveObject(CDrawObj* obj);
  // Offers an alarm event (the two words of the alarm-change request) to
  // the window's alarm displays, those filed with its objects.
  void NotifyAlarmChange(std::int32_t serial, std::int32_t dataId) const { m_alarmDisplays.Offer(serial, dataId); }
  const CAlarmDisplayList& GetAlarmDisplays() const { return m_alarmDisplays; }
  // Removes and deletes an object of the drawing list; others are left alone.
  void DeleteObject(CDrawObj* obj);
  // Deletes the run-time sub-windows before the document goes into the cache.
  bool ReleaseForCache();
  // Draws the list (the drawing list when null): hidden and covered objects
  // are skipped, a clip rectangle clips its object. Nothing while an object
  // is being removed. Always true.
  bool DrawLayers(CDC* pDC, CDC* pClipDC, const CDrawObjPtrArray* list, std::int32_t direct);
  bool HasMoveAnimation(const CDrawObj* obj) const { return obj != nullptr && obj->HasMoveConnection(); }
  // True for a rectangle, a label or a control that fills with its brush
  // (the flow bar, a control of the input folder, is not built yet).
  bool IsRegionRedrawable(const CDrawObj* obj) const;

  // Offers a hot-key code, as the update reason with no view, to the
  // visible objects of the input list that the current user may operate,
  // top-most first; true at the first that answers non-zero.
  bool RouteKey(std::int32_t code);
  // Counts removals from the lists, so that a walk over a copy of a list
  // can tell whether its objects are still filed.
  std::uint32_t GetRemovalCount() const { return m_nRemovals; }
  // Held while the document is reset and while the view walks the input
  // list on a focus loss.
  CCriticalSection& ListLock() { return m_listLock; }

  // --- script object model (UserDocScript.cpp), on the UI thread
  // A window target (kind 0x12) answers the window's own properties and
  // methods and sets the record's handled flag for the ids it knows; any
  // other target is the object of the target's name, redrawn when changed.
  // False when no object has that name; a window target answers true.
  bool SetProperty(CObjPropRecord* pRecord);
  bool GetProperty(CObjPropRecord* pRecord);
  bool CallMethod(CObjMethodRecord* pRecord);

  // --- look-ups
  CDrawObj* FindObjectByName(const CString& name) const;
  void MakeUniqueObjectName(CString& baseName) const;

  // --- scripts: each runs only when its words are whole and end with the
  // end word; true when it ran.
  bool RunOpenScript() { return RunScript(m_openScript); }
  bool RunCyclicScript() { return RunScript(m_cyclicScript); }
  bool RunCloseScript() { return RunScript(m_closeScript); }
  static bool IsRunnableScript(const CByteArray& code);
  // True while one of the window's scripts, or the input handling of one of
  // its objects (whose click and key scripts, and any dialog they open, run
  // inside), is on the stack: the document must not be reset or freed then.
  bool IsRunningScript() const { return m_nScriptDepth > 0 || m_nInputDepth > 0; }
  void EnterObjectInput() { ++m_nInputDepth; }
  void LeaveObjectInput() { --m_nInputDepth; }

  void SetPrintMode(std::int32_t mode) override { m_nPrintMode = mode; }
  std::int32_t GetPrintMode() const { return m_nPrintMode; }

  // --- IDrawDocument
  std::int32_t GetDrawObjectCount() const override { return static_cast<std::int32_t>(m_arrDraw.size()); }
  CDrawObj* GetDrawObjectAt(std::int32_t index) const override;
  CDrawView* GetDrawView() const override;
  const CRunContext* GetRunContext() const override { return m_pRunContext; }

  // --- ICurveDocument
  bool IsLiveCurveDocument() const override { return m_bLive != 0; }
  std::int32_t TakeCurveNumber() override { return m_nPictureCounter++; }

  // The run's services for the document and its objects, handed in by the
  // main frame when it makes the document (not owned; null: none).
  void SetRunContext(const CRunContext* context) { m_pRunContext = context; }

  // --- fields
  std::uint32_t m_dwLastCyclicRun = 0;
  std::int32_t m_nViewTimerPeriod = -1;
  std::int32_t m_bCyclicPresent = 0;
  std::uint32_t m_dwMemoryNeed = 0;
  std::int32_t m_bBusy = 0;
  BYTE m_bPicture = 0;
  CByteArray m_openScript;
  CByteArray m_cyclicScript;
  CByteArray m_closeScript;
  // The curve counter: reset when the document is built, reset or loads a
  // window; each trend curve that loads takes the next number.
  std::int32_t m_nPictureCounter = 0;
  // 1 for a live run-time document: only its curves get sample buffers.
  BYTE m_bLive = 1;
  std::int32_t m_nCyclicPeriod = kDefaultCyclicPeriod;
  std::vector<std::unique_ptr<CEventDispatch>> m_arrWndEvents;
  CWndSettings m_settings;

  std::vector<std::unique_ptr<CDrawObj>> m_arrDraw;
  CDrawObjPtrArray m_arrRefresh;
  CDrawObjPtrArray m_arrInput;
  CDrawObjPtrArray m_arrPhase1;
  CDrawObjPtrArray m_arrPhase2;
  CDrawObjPtrArray m_arrPhase3;
  CDrawObjPtrArray m_arrAlarm;
  CDrawObjPtrArray m_arrOverlap;
  CDrawObjPtrArray m_arrDynamic;
  CDrawObjPtrArray m_arrSubWnds;
  // The alarm displays among the filed objects (inside groups and cells too).
  CAlarmDisplayList m_alarmDisplays;
  std::vector<CEventDispatch*> m_arrKeyDown;
  std::vector<CEventDispatch*> m_arrKeyUp;

private:
  bool ReadHeader(CGraphReader& in);
  bool ReadObjects(CGraphReader& in);
  bool ReadWindowEvents(CGraphReader& in);
  // Appends a loaded object (a group flattened), binds its connections and
  // files it into the lists; the stream form shows what it appends.
  void AppendLoaded(std::unique_ptr<CDrawObj> obj, LoadedVisibility visibility);
  void FileArchiveObjects(std::vector<std::unique_ptr<CDrawObj>>& loaded);
  // The property list's elements onto the settings; true when element 13
  // carries the extension bit.
  bool ApplyProperties(const std::vector<COleVariant>& props);
  void SerializeExtension(CArchive& ar);
  void ClearLists();
  bool RunScript(const CByteArray& code);
  bool SetWindowProperty(CObjPropRecord& record);
  void GetWindowProperty(CObjPropRecord& record) const;
  void CallWindowMethod(CObjMethodRecord& record);
  void RedrawChanged(CDrawObj* obj, const CRect& before);

  CCriticalSection m_listLock;
  std::int32_t m_nPrintMode = 0;
  std::uint32_t m_nRemovals = 0;
  int m_nScriptDepth = 0;
  int m_nInputDepth = 0;
  std::string m_strLoadFault;
  std::unique_ptr<CScriptStackArea> m_pStackArea;
  const CRunContext* m_pRunContext = nullptr;
};

// Marks the document's objects as handling input for the scope's length.
class CDocInputScope {
public:
  explicit CDocInputScope(C0DocUser* doc) : m_pDoc(doc) {
    if (m_pDoc != nullptr) m_pDoc->EnterObjectInput();
  }
  ~CDocInputScope() {
    if (m_pDoc != nullptr) m_pDoc->LeaveObjectInput();
  }
  CDocInputScope(const CDocInputScope&) = delete;
  CDocInputScope& operator=(const CDocInputScope&) = delete;

private:
  C0DocUser* m_pDoc;
};

// The document shown in the view (g_pCurWindowDoc); null before the frame
// made its first one. Only the main frame's window switch publishes it.
C0DocUser* GetCurWindowDoc();
void SetCurWindowDoc(C0DocUser* doc);
