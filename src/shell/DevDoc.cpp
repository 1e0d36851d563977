/*
 * Keeps the project's device list: loads and saves it, finds devices in it, stops their collecting
 * threads and runs the property edit of one device. LoadDevices prefers the device file over the
 * storage entry, and SaveDevInfo writes that file, so saved edits are what the next load finds.
 * SerializeDeviceList is the separate archive route. The document owns its top-level devices, and
 * g_pDevDoc points to the current document while devices are being read. StopDevices sets
 * m_bStopped, which keeps a property edit still in progress from starting a thread again.
 */
#include "shell/DevDoc.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "os/Archive.h"
#include "common/ExceptionPolicy.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "shell/DevDocDevice.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageResult.h"

namespace {

// Not an owning pointer; the destructor of the document it points to resets it.
C0DocDev* g_pDevDoc = nullptr;

CString DevFilePath() {
  CString path = GetProgramDirectory();
  path += "\\";
  path += C0DocDev::kDevFileName;
  return path;
}

// False when the file cannot be opened, is longer than an int size can hold, or yields fewer bytes
// than its length. The array may then be partly filled, so the caller empties it.
bool ReadWholeFile(const CString& path, CByteArray& out) {
  CFile file;
  if (!file.Open(path, CFile::modeRead)) return false;
  const std::uint64_t length = file.GetLength();
  if (length > 0x7FFFFFFF) return false;
  out.SetSize(static_cast<int>(length));
  // An empty file is a success, but has no first element for the read below to point at.
  if (length == 0) return true;
  return file.Read(&out[0], static_cast<unsigned>(length)) == length;
}

std::int32_t Remaining(const CByteStream& s) {
  const CByteArray* data = s.GetDataOrNull();
  const std::int32_t size = data ? data->GetSize() : 0;
  return size > s.GetPosition() ? size - s.GetPosition() : 0;
}

}  // namespace

C0DocDev* GetDevDoc() { return g_pDevDoc; }
void SetDevDoc(C0DocDev* doc) { g_pDevDoc = doc; }

namespace {

// The archive's document for the time of the device list.
class CArchiveDocumentScope {
public:
  CArchiveDocumentScope(CArchive& archive, CObject* document) : m_archive(archive), m_saved(archive.m_pDocument) {
    archive.m_pDocument = document;
  }
  // Restoring in the destructor covers the early returns and exceptions of the device list as
  // well.
  ~CArchiveDocumentScope() { m_archive.m_pDocument = m_saved; }
  CArchiveDocumentScope(const CArchiveDocumentScope&) = delete;
  CArchiveDocumentScope& operator=(const CArchiveDocumentScope&) = delete;

private:
  CArchive& m_archive;
  CObject* m_saved;
};

}  // namespace

const CRuntimeClass C0DocDev::kClass{"C0DocDev", 0, &C0DocWnd::kClass, nullptr};

C0DocDev::C0DocDev(IDeviceFactory& factory) : m_factory(factory) {}

CDevLoadContext* C0DocDev::GetDeviceLoadContext() { return m_factory.GetDeviceLoadContext(); }

void C0DocDev::MakeCurrentDeviceDocument() { g_pDevDoc = this; }

void C0DocDev::Serialize(CArchive& archive) {
  archive.m_pDocument = this;
  C0DocWnd::Serialize(archive);
  // Serialize returns nothing, so the outcome of the device list is kept in this member.
  m_lastArchive = SerializeDeviceList(archive);
}

C0DocDev::~C0DocDev() {
  // The devices are destroyed while g_pDevDoc still stands; it is then reset only if no other
  // document has taken its place.
  m_devices.clear();
  if (g_pDevDoc == this) g_pDevDoc = nullptr;
}

bool C0DocDev::LoadDevices(CStorageDiskSet* storage) {
  try {
    CByteArray bytes;
    const CString path = DevFilePath();
    if (FileExists(path)) {
      // A file that exists but cannot be read does not fall back to the storage entry: the empty
      // array makes the load end as noData.
      if (!ReadWholeFile(path, bytes)) bytes.RemoveAll();
    } else if (storage) {
      if (storage->ReadEntry(CString(kEntryName), bytes, 0) != kStorageOk) bytes.RemoveAll();
    }
    m_lastLoad = LoadFromBytes(bytes);
  } catch (const CException& e) {
    LogException(e);
    m_lastLoad = LoadStatus::failed;
  }
  return m_lastLoad == LoadStatus::ok;
}

