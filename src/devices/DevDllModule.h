// CDevDllModule: a driver library as the runtime sees it. It owns the loaded
// shared object, the context record every entry point receives and the
// property stream the context points to, and calls the driver's entry
// points with C views of the device's arrays (DriverAbi.h).
//
// A driver is loaded only from the "Drivers" folder under the program
// directory, by the last component of its name: no library search and no
// other folder, so a project cannot make the runtime load code from
// elsewhere. The module is made and used on its device's collection thread
// (or on the user-interface thread while that thread is stopped).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/DriverAbi.h"
#include "devices/DriverViews.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/DynamicLibrary.h"

class CDevObj;
class IDispatchObject;

class CDevDllModule {
public:
  // The entry points in the order of the driver interface.
  enum Entry {
    kGetProperty,
    kEnumPropertyValue,
    kSetProperty,
    kEditProperties,
    kEditCustomProperty,
    kInitDevSet,
    kInitDevRun,
    kCollectDevData,
    kDevIOCtrl,
    kExitDevRun,
    kGetChannel,
    kDoHelp,
    kGetDevInfo,
    kSetRunIDispatch,
    kSetSetIDispatch,
    kReleaseSetIDispatch,
    kEntryCount
  };
  static const char* EntryName(Entry entry);
  // What a collection or a write answers when the driver does not export the
  // entry point that carries it out: a plain failure.
  static constexpr std::int32_t kMissingEntryResult = -1;

  // Loads the driver, copies the device's collect period, name and
  // description into the context and its property blob into the stream.
  // The device and the blob must outlive the module.
  CDevDllModule(const CString& driverName, CDevObj& device, CByteArray& propertyBlob);
  // Calls SvrExitDevRun, copies a changed property stream back into the
  // blob, and frees the library.
  ~CDevDllModule();
  CDevDllModule(const CDevDllModule&) = delete;
  CDevDllModule& operator=(const CDevDllModule&) = delete;

  // The file a driver name loads: program directory + "\Drivers\" + the
  // name's last component; empty when that component is empty, "." or "..".
  static CString DriverPath(const CString& driverName);

  bool IsLoaded() const { return m_library.IsLoaded(); }
  // The loader's message when the library did not load; may be empty.
  const std::string& GetLoadError() const { return m_library.LastError(); }
  // Whether the last load refused the file as shorter than its own headers
  // say (GetLoadError tells what reaches past its end).
  bool WasCutShort() const { return m_library.WasCutShort(); }
  bool HasEntry(Entry entry) const { return m_entries[entry] != nullptr; }
  const CString& GetName() const { return m_strName; }
  // Refused while a library is loaded.
  bool SetName(const CString& name);
  // The blob takes the stream's bytes from the start to the position. 1.
  std::int32_t SaveProperties();

  VexoDriverContext& GetContext() { return m_context; }
  CDriverPropertyStream& GetPropertyStream() { return m_stream; }

  // The entry points the runtime calls. A missing one answers 0, except
  // the collection and the write (kMissingEntryResult).
  std::int32_t SetProperty(std::vector<CString>& texts2, std::vector<CString>& texts1);
  std::int32_t EditProperties(std::uint8_t& carryOn, CString& name, CString& description,
                              std::int32_t& period, std::int32_t& settingWord2, std::int32_t& enabled,
                              std::vector<CString>& channelNames, std::vector<std::int32_t>& channelKinds);
  std::int32_t EditCustomProperty();
  std::int32_t InitDevRun();
  std::int32_t CollectDevData(std::vector<std::int32_t>& states, std::vector<double>& numbers,
                              std::vector<CString>& texts);
  std::int32_t DevIOCtrl(const CString& command, std::vector<double>& numbers, std::vector<CString>& texts);
  std::int32_t ExitDevRun();
  // The variable the driver receives stays with the module, so the driver
  // may keep its address.
  std::int32_t SetRunIDispatch(IDispatchObject* dispatch);

private:
  void Load();
  // The line on standard error for a driver file shorter than its headers
  // say, which is never loaded (a load would end the process).
  template <typename Fn>
  Fn EntryAs(Entry entry) const {
    return reinterpret_cast<Fn>(m_entries[entry]);
  }

  CDynamicLibrary m_library;
  CString m_strName;
  std::array<void*, kEntryCount> m_entries{};
  CByteArray& m_blob;
  CString m_strDeviceName;
  CString m_strDescription;
  CDriverPropertyStream m_stream;
  void* m_dispatchSlot = nullptr;
  VexoDriverContext m_context{};
};

// The system callback every context carries: code 0x2001 stores the
// group-history query's address in the slot; other codes store nothing.
// Answers -1.
int32_t DriverSystemCallback(intptr_t code, void** slot);
