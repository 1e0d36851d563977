// The writing side of a mass-storage table: records, data files, the index
// and the deletion of old files.
#include "storage/MassTable.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ByteStream.h"
#include "common/PathUtil.h"
#include "common/TimeFormat.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "os/Time.h"
#include "storage/FullDriveNotice.h"
#include "storage/MassFile.h"
#include "storage/MassIndexStore.h"
#include "storage/MassPathRules.h"
#include "storage/MassQuery.h"
#include "storage/MassResult.h"
#include "storage/StoredTime.h"

namespace {

// Whole content of an open file.
bool ReadWhole(CFile& file, CByteArray& out) {
  const std::uint64_t length = file.GetLength();
  if (length > static_cast<std::uint64_t>(kMassMaxIndexSize)) return false;
  out.SetSize(static_cast<int>(length));
  file.SeekToBegin();
  return length == 0 || file.Read(out.GetData(), static_cast<unsigned>(length)) == length;
}

// A string as the byte stream stores it (int32 count, bytes), refusing a
// count that runs past the bytes.
bool ReadCountedString(CByteStream& stream, std::int32_t remaining, CString& out) {
  std::int32_t n = 0;
  if (!stream.ReadInt32(n) || n < 0 || n > remaining - 4) return false;
  std::string bytes(static_cast<size_t>(n), '\0');
  if (n > 0 && !stream.Read(&bytes[0], n)) return false;
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  out = CString(std::move(bytes));
  return true;
}

}  // namespace