// Empty data or a bad device count returns before anything is cleared, so the old list stays.
// After that the old list is gone, and a failure keeps the devices read so far.
C0DocDev::LoadStatus C0DocDev::LoadFromBytes(const CByteArray& bytes) {
  if (bytes.GetSize() == 0) return LoadStatus::noData;
  CByteStream stream;
  stream.WriteBytes(bytes);
  stream.Finish();
  stream.SetMode(0);

  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || count < 0) return LoadStatus::truncated;
  m_devices.clear();
  m_arrPairFirst.RemoveAll();
  m_arrPairSecond.RemoveAll();
  // The count needs no upper limit here, as the first type that cannot be read ends the loop.
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t type = 0;
    if (!stream.ReadInt32(type)) return LoadStatus::truncated;
    std::unique_ptr<IDocDevice> device = m_factory.CreateDevice(type);
    if (!device) return LoadStatus::unknownDeviceType;
    g_pDevDoc = this;
    const bool whole = device->SerializeStream(stream);
    // The device is kept even when its record was cut short; the status alone tells that it is
    // incomplete.
    m_devices.push_back(std::move(device));
    if (!whole) return LoadStatus::truncated;
  }

  std::int32_t pairs = 0;
  // A pair takes at least two 4-byte text lengths, so 20 bytes left allow 2 pairs and a count of 3
  // is refused before the arrays are sized.
  if (!stream.ReadInt32(pairs) || pairs < 0 || pairs > Remaining(stream) / 8) return LoadStatus::truncated;
  m_arrPairFirst.SetSize(pairs);
  m_arrPairSecond.SetSize(pairs);
  for (std::int32_t i = 0; i < pairs; ++i) {
    stream.ReadString(m_arrPairFirst[i]);
    stream.ReadString(m_arrPairSecond[i]);
  }
  return LoadStatus::ok;
}

// Writes the parts in the order LoadFromBytes reads them: device count, each type with its record,
// pair count, pairs. A change to one side must be made to the other.
bool C0DocDev::SaveDevInfo() {
  CByteStream stream;
  stream.WriteInt32(static_cast<std::int32_t>(m_devices.size()));
  for (const auto& device : m_devices) {
    stream.WriteInt32(device->GetDevType());
    device->SerializeStream(stream);
  }
  stream.WriteInt32(m_arrPairFirst.GetSize());
  for (int i = 0; i < m_arrPairFirst.GetSize(); ++i) {
    stream.WriteString(m_arrPairFirst[i]);
    // A missing second text is written as an empty one, so that the reader still finds two texts
    // per pair.
    stream.WriteString(i < m_arrPairSecond.GetSize() ? m_arrPairSecond[i] : CString());
  }
  stream.Finish();

  const CString path = DevFilePath();
  // The data goes to a temporary file first, so a failed write leaves the previous device file as
  // it was.
  CString temp = path;
  temp += ".tmp";
  try {
    const CString folder = GetProgramDirectory();
    if (!folder.IsEmpty() && !DirectoryExists(folder)) CreateDirectory(folder);
    {
      // The inner block ends the file's use before the replacement below needs it.
      CFile file(temp, CFile::modeCreate | CFile::modeWrite);
      const CByteArray* data = stream.GetDataOrNull();
      if (data) file.Write(data->GetData(), static_cast<unsigned>(data->GetSize()));
      file.Close();
    }
    if (!ReplaceFileDurably(temp, path)) {
      DeleteFile(temp);
      return false;
    }
    return true;
  } catch (const CException& e) {
    LogException(e);
    DeleteFile(temp);
    return false;
  }
}

