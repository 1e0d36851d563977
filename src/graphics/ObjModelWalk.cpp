// The walk of a compiled object reference over the instance tree, and the
// property and method operations of one instance by its kind: the system
// object, data objects, windows and their graphic objects (through the main
// window, on the UI thread) and the procedures of script devices.
#include <cstring>

#include "common/MainWindowMessages.h"
#include "graphics/ObjModelInst.h"
#include "graphics/ObjRecords.h"
#include "os/Collections.h"
#include "os/Messages.h"
#include "rtdb/CenterData.h"
#include "rtdb/ObjModelNode.h"
#include "rtdb/RtdbTypes.h"
#include "script/CenterDataAccess.h"
#include "script/CodeBlock.h"
#include "script/ScriptEngine.h"
#include "script/ScriptRun.h"

namespace {

constexpr std::int32_t kFail = 1;
constexpr std::int32_t kDone = 0;

// The 36-byte reference that names a data object's value directly:
// 0, X, 0, 2, 19, X, 2, 16, 0.
constexpr int kDirectWords = 9;
// A -1 marks a word this table does not compare, the two places of X; IsDirectData checks
// separately that they are equal.
constexpr std::int32_t kDirectPattern[kDirectWords] = {0, -1, 0, 2, 19, -1, 2, 16, 0};
// System variable ids run downwards from -1; GetProperty reads ids from this one down as text,
// after trying the numeric ones.
constexpr std::int32_t kFirstTextSystemVariable = -11;

// Copies the word out because the byte buffer need not be aligned for a 32-bit read. The caller
// keeps index inside the path.
std::int32_t WordAt(const CByteArray& path, int index) {
  std::int32_t v = 0;
  std::memcpy(&v, path.GetData() + index * 4, 4);
  return v;
}

// The data id of a direct reference, or false.
bool IsDirectData(const CByteArray& path, std::int32_t& dataId) {
  // The exact size also keeps the WordAt calls below within the buffer.
  if (path.GetSize() != kDirectWords * 4) return false;
  const std::int32_t x = WordAt(path, 1);
  if (WordAt(path, 5) != x) return false;
  for (int w = 0; w < kDirectWords; ++w) {
    if (kDirectPattern[w] >= 0 && WordAt(path, w) != kDirectPattern[w]) return false;
  }
  // For example, the words 0, 7, 0, 2, 19, 7, 2, 16, 0 give data id 7.
  dataId = x;
  return true;
}

// Sends a request record to the main window: run at once on the UI thread,
// else the caller waits. False without a main window.
bool SendToMainWindow(UINT message, void* record) {
  // True means only that the message was sent; whether the object knew the request is in the
  // record's bHandled. Since SendMessage returns after the message is processed, callers can keep
  // the record on their own stack.
  const HWND main = GetMainWindowTarget();
  if (main == nullptr) return false;
  ::SendMessage(main, message, 0, reinterpret_cast<LPARAM>(record));
  return true;
}

}  // namespace

// Each pass cuts one step off the end of the path and either descends or stops. For example, on a
// root with id 16, the steps (0, 9, 3) and (2, 16, 1) are read last first: the second enters child
// 1, the first stops there and returns that child with kind 0, id 9 and index 3.
CObjModelInst* CObjModelInst::WalkDown(CByteArray& path, std::int32_t& kind, std::int32_t& id, std::int32_t& index) {
  CObjModelInst* node = this;
  for (;;) {
    const int size = path.GetSize();
    // A child step needs a further step before it in the path, so a reference made of child steps
    // alone runs out here and fails.
    if (size < kObjStepBytes) return nullptr;
    // The last 12 bytes are the step, whatever lies before them.
    kind = 0;
    id = 0;
    index = 0;
    std::memcpy(&kind, path.GetData() + (size - 12), 4);
    std::memcpy(&id, path.GetData() + (size - 8), 4);
    std::memcpy(&index, path.GetData() + (size - 4), 4);
    // The step is removed before it is judged, so a failed walk also leaves the path shortened.
    path.SetSize(size - kObjStepBytes);
    if (kind != OBJSTEP_CHILD) return node;
    // A negative index fails as an index past the last child does.
    if (index < 0 || static_cast<std::size_t>(index) >= node->m_arrChildren.size() || node->m_nId != id) {
      return nullptr;
    }
    // The id just checked belongs to the node being left, not to the child being entered.
    node = node->m_arrChildren[static_cast<std::size_t>(index)].get();
  }
}