// zlib's compress2 at the default level, on a stream that is set up once:
// the same bytes, without four large buffers taken from and given back to
// the heap at every index write.
struct CMassTable::IndexPacker {
  IndexPacker() { ready = deflateInit(&stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~IndexPacker() {
    if (ready) deflateEnd(&stream);
  }
  IndexPacker(const IndexPacker&) = delete;
  IndexPacker& operator=(const IndexPacker&) = delete;

  // Packs size bytes into out (capacity bytes): the packed length, or -1.
  long Pack(const BYTE* in, uLong size, BYTE* out, uLong capacity) {
    if (!ready || deflateReset(&stream) != Z_OK) return -1;
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(capacity);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return -1;
    return static_cast<long>(stream.total_out);
  }

  z_stream stream{};
  bool ready = false;
};

CMassTable::CMassTable(const CString& indexPath, IMassIndexStore* indexStore)
    : m_indexPath(indexPath),
      m_baseDirectory(GetDirectoryPart(indexPath)),
      m_folderTitle(GetBaseName(indexPath)),
      m_indexStore(indexStore) {
  // The folder title is the table's name; it and the folder above it must
  // keep every file the table makes or deletes inside the mass storage.
  m_safePaths = IsSafeMassName(m_folderTitle) && IsSafeMassFolder(m_baseDirectory);
}

CMassTable::~CMassTable() {
  if (m_writer) {
    m_writer->FlushPage();
    m_writer->Commit();
  }
}

CString CMassTable::GetDataFolder() const { return m_baseDirectory + "\\" + m_folderTitle + "\\"; }

CString CMassTable::GetIndexEntryName() const { return GetFileNamePart(m_indexPath); }

void CMassTable::WidenTimes(std::int32_t t) {
  if (!m_earliestSet || StoredTimeBefore(t, m_earliest)) m_earliest = t;
  m_earliestSet = true;
  if (StoredTimeBefore(m_latest, t)) m_latest = t;
}

// --- index -------------------------------------------------------------------

std::int32_t CMassTable::LoadIndex() {
  if (!m_safePaths) return kMassReadFailed;
  CByteArray bytes;
  const std::int32_t read = m_indexStore ? m_indexStore->ReadIndexEntry(GetIndexEntryName(), bytes)
                                         : IMassIndexStore::kNoEntry;
  if (read != IMassIndexStore::kDone) {
    bytes.RemoveAll();
    const std::int32_t legacy = ReadLegacyIndex(bytes);
    if (legacy == kMassNoFile) {
      m_files.clear();
      return kMassOk;
    }
    if (legacy != kMassOk) return legacy;
    if (m_indexStore) m_indexStore->WriteIndexEntry(GetIndexEntryName(), bytes);
  }

  if (bytes.GetSize() >= 9 && MassLoadInt32(bytes.GetData()) == 0) {
    const std::int32_t size = MassLoadInt32(bytes.GetData() + 4);
    // The stated size is bounded before anything is allocated for it.
    if (size <= 0 || size > kMassMaxIndexSize) return kMassReadFailed;
    CByteArray plain(size);
    uLongf plainLength = static_cast<uLongf>(size);
    if (uncompress(plain.GetData(), &plainLength, bytes.GetData() + 8,
                   static_cast<uLong>(bytes.GetSize() - 8)) != Z_OK) {
      return kMassReadFailed;
    }
    plain.SetSize(static_cast<int>(plainLength));
    bytes = std::move(plain);
  }

  const std::int32_t parsed = ParseIndex(bytes);
  if (parsed != kMassOk) return parsed;

  if (!m_files.empty()) {
    m_writer = OpenDataFile(m_files.back());
    if (!m_writer) {
      // The last file cannot be written to any more; it stays listed (and on
      // the disk) and the next record starts a new file.
      m_files.back().valid = 0;
    } else {
      if (StoredTimeBefore(m_writer->GetEarliest(), m_earliest)) m_earliest = m_writer->GetEarliest();
      if (StoredTimeBefore(m_latest, m_writer->GetLatest())) m_latest = m_writer->GetLatest();
    }
  }
  return kMassOk;
}

// Older installations kept the index as a file: P itself and the same bytes
// again in the table's folder. Either copy is taken (the longer when both
// exist) and the other one is brought up to it. 4: there is none.
std::int32_t CMassTable::ReadLegacyIndex(CByteArray& bytes) {
  const CString paths[2] = {m_indexPath, GetDataFolder() + m_folderTitle + ".inf"};
  CFile files[2];
  bool open[2];
  for (int i = 0; i < 2; ++i) open[i] = files[i].Open(paths[i], CFile::modeReadWrite | CFile::typeBinary);
  if (!open[0] && !open[1]) return kMassNoFile;
  try {
    int from = open[0] ? 0 : 1;
    if (open[0] && open[1] && files[1].GetLength() > files[0].GetLength()) from = 1;
    if (!ReadWhole(files[from], bytes)) return kMassReadFailed;
    const int other = 1 - from;
    if (open[other] && bytes.GetSize() > 0) {
      files[other].SeekToBegin();
      files[other].Write(bytes.GetData(), static_cast<unsigned>(bytes.GetSize()));
    }
    for (int i = 0; i < 2; ++i) {
      if (open[i]) files[i].Close();
    }
  } catch (const CException&) {
    return kMassReadFailed;
  }
  return kMassOk;
}

std::int32_t CMassTable::ParseIndex(const CByteArray& bytes) {
  std::vector<CStoreFileRef> refs;
  if (bytes.IsEmpty()) {
    m_files.clear();
    return kMassOk;
  }
  CByteStream stream(1);
  stream.WriteBytes(bytes);
  stream.Finish();
  stream.SetMode(0);
  const std::int32_t total = bytes.GetSize();
  std::int32_t latest = 0;
  std::int32_t earliest = 0;
  std::int32_t count = 0;
  if (!stream.ReadInt32(latest) || !stream.ReadInt32(earliest) || !stream.ReadInt32(count)) {
    return kMassReadFailed;
  }
  // A reference takes at least 12 bytes: an empty name and two times.
  if (count < 0 || count > (total - stream.GetPosition()) / 12) return kMassReadFailed;

  const CString folder = GetDataFolder();
  for (std::int32_t i = 0; i < count; ++i) {
    CStoreFileRef ref;
    CString name;
    if (!ReadCountedString(stream, total - stream.GetPosition(), name) || !stream.ReadInt32(ref.earliest) ||
        !stream.ReadInt32(ref.latest)) {
      return kMassReadFailed;
    }
    // Old entries may hold a whole path; only its file name counts, inside
    // the table's folder. A name that is no plain file name is never used.
    const CString fileName = LastPathComponent(name);
    if (!IsSafeMassName(fileName)) continue;
    ref.folderTitle = m_folderTitle;
    ref.baseDirectory = m_baseDirectory;
    ref.fullPath = folder + fileName;
    refs.push_back(std::move(ref));
  }
  m_latest = latest;
  m_earliest = earliest;
  m_earliestSet = true;
  m_files = std::move(refs);
  return kMassOk;
}

bool CMassTable::BuildIndexEntry(CByteArray& entry) {
  CByteStream stream(1);
  stream.WriteInt32(m_latest);
  stream.WriteInt32(m_earliestSet ? m_earliest : 0);
  stream.WriteInt32(static_cast<std::int32_t>(m_files.size()));
  for (const CStoreFileRef& ref : m_files) {
    stream.WriteString(GetFileNamePart(ref.fullPath));
    stream.WriteInt32(ref.earliest);
    stream.WriteInt32(ref.latest);
  }
  const std::int32_t size = stream.GetPosition();
  stream.Finish();
  const CByteArray* plain = stream.GetDataOrNull();

  if (size < kMassIndexPackFrom) {
    entry.Copy(*plain);
    return true;
  }
  uLongf packedLength = std::max<uLongf>(static_cast<uLongf>(size) + static_cast<uLongf>(size) / 2,
                                         compressBound(static_cast<uLong>(size)));
  entry.SetSize(8 + static_cast<int>(packedLength));
  const std::int32_t head[2] = {0, size};
  std::memcpy(entry.GetData(), head, 8);
  if (!m_packer) m_packer = std::make_unique<IndexPacker>();
  const long packed = m_packer->Pack(plain->GetData(), static_cast<uLong>(size), entry.GetData() + 8, packedLength);
  if (packed < 0) return false;
  entry.SetSize(8 + static_cast<int>(packed));
  return true;
}

std::int32_t CMassTable::SaveIndex() {
  if (!m_indexStore) return kMassWriteFailed;
  CByteArray entry;
  if (!BuildIndexEntry(entry)) return kMassWriteFailed;
  m_indexEntrySize = entry.GetSize();
  std::int32_t written = m_indexStore->WriteIndexEntry(GetIndexEntryName(), entry);
  // Too few free sectors for a fresh copy: those of the old copy count too.
  if (written == IMassIndexStore::kNoSpace) written = ReplaceIndexThroughFile(entry);
  m_bIndexPending = written == IMassIndexStore::kNoSpace;
  if (written != IMassIndexStore::kDone) return kMassWriteFailed;
  PutBackIndexFile();
  return kMassOk;
}

namespace {

// The bytes as the whole content of the file, committed to the device.
bool WriteWholeFile(const CString& path, const CByteArray& bytes) {
  CFile file;
  try {
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
    if (bytes.GetSize() > 0) file.Write(bytes.GetData(), static_cast<unsigned>(bytes.GetSize()));
    file.Flush();
    file.Close();
  } catch (const CException&) {
    file.Abort();
    return false;
  }
  return true;
}

}  // namespace

// The old copy's sectors go free only with a directory that no longer names
// it, so the entry is removed before it is written anew; in between the
// legacy index file holds the index, and a start after a crash there reads
// it (LoadIndex takes that file when the entry is missing).
std::int32_t CMassTable::ReplaceIndexThroughFile(const CByteArray& entry) {
  const CString name = GetIndexEntryName();
  IMassIndexStore::Room room;
  if (!m_safePaths || !m_indexStore->GetIndexRoom(name, entry.GetSize(), room) || room.heldSectors == 0 ||
      room.freeSectors + room.heldSectors < room.neededSectors) {
    return IMassIndexStore::kNoSpace;
  }
  if (!m_bIndexFileStands) {
    CFile before;
    m_bIndexFileExisted = before.Open(m_indexPath, CFile::modeRead | CFile::typeBinary);
    m_indexFileBefore.RemoveAll();
    bool read = true;
    try {
      if (m_bIndexFileExisted) read = ReadWhole(before, m_indexFileBefore);
    } catch (const CException&) {
      read = false;
    }
    // A legacy file that cannot be kept as it was is not written over.
    if (!read) return IMassIndexStore::kNoSpace;
  }
  if (!WriteWholeFile(m_indexPath, entry)) {
    PutBackIndexFile();
    return IMassIndexStore::kNoSpace;
  }
  m_bIndexFileStands = true;
  if (m_indexStore->DeleteIndexEntry(name) != IMassIndexStore::kDone) {
    PutBackIndexFile();
    return IMassIndexStore::kNoSpace;
  }
  // When this write fails the file stays the index until one succeeds.
  return m_indexStore->WriteIndexEntry(name, entry);
}

void CMassTable::PutBackIndexFile() {
  if (!m_bIndexFileStands) return;
  if (m_bIndexFileExisted) {
    WriteWholeFile(m_indexPath, m_indexFileBefore);
  } else {
    DeleteFile(m_indexPath);
  }
  m_bIndexFileStands = false;
  m_indexFileBefore.RemoveAll();
}

CString CMassTable::GroupName() const { return m_definition.name.IsEmpty() ? m_folderTitle : m_definition.name; }

bool CMassTable::TakeNoSpace() {
  const bool noSpace = m_bNoSpace;
  m_bNoSpace = false;
  return noSpace;
}

// --- records and files -------------------------------------------------------

std::int32_t CMassTable::AddRecord(std::int32_t t, const CByteArray& bytes) {
  // A record no page can hold is refused before any file is touched.
  if (bytes.GetSize() > kMassMaxRecordSize) return kMassFull;
  if (m_writer) {
    const std::int32_t r = m_writer->AddRecord(t, bytes);
    if (r != kMassFull) {
      if (r == kMassOk) WidenTimes(t);
      return r;
    }
  }
  std::unique_ptr<CMassFile> file = CreateDataFile(MakeFileName(), t, t);
  if (!file) return kMassFull;
  ++m_rotations;
  bool synced = true;
  if (m_writer) {
    SyncWriterRef();
    // Its last page was written when it answered 5; it reaches the device
    // before the index that names the new file does. Its pages are ended
    // exactly then; no page of it is written again.
    synced = m_writer->Commit(false) == kMassOk;
    if (!synced) m_unsyncedFiles.push_back(m_writer->GetPath());
    m_writer.reset();
  }
  m_writer = std::move(file);
  SyncWriterRef();
  WidenTimes(t);
  // An index entry never names pages that are not on the device: when the
  // old file could not be synced the index waits for the next flush.
  if (synced) SaveIndex();
  return m_writer->AddRecord(t, bytes);
}

std::int32_t CMassTable::Flush() {
  std::int32_t r = kMassOk;
  if (m_writer) {
    r = m_writer->FlushPage();
    SyncWriterRef();
    // The data pages reach the device before the index that names them,
    // and before the mark that ends them; when they cannot, the index stays
    // as it was.
    if (m_writer->Commit() != kMassOk) return kMassWriteFailed;
  }
  if (!SyncEarlierFiles()) return kMassWriteFailed;
  SaveIndex();
  return r;
}

bool CMassTable::SyncEarlierFiles() {
  while (!m_unsyncedFiles.empty()) {
    CFile file;
    try {
      // A file that has gone needs no commit any more.
      if (file.Open(m_unsyncedFiles.back(), CFile::modeReadWrite | CFile::shareDenyNone | CFile::typeBinary)) {
        file.Flush();
        file.Close();
      }
    } catch (const CException&) {
      file.Abort();
      return false;
    }
    m_unsyncedFiles.pop_back();
  }
  return true;
}

CString CMassTable::MakeFileName() {
  if (!m_safePaths) return CString();
  CString stamp;
  FormatTime(stamp, CTime(GetClockSeconds()), "%H%M%S%Y%m%D");
  const CString folder = GetDataFolder();
  for (int n = 0; n < 1000; ++n) {
    CString path;
    path.Format("%s%s.%03d", folder.c_str(), stamp.c_str(), n);
    CFileFind find;
    if (!find.FindFile(path)) return path;
  }
  return CString();
}

std::unique_ptr<CMassFile> CMassTable::CreateDataFile(const CString& path, std::int32_t earliest,
                                                      std::int32_t latest) {
  if (path.IsEmpty()) return nullptr;
  // The file exists at its full length before the index can name it.
  MakeFullPath(GetDirectoryPart(path));
  auto handle = std::make_unique<CFile>();
  CFileException error;
  if (!handle->Open(path, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::typeBinary,
                    &error)) {
    if (IsNoSpaceError(error)) NoteNoSpace();
    return nullptr;
  }
  bool made = false;
  try {
    if (handle->GetLength() == 0) {
      handle->SetLength(kMassFileLength);
      made = true;
    } else {
      handle->Close();
    }
  } catch (const CException& e) {
    if (IsNoSpaceError(e)) NoteNoSpace();
    handle->Abort();
    DeleteFile(path);
    return nullptr;
  }
  CStoreFileRef ref;
  ref.folderTitle = m_folderTitle;
  ref.baseDirectory = m_baseDirectory;
  ref.fullPath = path;
  ref.earliest = earliest;
  ref.latest = latest;
  std::unique_ptr<CMassFile> opened;
  if (made) {
    // A file made here holds zero bytes only: loading it would find no
    // page. The file object starts empty and keeps the handle for its writes.
    opened = std::make_unique<CMassFile>(this, path, earliest, latest);
    opened->TakeNewFile(std::move(handle), static_cast<std::uint64_t>(kMassFileLength));
  } else {
    opened = OpenDataFile(ref);
  }
  if (opened) m_files.push_back(ref);
  return opened;
}

std::unique_ptr<CMassFile> CMassTable::OpenDataFile(const CStoreFileRef& ref, bool forQuery) {
  auto file = std::make_unique<CMassFile>(this, ref.fullPath, ref.earliest, ref.latest);
  // A query's file is read into the buffer the last decoding gave back.
  if (forQuery) file->LendBuffer(std::move(m_readBuffer));
  const std::int32_t loaded = file->Load(true, false, forQuery);
  SayCutShort(*file);
  if (loaded == kMassBadFile) return nullptr;
  return file;
}

void CMassTable::SayCutShort(const CMassFile& file) {
  if (file.CutShortAt() < 0) return;
  for (const CString& said : m_saidCutShort) {
    if (said.CompareNoCase(file.GetPath()) == 0) return;
  }
  m_saidCutShort.push_back(file.GetPath());
  std::fprintf(stderr,
               "vexo_runtime: history file \"%s\" of data group \"%s\" was cut short at byte %d (a write the "
               "disk did not complete, as at a power cut): %d records of the page there are kept, the records "
               "written there after the last flush are lost; said once a run for the file\n",
               ToNativePath(file.GetPath()).c_str(), Utf8FromGbk(GroupName()).c_str(), file.CutShortAt(),
               file.CutShortKept());
  std::fflush(stderr);
}

int CMassTable::SyncWriterRef() {
  if (!m_writer) return -1;
  for (size_t i = 0; i < m_files.size(); ++i) {
    if (m_files[i].fullPath.CompareNoCase(m_writer->GetPath()) == 0) {
      m_files[i].earliest = m_writer->GetEarliest();
      m_files[i].latest = m_writer->GetLatest();
      return static_cast<int>(i);
    }
  }
  CStoreFileRef ref;
  ref.fullPath = m_writer->GetPath();
  ref.earliest = m_writer->GetEarliest();
  ref.latest = m_writer->GetLatest();
  m_files.push_back(ref);
  return static_cast<int>(m_files.size()) - 1;
}

void CMassTable::Reset() {
  if (m_writer) {
    m_writer->FlushPage();
    m_writer->Commit();
  }
  m_writer.reset();
  CloseCachedFiles();
}

void CMassTable::EmptyFileList() {
  m_writer.reset();
  m_cursorReader.reset();
  CloseCachedFiles();
  m_files.clear();
}

void CMassTable::CloseCachedFiles() {
  m_cache.clear();
  m_decoded.Clear();
}

// --- deletion ----------------------------------------------------------------

bool CMassTable::DeleteDataFile(const CStoreFileRef& ref) {
  // Only a plain file name inside the table's own folder is ever deleted.
  if (!m_safePaths) return false;
  const CString folder = GetDataFolder();
  if (ref.fullPath.GetLength() <= folder.GetLength() ||
      ref.fullPath.Left(folder.GetLength()).CompareNoCase(folder) != 0 ||
      !IsSafeMassName(ref.fullPath.Mid(folder.GetLength()))) {
    return false;
  }
  return DeleteFile(ref.fullPath);
}

// The writer's file has gone: the writer goes with it, so that its next
// page is not written into a new file at an offset that no scan can reach.
void CMassTable::DropWriterIfListedAt(int index) {
  if (m_writer && m_files[static_cast<size_t>(index)].fullPath.CompareNoCase(m_writer->GetPath()) == 0) {
    m_writer.reset();
  }
  if (m_cursorReader &&
      m_files[static_cast<size_t>(index)].fullPath.CompareNoCase(m_cursorReader->GetPath()) == 0) {
    m_cursorReader.reset();
  }
}

std::int32_t CMassTable::DeleteFirstFile() {
  if (m_files.size() < 2) return 0;
  if (!DeleteDataFile(m_files.front())) return 0;
  DropWriterIfListedAt(0);
  m_files.erase(m_files.begin());
  CloseCachedFiles();
  m_earliest = m_files.front().earliest;
  m_earliestSet = true;
  return 1;
}

std::int32_t CMassTable::DeleteOldestFraction(float fraction) {
  const int n = static_cast<int>(m_files.size());
  int k = static_cast<int>(static_cast<float>(n) * fraction);
  if (k <= 0 && n < 2) return kMassNothingDeleted;
  if (k <= 0) k = 1;
  if (k > n) k = n;
  std::int32_t result = kMassOk;
  for (int i = k - 1; i >= 0; --i) {
    if (!DeleteDataFile(m_files[static_cast<size_t>(i)])) result = kMassNothingDeleted;
    DropWriterIfListedAt(i);
    m_files.erase(m_files.begin() + i);
  }
  // Positions in the list have moved, whether or not each deletion worked.
  CloseCachedFiles();
  if (!m_files.empty()) {
    m_earliest = m_files.front().earliest;
    m_earliestSet = true;
  }
  return result;
}

void CMassTable::DeleteInRange(COleDateTime start, COleDateTime end) {
  // The writer's span includes the records it still holds in memory.
  SyncWriterRef();
  bool removed = false;
  for (int i = static_cast<int>(m_files.size()) - 1; i >= 0; --i) {
    const CStoreFileRef& ref = m_files[static_cast<size_t>(i)];
    if (MassTimeToDate(ref.earliest) < start || MassTimeToDate(ref.latest) > end) continue;
    if (!DeleteDataFile(ref)) continue;
    DropWriterIfListedAt(i);
    m_files.erase(m_files.begin() + i);
    removed = true;
  }
  if (removed) CloseCachedFiles();
}