bool C0DocDev::StopDevices() {
  // Set before any thread is stopped, because EditDeviceProperties tests it before it starts a
  // thread again.
  m_bStopped = true;
  m_factory.StopAllPorts();
  // Every thread is asked first, so that all of them wind down together.
  for (const auto& device : m_devices) {
    if (device->HasCollectThread()) device->RequestCollectStop();
  }
  for (const auto& device : m_devices) {
    if (!device->HasCollectThread()) continue;
    // Each wait has its own limit, so the longest total is the number of threads times
    // kStopWaitMs. A thread that overruns is let go and counted, so that the stop can go on.
    if (!device->WaitCollectThread(kStopWaitMs)) {
      device->DetachCollectThread();
      ++m_nDetached;
    }
  }
  return true;
}

// Ignores case and looks at the top-level devices and their direct children. The first match wins,
// a device being tested before its own children.
IDocDevice* C0DocDev::FindDeviceByName(const CString& name) const {
  for (const auto& device : m_devices) {
    if (device->GetName().CompareNoCase(name) == 0) return device.get();
    for (int i = 0; i < device->GetChildCount(); ++i) {
      IDocDevice* child = device->GetChild(i);
      if (child && child->GetName().CompareNoCase(name) == 0) return child;
    }
  }
  return nullptr;
}

// Case matters here, unlike in FindDeviceByName; CallScriptDeviceMethod uses this form for its
// target.
IDocDevice* C0DocDev::FindDeviceByNameExact(const CString& name) const {
  for (const auto& device : m_devices) {
    if (device->GetName() == name) return device.get();
    if (IDocDevice* child = device->FindChildByName(name)) return child;
  }
  return nullptr;
}

IDocDevice* C0DocDev::FindDeviceById(std::int32_t id) const {
  for (const auto& device : m_devices) {
    if (IDocDevice* found = device->FindById(id)) return found;
  }
  return nullptr;
}

C0DocDev::ArchiveStatus C0DocDev::SerializeDeviceList(CArchive& archive) {
  CArchiveDocumentScope scope(archive, this);
  try {
    if (archive.IsStoring()) {
      archive.WriteCount(static_cast<std::uint32_t>(m_devices.size()));
      for (const auto& device : m_devices) {
        if (archive.WriteObjectTag(device.get(), device->GetRuntimeClassName())) device->SerializeArchive(archive);
      }
      return ArchiveStatus::ok;
    }
    // Must come before the first device is created, so that the ids of this list start afresh.
    m_factory.ResetDeviceIdCounter();
    const std::uint32_t count = archive.ReadCount();
    // Every entry takes at least its two-byte tag.
    if (count > archive.GetBytesLeft() / 2) return ArchiveStatus::broken;
    // The new list is built aside and takes the place of m_devices only when complete, so a failed
    // reading leaves the present devices in place.
    std::vector<std::unique_ptr<IDocDevice>> devices;
    for (std::uint32_t i = 0; i < count; ++i) {
      const CArchive::ObjectTag tag = archive.ReadObjectTag();
      // A null entry is skipped, so the list can end up shorter than the stored count.
      if (tag.kind == CArchive::ObjectTag::kNull) continue;
      // The list owns each device once: a second reference cannot be kept.
      if (tag.kind == CArchive::ObjectTag::kReference) return ArchiveStatus::repeatedObject;
      std::unique_ptr<IDocDevice> device = m_factory.CreateDeviceByClass(tag.className);
      if (!device) return ArchiveStatus::unknownClass;
      g_pDevDoc = this;
      device->SerializeArchive(archive);
      devices.push_back(std::move(device));
    }
    m_devices = std::move(devices);
    return ArchiveStatus::ok;
  } catch (const CException& e) {
    LogException(e);
    return ArchiveStatus::broken;
  }
}

// False covers an unknown name, a device without script support and a request that the device
// itself reports as failed.
bool C0DocDev::CallScriptDeviceMethod(IDeviceCallRecord& record) {
  IDocDevice* device = FindDeviceByNameExact(record.GetTargetDeviceName());
  if (!device) return false;
  IScriptDevice* script = device->AsScriptDevice();
  return script ? script->ExecRequest(record) : false;
}

namespace {

// Goes through the whole tree below the device and puts its own notice before those of its
// children.
void GatherFailureNotices(const IDocDevice& device, std::vector<CString>& out) {
  CString notice = device.GetFailureNotice();
  if (!notice.IsEmpty()) out.push_back(std::move(notice));
  for (int i = 0; i < device.GetChildCount(); ++i) {
    if (const IDocDevice* child = device.GetChild(i)) GatherFailureNotices(*child, out);
  }
}

}  // namespace

