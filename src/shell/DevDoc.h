// C0DocDev: the device tree of one run, read at run start from "DevInfo.bin"
// in the program directory or, when there is no such file, from the container
// entry "VEXO_DEV". Finds devices by name and id for the data centre and
// scripts, and stops every collection thread at run stop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "devices/DevArchiveDocument.h"
#include "shell/DocBase.h"

class CArchive;
class CByteStream;
class CStorageDiskSet;
class IDeviceCallRecord;
class IDeviceFactory;
class IDocDevice;

class C0DocDev : public C0DocWnd, public IDevArchiveDocument {
public:
  // The archive never creates the document itself.
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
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

  // The device list in the archive form: its count, then each device as an
  // object tagged by its class, followed by its archive fields. Loading
  // resets the device id counter first and takes the read devices in place
  // of the list only when the whole list was read; on any failure the list
  // stays as it was. While the list is read or written the devices see
  // this document as the archive's document: they are numbered by its
  // factory's counter and make it the current device document. (The
  // archive form of the document opens with the document base's version
  // and header, written before this part.)
  enum class ArchiveStatus { ok, unknownClass, repeatedObject, broken };
  ArchiveStatus SerializeDeviceList(CArchive& archive);
  // The document's archive form: the document base's part, then the
  // device list (above); the archive's document is this document. What
  // the device list answered stays in GetLastArchiveStatus.
  void Serialize(CArchive& archive) override;
  ArchiveStatus GetLastArchiveStatus() const { return m_lastArchive; }

  // IDevArchiveDocument: the factory's numbering, and this document as the
  // current device document.
  CDevLoadContext* GetDeviceLoadContext() override;
  void MakeCurrentDeviceDocument() override;

  // Passes a device-script call to the device the record names (exact
  // name): its ExecRequest when that device is a script device, else false.
  bool CallScriptDeviceMethod(IDeviceCallRecord& record);

  // Runs the property dialog of a device of this document while the run
  // goes on: the device's top-level device T is held disabled, T's
  // collection thread is ended, the dialog runs, a change is saved to
  // "DevInfo.bin", and T gets a new collection thread. A device deeper than
  // a direct child of a top-level device only gets its run flag; a pointer
  // not found in this document's tree is never used (it may be stale). The
  // outcome says how far the edit went.
  enum class EditOutcome {
    notFound,    // not a device of this document's tree, or deeper than a child
    noThread,    // its top-level device had no collection thread: no dialog
    threadKept,  // the wait for the thread ended with the program closing: no dialog
    unchanged,   // the dialog changed nothing
    saved,       // the change was saved to "DevInfo.bin"
    saveFailed,  // the change could not be saved (the old file is kept)
  };
  EditOutcome EditDeviceProperties(IDocDevice* device);
  // Settles 10 ms either side of freeing the unused libraries.
  static constexpr std::uint32_t kSettleMs = 10;

  // The lines of the run's start notice for the devices of the tree that
  // cannot work (a driver that cannot be loaded, a port that cannot be
  // had), one a device in tree order under a heading; empty when every
  // device can.
  CString FailureNotice() const;
  static constexpr int kNoticeDevices = 10;

  IDocDevice* FindDeviceByName(const CString& name) const;
  IDocDevice* FindDeviceByNameExact(const CString& name) const;
  IDocDevice* FindDeviceById(std::int32_t id) const;

  int GetDeviceCount() const { return static_cast<int>(m_devices.size()); }
  IDocDevice* GetDevice(int index) const { return m_devices[static_cast<size_t>(index)].get(); }
  // The top-level device that is the device or has it as a direct child.
  IDocDevice* FindTopLevelOf(const IDocDevice* device) const;
  const CStringArray& GetTextPairsFirst() const { return m_arrPairFirst; }
  const CStringArray& GetTextPairsSecond() const { return m_arrPairSecond; }

private:
  IDeviceFactory& m_factory;
  std::vector<std::unique_ptr<IDocDevice>> m_devices;
  // The device text pairs: read from the device file and written back unchanged.
  CStringArray m_arrPairFirst;
  CStringArray m_arrPairSecond;
  LoadStatus m_lastLoad = LoadStatus::noData;
  ArchiveStatus m_lastArchive = ArchiveStatus::ok;
  int m_nDetached = 0;
  // Set by StopDevices: a property edit that was under way then starts no
  // new collection thread.
  bool m_bStopped = false;
};

// The device document that is loading or was loaded last.
C0DocDev* GetDevDoc();
void SetDevDoc(C0DocDev* doc);
