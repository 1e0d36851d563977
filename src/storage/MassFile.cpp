#include "storage/MassFile.h"

#include <algorithm>
#include <cstring>

#include "common/PathUtil.h"
#include "common/TimeFormat.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/OleDateTime.h"
#include "storage/FullDriveNotice.h"
#include "storage/MassDecodedFile.h"
#include "storage/MassPage.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/StoredTime.h"

namespace {

bool IsTrailer(const BYTE* p) {
  for (int i = 0; i < kMassPageTrailerSize; ++i) {
    if (p[i] != kMassPageTrailerByte) return false;
  }
  return true;
}

// Sets the image the file's pages are read from for the scope's lifetime.
class ImageScope {
public:
  ImageScope(const std::vector<BYTE>*& slot, const std::vector<BYTE>* image) : m_slot(slot) { m_slot = image; }
  ~ImageScope() { m_slot = nullptr; }
  ImageScope(const ImageScope&) = delete;
  ImageScope& operator=(const ImageScope&) = delete;

private:
  const std::vector<BYTE>*& m_slot;
};

}  // namespace

CMassFile::CMassFile(CMassTable* owner, const CString& path, std::int32_t earliest, std::int32_t latest)
    : m_path(path), m_earliest(earliest), m_latest(latest), m_owner(owner) {}

CMassFile::~CMassFile() = default;

std::int32_t CMassFile::PagesPerFile() const { return m_pageCount > 0 ? m_pageCount : kMassPagesPerFile; }

std::int32_t CMassFile::PageRoom() const { return m_pageRoom > 0 ? m_pageRoom : kMassPageSize; }

std::int32_t CMassFile::FileLength() const {
  return PagesPerFile() * (m_pageSize > 0 ? m_pageSize : kMassPageSize) + 8;
}

void CMassFile::Widen(std::int32_t t) {
  if (StoredTimeBefore(t, m_earliest)) m_earliest = t;
  if (StoredTimeBefore(m_latest, t)) m_latest = t;
}

CMassPage* CMassFile::NewPage(std::int32_t offset, std::int32_t room, bool loaded, std::int32_t earliest,
                              std::int32_t latest) {
  m_pages.push_back(std::make_unique<CMassPage>(this, offset, room, loaded, earliest, latest));
  return m_pages.back().get();
}

std::int32_t CMassFile::Load(bool makeCurrent, bool failWhenMissing, bool keepBytes) {
  m_loaded = true;
  // Read into the buffer lent to the file, if any.
  std::vector<BYTE> bytes = std::move(m_keptImage);
  m_keptImage.clear();
  switch (ReadRegularFile(m_path, ExpectedBytes(), bytes)) {
    case ReadWholeFileStatus::ok:
      break;
    case ReadWholeFileStatus::tooLarge:
      return kMassBadFile;
    default:
      return failWhenMissing ? kMassBadFile : kMassReadFailed;
  }
  if (bytes.size() < 8 || bytes.size() != ExpectedBytes()) return kMassBadFile;
  ScanPages(bytes);
  if (makeCurrent && !m_pages.empty()) {
    m_current = m_pages.back().get();
    // The current page comes from the bytes just read.
    if (!m_current->IsLoaded()) {
      ImageScope scope(m_readImage, &bytes);
      if (m_current->Load() != kMassOk) return kMassBadFile;
    }
  }
  if (keepBytes) m_keptImage = std::move(bytes);
  return kMassOk;
}

std::int32_t CMassFile::RecordBytesAt(const BYTE* page, std::int32_t available, std::int32_t room) {
  if (available < kMassPageHeaderSize) return -1;
  const std::int32_t n = MassLoadInt32(page);
  if (n != MassLoadInt32(page + 4) || n < 0 || n > room - kMassPageOverhead) return -2;
  const std::int32_t limit = available < room ? available : room;
  std::int32_t q = kMassPageHeaderSize + n;
  if (q + kMassPageTrailerSize > limit) return -1;
  if (IsTrailer(page + q)) return n;
  // Whole records behind the stated ones, up to a trailer: the header had
  // not been brought up to them yet.
  while (q + 4 + kMassPageTrailerSize <= limit) {
    const std::int32_t length = MassLoadInt32(page + q);
    if (length < 0 || length > limit - q - 4 - kMassPageTrailerSize) return -1;
    q += 4 + length;
    if (IsTrailer(page + q)) return q - kMassPageHeaderSize;
  }
  return -1;
}