std::int32_t CObjModelInst::SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text,
                                             std::int32_t valueType) {
  if (m_pContext == nullptr) return kFail;
  const CObjModelContext& ctx = *m_pContext;
  std::int32_t dataId = 0;
  // Tested before WalkDown, which would consume the path. A direct reference needs no tree nodes,
  // addresses property 0 and leaves the path whole.
  if (IsDirectData(path, dataId)) {
    if (ctx.pCentre == nullptr) return kFail;
    return static_cast<std::int32_t>(ctx.pCentre->SetPropertyById(dataId, 0, f, i, text, valueType));
  }
  std::int32_t kind = 0, id = 0, index = 0;
  CObjModelInst* node = WalkDown(path, kind, id, index);
  if (node == nullptr) return kFail;
  if (kind == OBJSTEP_PROPERTY) return node->SetProperty(ctx, id, index, f, i, text, valueType);
  // A method step cannot set a property and fails; an unknown step kind does nothing and counts as
  // success.
  return kind == OBJSTEP_METHOD ? kFail : kDone;
}

std::int32_t CObjModelInst::GetPropertyByRef(CByteArray& path, float& f, std::int32_t& i, CString& text,
                                             std::int32_t& valueType) {
  if (m_pContext == nullptr) return kFail;
  const CObjModelContext& ctx = *m_pContext;
  std::int32_t dataId = 0;
  if (IsDirectData(path, dataId)) {
    if (ctx.pCentre == nullptr) return kFail;
    return static_cast<std::int32_t>(ctx.pCentre->GetPropertyById(dataId, 0, f, i, text, valueType));
  }
  std::int32_t kind = 0, id = 0, index = 0;
  CObjModelInst* node = WalkDown(path, kind, id, index);
  if (node == nullptr) return kFail;
  if (kind == OBJSTEP_PROPERTY) return node->GetProperty(ctx, id, index, f, i, text, valueType);
  return kind == OBJSTEP_METHOD ? kFail : kDone;
}

// There is no direct form for methods: every call walks the tree, and only a final method step
// reaches CallMethod.
std::int32_t CObjModelInst::CallMethodByRef(CByteArray& path, CScriptFrame& frame) {
  if (m_pContext == nullptr) return kFail;
  std::int32_t kind = 0, id = 0, index = 0;
  CObjModelInst* node = WalkDown(path, kind, id, index);
  if (node == nullptr) return kFail;
  if (kind == OBJSTEP_METHOD) return node->CallMethod(*m_pContext, id, index, frame);
  return kind == OBJSTEP_PROPERTY ? kFail : kDone;
}

std::int32_t CObjModelInst::SetProperty(const CObjModelContext& ctx, std::int32_t refId, std::int32_t propId,
                                        float f, std::int32_t i, const CString& text, std::int32_t valueType) {
  if (IsDataObject()) {
    if (ctx.pCentre == nullptr) return kFail;
    // The data centre is addressed with the id from the reference step, not with this node's
    // m_nId.
    return static_cast<std::int32_t>(ctx.pCentre->SetPropertyById(refId, propId, f, i, text, valueType));
  }
  // The system object and script devices are refused here, so their properties cannot be set.
  if (!IsWindowOrGraphic()) return kFail;
  CObjPropRecord record;
  record.pTarget = this;
  record.nRefId = refId;
  record.nPropId = static_cast<std::uint32_t>(propId);
  record.fValue = f;
  record.nValue = i;
  record.strValue = text;
  record.nType = valueType;
  if (!SendToMainWindow(WMU_OBJ_SET_PROPERTY, &record)) return kFail;
  // Any nonzero mark counts as handled here, while GetProperty and CallMethod accept 1 alone.
  return record.bHandled != 0 ? kDone : kFail;
}

