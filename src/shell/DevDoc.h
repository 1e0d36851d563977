// C0DocDev: the device tree of one run, read at run start from "DevInfo.bin"
// in the program directory or, when there is no such file, from the container
// entry "VEXO_DEV". Finds devices by name and id for the data centre and
// scripts, and stops every collection thread at run stop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Collections.h"
#include "platform/CString.h"
#include "shell/DocBase.h"

class CByteStream;
class CStorageDiskSet;
class IDeviceFactory;
class IDocDevice;

class C0DocDev : public C0DocWnd {
public:
  static constexpr const char* kDevFileName = "DevInfo.bin";
  static constexpr const char* kEntryName = "VEXO_DEV";
  static constexpr std::uint32_t kStopWaitMs = 10000;

  enum class LoadStatus { ok, noData, unknownDeviceType, truncated, failed };

  explicit C0DocDev(IDeviceFactory& factory);
  ~C0DocDev() override;

  // Reads the device file (or the container entry when storage is given and
  // there is no file) and builds the device list. A device type the factory
  // does not know ends the read: the file holds no length per device, so
  // nothing after it can be read.
  bool LoadDevices(CStorageDiskSet* storage);
  LoadStatus GetLastLoadStatus() const { return m_lastLoad; }
  // Parses the device file bytes into the list and the text pairs.
  LoadStatus LoadFromBytes(const CByteArray& bytes);

  // Writes the list and the text pairs to "DevInfo.bin": into a temporary
  // file first, renamed over the old one, so a failed write keeps it.
  bool SaveDevInfo();

  // Asks every collection thread to stop and waits for each up to 10 s; a
  // thread that will not end is detached and counted. Returns true.
  bool StopDevices();
  int GetDetachedThreadCount() const { return m_nDetached; }

  IDocDevice* FindDeviceByName(const CString& name) const;
  IDocDevice* FindDeviceByNameExact(const CString& name) const;
  IDocDevice* FindDeviceById(std::int32_t id) const;

  int GetDeviceCount() const { return static_cast<int>(m_devices.size()); }
  IDocDevice* GetDevice(int index) const { return m_devices[static_cast<size_t>(index)].get(); }
  const CStringArray& GetTextPairsFirst() const { return m_arrPairFirst; }
  const CStringArray& GetTextPairsSecond() const { return m_arrPairSecond; }

private:
  IDeviceFactory& m_factory;
  std::vector<std::unique_ptr<IDocDevice>> m_devices;
  // The device text pairs: read from the device file and written back unchanged.
  CStringArray m_arrPairFirst;
  CStringArray m_arrPairSecond;
  LoadStatus m_lastLoad = LoadStatus::noData;
  int m_nDetached = 0;
};

// The device document that is loading or was loaded last.
C0DocDev* GetDevDoc();
void SetDevDoc(C0DocDev* doc);