CString C0DocDev::FailureNotice() const {
  std::vector<CString> lines;
  for (const auto& device : m_devices) GatherFailureNotices(*device, lines);
  if (lines.empty()) return CString();
  CString text = GbkFromUtf8("下列设备不能工作：");
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(kNoticeDevices); ++i) text += "\n" + lines[i];
  // Only the first kNoticeDevices notices are shown; with two more than that, the last line gives
  // the number 2.
  if (lines.size() > static_cast<size_t>(kNoticeDevices)) {
    text += GbkFromUtf8(("\n另有" + std::to_string(lines.size() - kNoticeDevices) + "个设备，见标准错误输出").c_str());
  }
  return text;
}

// Compares addresses without using the device. It looks no deeper than direct children, so a
// device further down yields null.
IDocDevice* C0DocDev::FindTopLevelOf(const IDocDevice* device) const {
  if (!device) return nullptr;
  for (const auto& top : m_devices) {
    if (top.get() == device) return top.get();
    for (int i = 0; i < top->GetChildCount(); ++i) {
      if (top->GetChild(i) == device) return top.get();
    }
  }
  return nullptr;
}

namespace {

// Searches to any depth and only compares addresses, so a pointer to a device that no longer
// exists can be passed in.
bool InTree(const IDocDevice& root, const IDocDevice* device) {
  if (&root == device) return true;
  for (int i = 0; i < root.GetChildCount(); ++i) {
    const IDocDevice* child = root.GetChild(i);
    if (child && InTree(*child, device)) return true;
  }
  return false;
}

// Clears a device's enabled flag for its lifetime and puts it back.
class CEnabledHold {
public:
  explicit CEnabledHold(IDocDevice& device) : m_device(device), m_saved(device.GetEnabled()) {
    m_device.SetEnabled(false);
  }
  // Puts back the saved value rather than true, so a device that was disabled before stays
  // disabled.
  ~CEnabledHold() { m_device.SetEnabled(m_saved); }
  CEnabledHold(const CEnabledHold&) = delete;
  CEnabledHold& operator=(const CEnabledHold&) = delete;

private:
  IDocDevice& m_device;
  bool m_saved;
};

}  // namespace

// The collecting thread belongs to the top-level device, so editing a child stops and restarts the
// thread of its parent. The dialog opens only after that thread has ended; a device without a
// thread gets no dialog and returns noThread.
C0DocDev::EditOutcome C0DocDev::EditDeviceProperties(IDocDevice* device) {
  // The request carries a pointer: it is trusted only once it is found in
  // this document's tree, so a stale one is never used.
  bool known = false;
  for (const auto& root : m_devices) known = known || InTree(*root, device);
  if (!device || !known) return EditOutcome::notFound;
  device->SetRunFlag();
  IDocDevice* top = FindTopLevelOf(device);
  if (!top) return EditOutcome::notFound;

  // Lasts until the method returns, so every exit below puts the enabled flag back.
  CEnabledHold hold(*top);
  if (!top->HasCollectThread()) return EditOutcome::noThread;

  top->RequestCollectStop();
  if (!top->WaitCollectThread(IDocDevice::kNoTimeLimit)) {
    // The wait ended because the program is closing: the device keeps its
    // thread for the run stop to end, and no dialog is shown over a closing
    // program.
    return EditOutcome::threadKept;
  }
  top->ClearCollectThread();
  Sleep(kSettleMs);
  // Done only after the thread has ended, so that it is no longer running code from a library
  // about to be freed.
  m_factory.FreeUnusedLibraries();
  Sleep(kSettleMs);

  EditOutcome outcome = EditOutcome::unchanged;
  // A nonzero result means that something was changed, and only then is the file written. After
  // saveFailed the edited values remain in the device, but not in the file.
  if (device->EditProperties() != 0) outcome = SaveDevInfo() ? EditOutcome::saved : EditOutcome::saveFailed;

  // A run stop while the dialog was open has stopped the devices for good.
  if (!m_bStopped && top->StartCollectThread(*this)) Sleep(kSettleMs);
  return outcome;
}