std::int32_t CObjModelInst::GetProperty(const CObjModelContext& ctx, std::int32_t refId, std::int32_t propId,
                                        float& f, std::int32_t& i, CString& text, std::int32_t& valueType) {
  if (m_nKind == OBJKIND_SYSTEM) {
    if (ctx.pCentre == nullptr || propId < 0) return kFail;
    // Property 0 becomes variable -1 and property 10 becomes -11, the first text variable.
    // Negative property ids were refused above because they would give ids of zero or more.
    const std::int32_t variable = -1 - propId;
    if (rtdb::IsNumericSystemVariable(variable)) {
      if (ctx.pCentre->GetFloatValue(variable, f) != 0) return kFail;
      valueType = OBJPROP_FLOAT;
      return kDone;
    }
    // The lower bound stops an index past the last system variable, which then fails below.
    if (variable <= kFirstTextSystemVariable && variable >= -rtdb::kSystemVariableCount) {
      if (ctx.pCentre->GetStringValue(variable, text) != 0) return kFail;
      valueType = OBJPROP_TEXT;
      return kDone;
    }
    return kFail;
  }
  if (IsDataObject()) {
    if (ctx.pCentre == nullptr) return kFail;
    return static_cast<std::int32_t>(ctx.pCentre->GetPropertyById(refId, propId, f, i, text, valueType));
  }
  if (!IsWindowOrGraphic()) return kFail;
  CObjPropRecord record;
  record.pTarget = this;
  record.nRefId = refId;
  record.nPropId = static_cast<std::uint32_t>(propId);
  if (!SendToMainWindow(WMU_OBJ_GET_PROPERTY, &record)) return kFail;
  // The results are copied before the handled mark is checked, so the caller's variables change
  // even when the answer is failure; they have meaning only on 0.
  f = record.fValue;
  i = record.nValue;
  text = record.strValue;
  valueType = record.nType;
  return record.bHandled == 1 ? kDone : kFail;
}

std::int32_t CObjModelInst::CallMethod(const CObjModelContext& ctx, std::int32_t refId, std::int32_t method,
                                       CScriptFrame& frame) {
  if (m_nKind == OBJKIND_SYSTEM) {
    // The system type's method list maps the index to a built-in function.
    const CObjModelNode* type = ctx.pTypeRoot != nullptr ? ctx.pTypeRoot->FindById(OBJTYPE_SYSTEM) : nullptr;
    if (type == nullptr || ctx.pEngine == nullptr || method < 0 ||
        static_cast<std::size_t>(method) >= type->m_arrMethods.size()) {
      return kFail;
    }
    // The method index picks a list entry, and that entry's id, not the index, is the offset from
    // SCRIPT_BUILTIN_BASE.
    const auto number = static_cast<std::uint32_t>(type->m_arrMethods[static_cast<std::size_t>(method)].m_nId);
    return ctx.pEngine->CallBuiltin(SCRIPT_BUILTIN_BASE + number, frame);
  }
  if (IsDataObject()) {
    if (ctx.pCentre == nullptr) return kFail;
    // Wraps the engine's own operand stack, so the data centre works on the caller's stack through
    // this adapter.
    CScriptDataMethodStack stack(frame.stack);
    return static_cast<std::int32_t>(ctx.pCentre->CallDataMethod(refId, method, stack));
  }
  // The two tests cannot both hold: a device's parent is a device container, while a window's
  // child has a window as parent.
  const bool device = IsScriptDevice();
  if (!device && !IsWindowOrGraphic()) return kFail;
  CObjMethodRecord record;
  record.pTarget = this;
  record.nRefId = refId;
  record.nMethod = method;
  // The record only borrows the frame's stack, temporaries and resources, so a receiver must not
  // keep these pointers after the call.
  record.pStack = &frame.stack;
  record.pTemps = &frame.temps;
  record.pResources = &frame.resources;
  if (device) {
    record.evtDone.ResetEvent();
    // Without a device service the call fails, and so it does when the service answers false.
    if (ctx.pDevices == nullptr || !ctx.pDevices->CallScriptDeviceMethod(record)) return kFail;
  } else if (!SendToMainWindow(WMU_OBJ_CALL_METHOD, &record)) {
    return kFail;
  }
  // A request that was delivered but not marked as handled still fails.
  return record.bHandled == 1 ? kDone : kFail;
}
