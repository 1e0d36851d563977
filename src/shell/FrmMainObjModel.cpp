/*
 * Ties the loader, the script object model and the property names to one data centre, engine and
 * type root, and takes script-device calls back through the shared context to pass them to the
 * loaded device document.
 */
#include "shell/FrmMainObjModel.h"

#include "graphics/ObjRecords.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"

namespace {
// A method record as the device document sees it: the device named by the
// target instance.
class CDeviceMethodCall final : public IDeviceCallRecord {
public:
  // A record without a target gives an empty device name.
  explicit CDeviceMethodCall(const CObjMethodRecord& record)
      : m_name(record.pTarget != nullptr ? record.pTarget->m_strName : CString()) {}
  const CString& GetTargetDeviceName() const override { return m_name; }

private:
  CString m_name;
};
}  // namespace

CFrmObjModel::CFrmObjModel(CCenterData& centre, const CScriptEngine& engine, CObjModelNode* typeRoot,
                           CObjModelNode* dsTypeRoot)
    : m_loader(typeRoot, dsTypeRoot, &m_context), m_model(centre), m_names(typeRoot) {
  // The loader was given this context's address before these fields were filled, so the context
  // must stay at its place in the object.
  m_context.pCentre = &centre;
  m_context.pEngine = &engine;
  m_context.pTypeRoot = typeRoot;
  m_context.pDevices = this;
}

bool CFrmObjModel::CallScriptDeviceMethod(CObjMethodRecord& record) {
  C0DocDev* devices = GetDevDoc();
  if (devices == nullptr) return false;
  CDeviceMethodCall call(record);
  // The return value only tells that a device document was there; whether the call was taken shows
  // in bHandled, which is otherwise left as it came.
  if (devices->CallScriptDeviceMethod(call)) record.bHandled = 1;
  return true;
}