namespace {

// True when the records of a page (n bytes behind its header at page[0])
// follow one another by their length words up to exactly n bytes, each long
// enough for its time.
bool RecordsChain(const BYTE* page, std::int32_t n) {
  std::int32_t q = 0;
  while (q < n) {
    const std::int32_t length = MassLoadInt32(page + kMassPageHeaderSize + q);
    if (length < 4 || length > n - q - 4) return false;
    q += 4 + length;
  }
  return q == n;
}

// The records of a page whose header or trailer is not whole, walked by
// their length words while each record and a trailer behind it lie within
// `limit` bytes of the page's start: their byte count; complete when a
// trailer ends them.
std::int32_t WalkRecords(const BYTE* page, std::int32_t limit, bool& complete, std::int32_t& records) {
  std::int32_t q = kMassPageHeaderSize;
  complete = false;
  records = 0;
  while (q + kMassPageTrailerSize <= limit) {
    if (IsTrailer(page + q)) {
      complete = true;
      break;
    }
    const std::int32_t length = MassLoadInt32(page + q);
    if (length < 4 || length > limit - q - 4 - kMassPageTrailerSize) break;
    q += 4 + length;
    ++records;
  }
  return q - kMassPageHeaderSize;
}

bool AllZero(const BYTE* p, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace

void CMassFile::ScanPages(const std::vector<BYTE>& bytes) {
  const std::int32_t length = static_cast<std::int32_t>(bytes.size());
  const std::int32_t pageArea = length - 8;
  // The two words agree once a commit has ended the pages: the used length.
  // While a page is open for new records the first keeps where the last
  // commit ended the pages (the closed mark) and the second how far the open
  // page may reach. Words that fit neither reading are no length at all:
  // the whole page area is scanned and no page counts as committed.
  std::int32_t used = MassLoadInt32(bytes.data() + length - 4);
  std::int32_t closed = MassLoadInt32(bytes.data() + length - 8);
  if (closed < 0 || closed > used || used > pageArea) {
    used = pageArea;
    closed = 0;
  }

  m_pages.clear();
  m_current = nullptr;
  m_cutShortAt = -1;
  m_cutShortKept = 0;
  const std::int32_t room = PageRoom();
  std::int32_t p = 0;
  std::int32_t end = 0;  // just behind the last page kept
  while (p < used && static_cast<int>(m_pages.size()) < PagesPerFile()) {
    const std::int32_t start = p;
    const BYTE* page = bytes.data() + start;
    // A page is whole when its two lengths agree, a trailer follows the
    // records and, where it reaches past the closed mark (written since the
    // last commit, so perhaps in part), its records follow one another up to
    // the trailer.
    const std::int32_t n = RecordBytesAt(page, used - start, room);
    if (n >= 0 && (start + n + kMassPageOverhead <= closed || RecordsChain(page, n))) {
      p = start + n + kMassPageOverhead;
      end = p;
      AddScannedPage(page, start, n);
      continue;
    }
    // Bytes never written (zero) end the pages.
    if (AllZero(page, std::min(used - start, kMassPageHeaderSize))) break;
    if (start + kMassPageHeaderSize >= closed) {
      // Written after the last commit and not whole: the scan ends here, and
      // what was written there is lost (bytes never written are zero).
      NoteCutShort(start, 0);
      break;
    }
    // The page the last commit ended, rewritten since in part: its records
    // up to the closed mark are on the device whatever part of the rewrite
    // landed, and are kept.
    bool complete = false;
    std::int32_t records = 0;
    const std::int32_t limit = std::min(std::min(closed, used) - start, room);
    const std::int32_t kept = WalkRecords(page, limit, complete, records);
    if (!complete) NoteCutShort(start, records);
    if (records == 0) break;
    AddRecoveredPage(page, start, kept);
    p = start + kept + kMassPageOverhead;
    end = p;
  }
  m_usedLength = end;
  // Until this object commits, no closed mark on the device is known; the
  // pages found may have reached it.
  m_durableEnd = end;
  m_closedOnDevice = -1;
  m_markClosed = -1;
  m_markOpen = -1;
}

void CMassFile::AddScannedPage(const BYTE* page, std::int32_t start, std::int32_t n) {
  const std::int32_t stated = MassLoadInt32(page);
  std::int32_t earliest = MassLoadInt32(page + 8);
  std::int32_t latest = MassLoadInt32(page + 12);
  // Records behind a header that states fewer widen the page's span by
  // their times.
  for (std::int32_t q = stated; q + 4 <= n;) {
    const std::int32_t size = MassLoadInt32(page + kMassPageHeaderSize + q);
    if (size >= 4) {
      const std::int32_t t = MassLoadInt32(page + kMassPageHeaderSize + q + 4);
      if (StoredTimeBefore(t, earliest)) earliest = t;
      if (StoredTimeBefore(latest, t)) latest = t;
    }
    q += 4 + size;
  }
  CMassPage* scanned = NewPage(start, kMassPageSize, false, earliest, latest);
  scanned->SetStored(n, stated);
  // A read by the header would miss the records behind it: they are
  // taken from here.
  if (n != stated) scanned->SetLoadedData(page + kMassPageHeaderSize, n);
  // The file's span covers its pages even when the index entry that gave
  // the span was not written after the last page.
  if (n > 0) {
    Widen(earliest);
    Widen(latest);
  }
}

void CMassFile::AddRecoveredPage(const BYTE* page, std::int32_t start, std::int32_t n) {
  CMassPage* recovered = NewPage(start, kMassPageSize, false, 0, 0);
  recovered->SetLoadedData(page + kMassPageHeaderSize, n);
  // Its span from its records; the file lacks the page as a whole, so the
  // next write of it writes it whole.
  std::int32_t earliest = 0;
  std::int32_t latest = 0;
  bool any = false;
  for (std::int32_t q = 0; q + 8 <= n;) {
    const std::int32_t t = MassLoadInt32(page + kMassPageHeaderSize + q + 4);
    if (!any || StoredTimeBefore(t, earliest)) earliest = t;
    if (!any || StoredTimeBefore(latest, t)) latest = t;
    any = true;
    q += 4 + MassLoadInt32(page + kMassPageHeaderSize + q);
  }
  recovered->SetSpan(earliest, latest);
  recovered->SetStored(-1, -1);
  if (any) {
    Widen(earliest);
    Widen(latest);
  }
}

void CMassFile::NoteCutShort(std::int32_t offset, std::int32_t recordsKept) {
  if (m_cutShortAt >= 0) return;
  m_cutShortAt = offset;
  m_cutShortKept = recordsKept;
}

void CMassFile::TakeNewFile(std::unique_ptr<CFile> handle, std::uint64_t length) {
  m_loaded = true;
  m_pages.clear();
  m_current = nullptr;
  m_usedLength = 0;
  m_keptImage.clear();
  m_handle = std::move(handle);
  m_handleLength = length;
  // The words at the end hold 0, but this object has not written them: the
  // first write sets them as it does for a handle it opened itself. Nothing
  // of the file has reached the device, so nothing needs guarding.
  m_markClosed = -1;
  m_markOpen = -1;
  m_durableEnd = 0;
  m_closedOnDevice = 0;
}

void CMassFile::EnsureLoaded() {
  if (!m_loaded) Load(false, false);
}

std::int32_t CMassFile::AddRecord(std::int32_t t, const CByteArray& bytes) {
  if (bytes.GetSize() > PageRoom() - kMassPageOverhead - 4) return kMassFull;
  if (m_current) {
    const std::int32_t size = m_current->GetData().GetSize();
    const std::int32_t earliest = m_current->GetEarliest();
    const std::int32_t latest = m_current->GetLatest();
    const std::int32_t r = m_current->Add(t, bytes);
    if (r == kMassFull && !m_current->HasRecords()) return kMassFull;
    if (r != kMassFull) {
      if (r != kMassOk) return r;
      const std::int32_t written = WriteAfterAdd(size, earliest, latest);
      if (written == kMassOk) Widen(t);
      return written;
    }
    // The current page is full: it is complete in the file before the next
    // starts. When that fails it stays current, so its records are not lost
    // and the next page never lands on top of it.
    if (CloseCurrentPage() != kMassOk) return kMassWriteFailed;
  }
  if (static_cast<int>(m_pages.size()) >= PagesPerFile()) {
    m_current = nullptr;
    return kMassFull;
  }
  m_current = NewPage(m_usedLength, PageRoom(), true, t, t);
  const std::int32_t r = m_current->Add(t, bytes);
  if (r != kMassOk) return r;
  const std::int32_t written = WriteAfterAdd(0, t, t);
  if (written == kMassOk) Widen(t);
  return written;
}

std::int32_t CMassFile::WriteAfterAdd(std::int32_t size, std::int32_t earliest, std::int32_t latest) {
  // The whole page in one write: its header counts every record the file
  // holds of it the moment the write returns, and a process stopped before
  // or after the write leaves the page complete.
  if (m_current->Write() == kMassOk) return kMassOk;
  m_current->Truncate(size, earliest, latest);
  // The write may have reached part of the file: the page goes back as it
  // was before the record, as far as the file can be written (else the next
  // write of the page puts it right).
  if (size > 0) m_current->Write();
  return kMassWriteFailed;
}

std::int32_t CMassFile::CloseCurrentPage() {
  if (m_current->GetFileBytes() != m_current->GetData().GetSize()) return m_current->Write();
  return m_current->WriteHeader();
}

CFile* CMassFile::WriteHandle() {
  if (m_handle && m_handle->IsOpen()) return m_handle.get();
  const unsigned mode = CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::typeBinary;
  auto file = std::make_unique<CFile>();
  if (!file->Open(m_path, mode)) {
    // The folders are created only when the file cannot be opened as it is.
    MakeFullPath(GetDirectoryPart(m_path));
    CFileException error;
    if (!file->Open(m_path, mode, &error)) {
      NoteWriteFailure(error);
      return nullptr;
    }
  }
  try {
    std::uint64_t length = file->GetLength();
    if (length == 0) {
      length = static_cast<std::uint64_t>(FileLength());
      file->SetLength(length);
    }
    m_handleLength = length;
  } catch (const CException& e) {
    NoteWriteFailure(e);
    file->Abort();
    return nullptr;
  }
  m_handle = std::move(file);
  return m_handle.get();
}

std::int32_t CMassFile::WriteAt(std::int32_t offset, const BYTE* bytes, std::int32_t size, std::int32_t coverTo) {
  if (offset < 0 || size < 0) return kMassWriteFailed;
  return WriteSpan(offset, bytes, size, offset + size, coverTo);
}

std::int32_t CMassFile::WriteSpan(std::int32_t offset, const BYTE* bytes, std::int32_t size, std::int32_t pageEnd,
                                  std::int32_t coverTo) {
  CFile* file = WriteHandle();
  if (!file) return kMassWriteFailed;
  const std::uint64_t length = m_handleLength;
  if (offset < 0 || size < 0 || pageEnd < 0 ||
      static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) + 8 > length ||
      static_cast<std::uint64_t>(pageEnd) + 8 > length) {
    return kMassWriteFailed;
  }
  const std::int32_t pageArea = static_cast<std::int32_t>(length - 8);
  const std::int32_t open = std::min(std::max(std::max(coverTo, pageEnd), m_markOpen), pageArea);
  if (GuardCommittedPage(open) != kMassOk) return kMassWriteFailed;
  try {
    m_unsynced = true;
    // The mark that covers the page goes first: a process stopped between
    // the two writes leaves the page either as it was or complete, always
    // inside the used length. Its closed word stays where the last commit
    // put it, so that a power cut that keeps part of the page's bytes keeps
    // the records committed before.
    WriteMark(*file, m_markClosed >= 0 ? m_markClosed : std::max(m_closedOnDevice, 0), open);
    if (size > 0) file->WriteAt(static_cast<std::uint64_t>(offset), bytes, static_cast<unsigned>(size));
    m_usedLength = pageEnd;
  } catch (const CException& e) {
    DropHandleAfter(e);
    return kMassWriteFailed;
  }
  return kMassOk;
}

std::int32_t CMassFile::GuardCommittedPage(std::int32_t open) {
  // Nothing on the device, or its closed mark already ends the pages that
  // reached it: whatever part of the next writes lands, a reader finds those
  // pages' records.
  if (m_durableEnd <= 0 || m_closedOnDevice == m_durableEnd) return kMassOk;
  // Otherwise the pages found are committed first (also what another
  // process wrote of them and did not commit) and the closed mark set to
  // their end and committed, before a byte of them is written again.
  CFile* file = WriteHandle();
  if (!file) return kMassWriteFailed;
  m_unsynced = true;
  if (Sync() != kMassOk) return kMassWriteFailed;
  try {
    m_unsynced = true;
    WriteMark(*file, m_durableEnd, std::max(open, m_durableEnd));
  } catch (const CException& e) {
    DropHandleAfter(e);
    return kMassWriteFailed;
  }
  return Sync();
}

void CMassFile::DropHandleAfter(const CException& e) {
  NoteWriteFailure(e);
  // The handle is opened afresh by the next write, and the mark is written
  // again then; what the device holds of it is not known any more.
  if (m_handle) m_handle->Abort();
  m_handle.reset();
  m_markClosed = -1;
  m_markOpen = -1;
  m_closedOnDevice = -1;
}

void CMassFile::NoteWriteFailure(const CException& e) {
  if (m_owner && IsNoSpaceError(e)) m_owner->NoteNoSpace();
}

void CMassFile::WriteMark(CFile& file, std::int32_t closed, std::int32_t open) {
  if (closed == m_markClosed && open == m_markOpen) return;
  const std::int32_t words[2] = {closed, open};
  file.WriteAt(m_handleLength - 8, words, 8);
  m_markClosed = closed;
  m_markOpen = open;
}

std::int32_t CMassFile::Sync() {
  if (!m_unsynced || !m_handle || !m_handle->IsOpen()) return kMassOk;
  try {
    m_handle->Flush();
  } catch (const CException& e) {
    NoteWriteFailure(e);
    return kMassWriteFailed;
  }
  m_unsynced = false;
  m_durableEnd = m_usedLength;
  if (m_markClosed >= 0) m_closedOnDevice = m_markClosed;
  return kMassOk;
}

std::int32_t CMassFile::Commit(bool commitMark) {
  // The pages first: the mark that ends them names only what the device
  // holds (also what another process wrote of them and did not commit).
  const std::int32_t end = m_usedLength;
  const bool markDue = end > 0 && (m_markClosed != end || m_markOpen != end);
  CFile* file = markDue ? WriteHandle() : nullptr;
  if (markDue && !file) return kMassWriteFailed;
  if (markDue) m_unsynced = true;
  if (Sync() != kMassOk) return kMassWriteFailed;
  if (!markDue) return kMassOk;
  try {
    m_unsynced = true;
    WriteMark(*file, end, end);
  } catch (const CException& e) {
    DropHandleAfter(e);
    return kMassWriteFailed;
  }
  return commitMark ? Sync() : kMassOk;
}

namespace {

// 0 when a page header at offset states records that fit a page of that
// room and the file; else 3.
std::int32_t CheckPageHeader(const std::int32_t header[2], std::int32_t offset, std::uint64_t length,
                             std::int32_t room) {
  const std::int32_t n = header[0];
  // Both lengths must agree and the records must fit a page and the file.
  if (n != header[1] || n <= 0 || n > room - kMassPageOverhead ||
      static_cast<std::uint64_t>(offset) + kMassPageHeaderSize + static_cast<std::uint64_t>(n) + 8 > length) {
    return kMassBadPageHeader;
  }
  return kMassOk;
}

}  // namespace

std::int32_t CMassFile::PageRecordsInImage(const std::vector<BYTE>& image, std::int32_t offset, const BYTE*& data,
                                           std::int32_t& size) const {
  std::int32_t header[2] = {0, 0};
  if (offset < 0 || static_cast<std::uint64_t>(offset) + 8 > image.size()) return kMassReadFailed;
  std::memcpy(header, image.data() + offset, 8);
  const std::int32_t room = PageRoom();
  const std::int32_t checked = CheckPageHeader(header, offset, image.size(), room);
  if (checked != kMassOk) return checked;
  const std::int32_t found =
      RecordBytesAt(image.data() + offset, static_cast<std::int32_t>(image.size()) - 8 - offset, room);
  data = image.data() + offset + kMassPageHeaderSize;
  size = found >= 0 ? found : header[0];
  return kMassOk;
}

std::int32_t CMassFile::ReadPageData(std::int32_t offset, CByteArray& out) {
  const std::int32_t room = PageRoom();
  if (m_readImage) {
    // A query that read the whole file takes its pages from those bytes.
    const BYTE* data = nullptr;
    std::int32_t n = 0;
    const std::int32_t found = PageRecordsInImage(*m_readImage, offset, data, n);
    if (found != kMassOk) return found;
    out.SetSize(n);
    std::memcpy(out.GetData(), data, static_cast<size_t>(n));
    return kMassOk;
  }
  CFile file;
  if (!file.Open(m_path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return kMassReadFailed;
  try {
    const std::uint64_t length = file.GetLength();
    if (offset < 0 || static_cast<std::uint64_t>(offset) + 8 > length) return kMassReadFailed;
    // The page's whole room in one read: its header, its records and any
    // written behind what the header states.
    const std::uint64_t left = length - 8 - static_cast<std::uint64_t>(offset);
    const unsigned span = static_cast<unsigned>(left < static_cast<std::uint64_t>(room) ? left : room);
    std::vector<BYTE> bytes(span < 8 ? 8 : span);
    if (file.ReadAt(static_cast<std::uint64_t>(offset), bytes.data(), static_cast<unsigned>(bytes.size())) < 8) {
      return kMassReadFailed;
    }
    std::int32_t header[2] = {0, 0};
    std::memcpy(header, bytes.data(), 8);
    const std::int32_t checked = CheckPageHeader(header, offset, length, room);
    if (checked != kMassOk) return checked;
    const std::int32_t found = RecordBytesAt(bytes.data(), static_cast<std::int32_t>(span), room);
    const std::int32_t n = found >= 0 ? found : header[0];
    if (kMassPageHeaderSize + static_cast<std::uint64_t>(n) > span) return kMassReadFailed;
    out.SetSize(n);
    std::memcpy(out.GetData(), bytes.data() + kMassPageHeaderSize, static_cast<size_t>(n));
    file.Close();
  } catch (const CException&) {
    return kMassReadFailed;
  }
  return kMassOk;
}

bool CMassFile::ReadWholeFile(std::vector<BYTE>& out) const {
  // A length the file's words cannot give (negative) never matches.
  if (FileLength() < 0) return false;
  const std::size_t expected = ExpectedBytes();
  return ReadRegularFile(m_path, expected, out) == ReadWholeFileStatus::ok && out.size() == expected;
}

std::size_t CMassFile::ExpectedBytes() const {
  const std::int32_t length = FileLength();
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

std::int32_t CMassFile::FlushPage() {
  if (!m_current) return kMassOk;
  // The records are in the file already: their header completes it.
  return CloseCurrentPage();
}

void CMassFile::Decode(CMassDecodedFile& out, const CMassColumns& columns) {
  // Pages not in memory come from one read of the whole file rather than
  // one open and read each (the read that finds the pages of a file not yet
  // loaded serves for both); when that read fails they are read one by one.
  std::vector<BYTE> image = std::move(m_keptImage);
  m_keptImage.clear();
  bool haveImage = !image.empty();
  // The buffer stays with the file, empty, for the caller to take back.
  struct GiveBack {
    std::vector<BYTE>& image;
    std::vector<BYTE>& slot;
    ~GiveBack() {
      image.clear();
      slot = std::move(image);
    }
  } giveBack{image, m_keptImage};
  if (!m_loaded) {
    // As Load(false, false): a file that cannot be read has no pages.
    m_loaded = true;
    haveImage = ReadWholeFile(image);
    if (haveImage) ScanPages(image);
  }
  const size_t count = m_pages.size();
  bool anyUnloaded = false;
  for (const std::unique_ptr<CMassPage>& page : m_pages) anyUnloaded = anyUnloaded || !page->IsLoaded();
  if (anyUnloaded && !haveImage && count > 1) haveImage = ReadWholeFile(image);

  struct Span {
    const BYTE* data = nullptr;
    std::int32_t size = 0;
  };
  std::vector<Span> spans(count);
  std::vector<CByteArray> read(count);
  std::int32_t rows = 0;
  for (size_t i = 0; i < count; ++i) {
    CMassPage& page = *m_pages[i];
    // A page that cannot be read contributes nothing. Pages of the whole
    // file's bytes are decoded where they lie in them.
    if (page.IsLoaded()) {
      spans[i] = Span{page.GetData().GetData(), page.GetData().GetSize()};
    } else if (haveImage) {
      if (PageRecordsInImage(image, page.GetOffset(), spans[i].data, spans[i].size) != kMassOk) spans[i] = Span{};
    } else if (ReadPageData(page.GetOffset(), read[i]) == kMassOk) {
      spans[i] = Span{read[i].GetData(), read[i].GetSize()};
    }
    rows += CMassDecodedFile::CountRows(spans[i].data, spans[i].size);
  }
  out.Reset(columns);
  out.Reserve(rows);
  for (size_t i = 0; i < count; ++i) {
    out.AddPage(m_pages[i]->GetEarliest(), m_pages[i]->GetLatest(), spans[i].data, spans[i].size);
  }
}

void CMassFile::CollectAfter(const COleDateTime& start, std::int32_t& count, CByteArray& out) {
  EnsureLoaded();
  for (const std::unique_ptr<CMassPage>& page : m_pages) {
    if (count >= kMassCursorBlockRecords) return;
    page->CollectAfter(start, count, out);
  }
}
