/*
 * Turns the runtime's calls into calls on one driver library's exported functions. Construction
 * fills the context record, loads the library and looks its entry points up by name; each wrapper
 * then fetches its pointer and answers a fixed result when that is null. The context points into
 * strings and a stream that the module owns, so it is valid only while the module lives.
 * Destruction ends the driver's run before it saves properties and frees the library.
 */
#include "devices/DevDllModule.h"

#include "devices/DevObj.h"
#include "devices/DriverHistory.h"
#include "os/Encoding.h"
#include "os/Path.h"

namespace {

// The order must match the Entry enum: Load puts the symbol found for name e into slot e, and
// EntryAs casts that slot to the signature its caller expects. Slot 7 is kCollectDevData and must
// hold SvrCollectDevData; with two names swapped, a driver function would get the wrong arguments.
constexpr const char* kEntryNames[CDevDllModule::kEntryCount] = {
    "SvrGetProperty",     "SvrEnumPropertyValue", "SvrSetProperty",        "SvrEditProperties",
    "SvrEditCustomProperty", "SvrInitDevSet",     "SvrInitDevRun",         "SvrCollectDevData",
    "SvrDevIOCtrl",       "SvrExitDevRun",        "SvrGetChannel",         "SvrDoHelp",
    "SvrGetDevInfo",      "SvrSetRunIDispatch",   "SvrSetSetIDispatch",    "SvrReleaseSetIDispatch",
};

}  // namespace

const char* CDevDllModule::EntryName(Entry entry) {
  return entry >= 0 && entry < kEntryCount ? kEntryNames[entry] : "";
}

CDevDllModule::CDevDllModule(const CString& driverName, CDevObj& device, CByteArray& propertyBlob)
    : m_blob(propertyBlob),
      m_strDeviceName(device.GetName()),
      m_strDescription(device.GetDescription()),
      m_stream(propertyBlob) {
  m_context.callback = &DriverSystemCallback;
  m_context.device = &device;
  m_context.reserved = 0;
  m_context.propertyBlobChanged = 0;
  m_context.abiVersion = VEXO_DRIVER_ABI_VERSION;
  m_context.contextSize = static_cast<intptr_t>(sizeof(VexoDriverContext));
  m_context.portKind = VEXO_PORT_NONE;
  m_context.portHandle = -1;
  SetName(driverName);
  Load();
  m_context.collectPeriod = device.GetCollectPeriod();
  // The pointers refer to the module's own copies, so renaming the device later does not pull the
  // text from under the driver.
  m_context.deviceName = m_strDeviceName.c_str();
  m_context.description = m_strDescription.c_str();
  m_context.propertyStream = m_stream.Get();
}

CDevDllModule::~CDevDllModule() {
  // The exit call comes first because it needs the library in memory and the driver may still mark
  // its properties changed during it; testing the flag earlier would miss that.
  ExitDevRun();
  if (m_context.propertyBlobChanged == 1) SaveProperties();
  m_entries.fill(nullptr);
  m_library.Free();
}

CString CDevDllModule::DriverPath(const CString& driverName) {
  const CString file = LastPathComponent(driverName);
  // A component of "." or ".." would name the Drivers folder or its parent, not a file. The empty
  // path makes Load leave the module unloaded.
  if (file.IsEmpty() || file == "." || file == "..") return CString();
  return GetProgramDirectory() + "\\Drivers\\" + file;
}

bool CDevDllModule::SetName(const CString& name) {
  if (m_library.IsLoaded()) return false;
  m_strName = name;
  return true;
}

// Without a path or a loaded library the slots stay null, so the wrappers answer their
// missing-entry results and need no load test of their own.
void CDevDllModule::Load() {
  const CString path = DriverPath(m_strName);
  if (path.IsEmpty()) return;
  if (!m_library.Load(path)) return;
  for (int e = 0; e < kEntryCount; ++e) m_entries[e] = m_library.Symbol(kEntryNames[e]);
}

std::int32_t CDevDllModule::SaveProperties() {
  m_blob = m_stream.BytesToPosition();
  return 1;
}

std::int32_t CDevDllModule::SetProperty(std::vector<CString>& texts2, std::vector<CString>& texts1) {
  auto fn = EntryAs<VexoSvrSetProperty>(kSetProperty);
  if (fn == nullptr) return 0;
  CDriverTextView second(texts2);
  CDriverTextView first(texts1);
  return fn(&m_context, second.Get(), first.Get());
}

std::int32_t CDevDllModule::EditProperties(std::uint8_t& carryOn, CString& name, CString& description,
                                           std::int32_t& period, std::int32_t& settingWord2,
                                           std::int32_t& enabled, std::vector<CString>& channelNames,
                                           std::vector<std::int32_t>& channelKinds) {
  auto fn = EntryAs<VexoSvrEditProperties>(kEditProperties);
  if (fn == nullptr) return 0;
  CDriverSingleTextView nameView(name);
  CDriverSingleTextView descriptionView(description);
  CDriverTextView names(channelNames, true);
  CDriverIntView kinds(channelKinds, true);
  return fn(&m_context, &carryOn, nameView.Get(), descriptionView.Get(), &period, &settingWord2, &enabled,
            names.Get(), kinds.Get());
}

std::int32_t CDevDllModule::EditCustomProperty() {
  auto fn = EntryAs<VexoSvrEditCustomProperty>(kEditCustomProperty);
  return fn == nullptr ? 0 : fn(&m_context);
}

std::int32_t CDevDllModule::InitDevRun() {
  auto fn = EntryAs<VexoSvrInitDevRun>(kInitDevRun);
  return fn == nullptr ? 0 : fn(&m_context);
}

std::int32_t CDevDllModule::CollectDevData(std::vector<std::int32_t>& states, std::vector<double>& numbers,
                                           std::vector<CString>& texts) {
  auto fn = EntryAs<VexoSvrCollectDevData>(kCollectDevData);
  // The caller treats a negative result as a failed pass, so a missing entry point must not answer
  // 0 here as it does in the other wrappers.
  if (fn == nullptr) return kMissingEntryResult;
  CDriverIntView stateView(states);
  CDriverDoubleView numberView(numbers);
  CDriverTextView textView(texts);
  return fn(&m_context, stateView.Get(), numberView.Get(), textView.Get());
}

std::int32_t CDevDllModule::DevIOCtrl(const CString& command, std::vector<double>& numbers,
                                      std::vector<CString>& texts) {
  auto fn = EntryAs<VexoSvrDevIOCtrl>(kDevIOCtrl);
  if (fn == nullptr) return kMissingEntryResult;
  CDriverDoubleView numberView(numbers);
  CDriverTextView textView(texts);
  return fn(&m_context, command.c_str(), numberView.Get(), textView.Get());
}

std::int32_t CDevDllModule::ExitDevRun() {
  auto fn = EntryAs<VexoSvrExitDevRun>(kExitDevRun);
  return fn == nullptr ? 0 : fn(&m_context);
}

std::int32_t CDevDllModule::SetRunIDispatch(IDispatchObject* dispatch) {
  auto fn = EntryAs<VexoSvrSetRunIDispatch>(kSetRunIDispatch);
  // Stored even when the entry point is missing. The driver gets the slot's address, so a later
  // call changes what it reads there; the slot is a bare pointer and does not keep the object
  // alive.
  m_dispatchSlot = dispatch;
  return fn == nullptr ? 0 : fn(&m_dispatchSlot);
}
