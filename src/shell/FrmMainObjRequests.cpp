// The main frame's requests served with the view's windows and objects:
// the object-model requests of scripts on any thread (sent, so they run
// here while the sender waits), the device message box, the view start,
// the deferred object delete, the device storage requests, and the hooks
// through which the window manager and the run-time menus take their
// requests. The history query of a synchronisation device is the storage
// handler's (HandleStorageRequest), which the frame asks first.
#include <memory>

#include "common/MainThreadRequests.h"
#include "common/MainWindowMessages.h"
#include "common/ShellServices.h"
#include "graphics/ObjModelInst.h"
#include "graphics/ObjRecords.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "script/ScriptStack.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainAutomation.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "storage/StorageDiskSet.h"
#include "ui/ModalLoop.h"

namespace {

// Window methods the frame runs itself; 5 to 8 are the document's.
constexpr std::int32_t kLastFrameMethod = 4;
constexpr std::int32_t kLastWindowMethod = 8;

// Requests that arrive and do nothing; 0x0701 and 0x0708 answer 1.
constexpr UINT kNoEffect[] = {0x8025, 0x8026, 0x802F, 0x801E, 0x804F, 0x8050};
constexpr UINT kLinkNoEffectA = 0x0701;
constexpr UINT kLinkNoEffectB = 0x0708;

constexpr DWORD kDeleteDelayMs = 20;
// Ends the frame's modal loop (none in the program sends it).
constexpr UINT kEndModalLoop = 0x8039;

// The device of the document's tree (top level and children) whose thread
// messages carry `param`; null for none. The value is only compared, never
// taken for a pointer.
IDocDevice* FindDeviceByThreadParam(C0DocDev& doc, WPARAM param) {
  auto matches = [param](IDocDevice* device) {
    auto* link = dynamic_cast<IFrmAutomationDeviceLink*>(device);
    return link != nullptr && link->GetThreadParam() == param;
  };
  for (int i = 0; i < doc.GetDeviceCount(); ++i) {
    IDocDevice* top = doc.GetDevice(i);
    if (top == nullptr) continue;
    if (matches(top)) return top;
    for (int c = 0; c < top->GetChildCount(); ++c) {
      if (matches(top->GetChild(c))) return top->GetChild(c);
    }
  }
  return nullptr;
}

}  // namespace

bool C0FrmMain::RunFrameWindowMethod(CObjMethodRecord& record, std::int32_t windowId) {
  if (record.nMethod < 0 || record.nMethod > kLastFrameMethod) return false;
  record.bHandled = 1;
  if (record.pStack != nullptr) record.pStack->Push(CScriptValue::Float(0.0f));
  const auto id = static_cast<WPARAM>(windowId);
  switch (record.nMethod) {
    case 0: PostMessage(WMU_OPEN_WINDOW, id, 0); break;
    case 1: PostMessage(WMU_CLOSE_WINDOW, id, 0); break;
    case 2: PostMessage(WMU_HIDE_WINDOW, id, 0); break;
    case 3: SendMessage(WMU_PRINT_WINDOW, id, 0); break;
    default: SendMessage(WMU_REFRESH_WINDOW, id, 0); break;
  }
  return true;
}

void C0FrmMain::OnObjectRequest(UINT message, LPARAM lParam) {
  if (lParam == 0) return;
  CObjModelInst* target = nullptr;
  if (message == WMU_OBJ_CALL_METHOD) {
    auto* record = reinterpret_cast<CObjMethodRecord*>(lParam);
    record->bHandled = 0;
    target = record->pTarget;
    const CObjModelInst* window = target != nullptr ? target->GetOwningWindow() : nullptr;
    if (window == nullptr) return;
    if (target == window) {
      // A window the window table knows by name.
      const std::int32_t id = target->m_strName.IsEmpty() ? -1 : FindWindowIdByName(target->m_strName);
      if (id != -1) {
        if (RunFrameWindowMethod(*record, id)) return;
        if (record->nMethod > kLastWindowMethod) return;
      }
    }
  } else {
    auto* record = reinterpret_cast<CObjPropRecord*>(lParam);
    record->bHandled = 0;
    target = record->pTarget;
  }
  const CObjModelInst* window = target != nullptr ? target->GetOwningWindow() : nullptr;
  if (window == nullptr || !m_pCurDoc) return;
  const C0DocUser* doc = m_pCurDoc.get();
  if (window->m_strName.CompareNoCase(doc->m_settings.strName) != 0 || doc->m_settings.nWindowId != window->m_nId) {
    return;
  }
  // The document may switch the view (a hide by property 5): the frame
  // touches nothing of it afterwards.
  switch (message) {
    case WMU_OBJ_SET_PROPERTY: m_pCurDoc->SetProperty(reinterpret_cast<CObjPropRecord*>(lParam)); break;
    case WMU_OBJ_GET_PROPERTY: m_pCurDoc->GetProperty(reinterpret_cast<CObjPropRecord*>(lParam)); break;
    default: m_pCurDoc->CallMethod(reinterpret_cast<CObjMethodRecord*>(lParam)); break;
  }
}

bool C0FrmMain::HandleViewRequest(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  for (UINT none : kNoEffect) {
    if (message == none) return true;
  }
  switch (message) {
    case WMU_OBJ_SET_PROPERTY:
    case WMU_OBJ_GET_PROPERTY:
    case WMU_OBJ_CALL_METHOD:
      OnObjectRequest(message, lParam);
      return true;
    case WMU_DEVICE_MESSAGE: {
      // The text belongs to the frame from the post on.
      std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
      if (text) {
        if (IShellServices* services = GetShellServices()) services->MessageBoxText(*text, 0, nullptr);
      }
      PostMessage(WMU_OPEN_START_WINDOW);
      return true;
    }
    case WMU_EDIT_DEVICE:
      if (C0DocDev* devices = GetDevDoc()) {
        if (IDocDevice* device = wParam != 0 ? FindDeviceByThreadParam(*devices, wParam) : nullptr) {
          devices->EditDeviceProperties(device);
        }
      }
      result = 1;
      return true;
    case WMU_VIEW_START:
      if (m_pView && m_pView->GetSafeHwnd() != nullptr) m_pView->Invalidate(TRUE);
      RequestStartRun();
      return true;
    case WMU_DELETE_OBJECT:
      ::Sleep(kDeleteDelayMs);
      if (wParam != 0) {
        // The run database of this build keeps no request-pointer table:
        // lParam 1 has nothing to clear.
        delete reinterpret_cast<IMainThreadObject*>(wParam);
      }
      result = 1;
      return true;
    case kEndModalLoop:
      ::EndModalLoop(GetSafeHwnd(), 0);
      return true;
    case kLinkNoEffectA:
    case kLinkNoEffectB:
      result = 1;
      return true;
    default:
      return false;
  }
}
