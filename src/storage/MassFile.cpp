#include "storage/MassFile.h"

#include <algorithm>
#include <cstring>

#include "common/PathUtil.h"
#include "common/TimeFormat.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/OleDateTime.h"
#include "storage/MassPage.h"
#include "storage/MassQuery.h"
#include "storage/MassResult.h"
#include "storage/QuerySettings.h"

namespace {

// Reads exactly count bytes at offset; false when fewer come back.
bool ReadAt(CFile& file, std::uint64_t offset, void* dest, unsigned count) {
  file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
  return file.Read(dest, count) == count;
}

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
  if (t < m_earliest) m_earliest = t;
  if (t > m_latest) m_latest = t;
}

CMassPage* CMassFile::NewPage(std::int32_t offset, std::int32_t room, bool loaded, std::int32_t earliest,
                              std::int32_t latest) {
  m_pages.push_back(std::make_unique<CMassPage>(this, offset, room, loaded, earliest, latest));
  return m_pages.back().get();
}

std::int32_t CMassFile::Load(bool makeCurrent, bool failWhenMissing, bool keepBytes) {
  m_loaded = true;
  CFile file;
  if (!file.Open(m_path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
    return failWhenMissing ? kMassBadFile : kMassReadFailed;
  }
  try {
    const std::uint64_t length = file.GetLength();
    if (length < 8 || length != static_cast<std::uint64_t>(FileLength())) return kMassBadFile;
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    if (!ReadAt(file, 0, bytes.data(), static_cast<unsigned>(length))) return kMassBadFile;
    file.Close();
    ScanPages(bytes);
    if (keepBytes) m_keptImage = std::move(bytes);
  } catch (const CException&) {
    return kMassBadFile;
  }
  if (makeCurrent && !m_pages.empty()) {
    m_current = m_pages.back().get();
    if (m_current->Load() != kMassOk) return kMassBadFile;
  }
  return kMassOk;
}

void CMassFile::ScanPages(const std::vector<BYTE>& bytes) {
  const std::int32_t length = static_cast<std::int32_t>(bytes.size());
  std::int32_t used = MassLoadInt32(bytes.data() + length - 4);
  // Two different used lengths mean the last write was cut short: scan the
  // whole page area. A used length outside the page area is no length at all.
  if (used != MassLoadInt32(bytes.data() + length - 8) || used < 0 || used > length - 8) used = length - 8;

  m_pages.clear();
  m_current = nullptr;
  const std::int32_t maxRecordBytes = PageRoom() - kMassPageOverhead;
  std::int32_t p = 0;
  std::int32_t end = 0;  // just behind the last complete page
  while (p < used && static_cast<int>(m_pages.size()) < PagesPerFile()) {
    const std::int32_t start = p;
    if (used - p < kMassPageHeaderSize) break;
    const std::int32_t n = MassLoadInt32(bytes.data() + start);
    // A page whose two lengths differ, or whose length no page can have, is
    // where the readable part of the file ends.
    if (n != MassLoadInt32(bytes.data() + start + 4) || n < 0 || n > maxRecordBytes) break;
    if (used - p - kMassPageHeaderSize < n + kMassPageTrailerSize) break;
    const std::int32_t earliest = MassLoadInt32(bytes.data() + start + 8);
    const std::int32_t latest = MassLoadInt32(bytes.data() + start + 12);
    const BYTE* trailer = bytes.data() + start + kMassPageHeaderSize + n;
    bool complete = true;
    for (int i = 0; i < kMassPageTrailerSize; ++i) complete = complete && trailer[i] == kMassPageTrailerByte;
    if (!complete) break;
    p = start + n + kMassPageOverhead;
    end = p;
    NewPage(start, kMassPageSize, false, earliest, latest);
    // The file's span covers its pages even when the index entry that gave
    // the span was not written after the last page.
    if (n > 0) {
      Widen(earliest);
      Widen(latest);
    }
  }
  m_usedLength = end;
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
    // The current page is full: it goes to the file before the next starts.
    // When that fails it stays current, so its records are not lost and the
    // next page never lands on top of it.
    if (m_current->Write() != kMassOk) return kMassWriteFailed;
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
  if (m_current->Write(false) == kMassOk) return kMassOk;
  m_current->Truncate(size, earliest, latest);
  return kMassWriteFailed;
}

CFile* CMassFile::WriteHandle() {
  if (m_handle && m_handle->IsOpen()) return m_handle.get();
  const unsigned mode = CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::typeBinary;
  auto file = std::make_unique<CFile>();
  if (!file->Open(m_path, mode)) {
    // The folders are created only when the file cannot be opened as it is.
    MakeFullPath(GetDirectoryPart(m_path));
    if (!file->Open(m_path, mode)) return nullptr;
  }
  try {
    std::uint64_t length = file->GetLength();
    if (length == 0) {
      length = static_cast<std::uint64_t>(FileLength());
      file->SetLength(length);
    }
    m_handleLength = length;
  } catch (const CException&) {
    file->Abort();
    return nullptr;
  }
  m_handle = std::move(file);
  return m_handle.get();
}

std::int32_t CMassFile::WriteAt(std::int32_t offset, const BYTE* bytes, std::int32_t size, std::int32_t coverTo) {
  CFile* file = WriteHandle();
  if (!file) return kMassWriteFailed;
  const std::uint64_t length = m_handleLength;
  if (offset < 0 || size < 0 ||
      static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) + 8 > length) {
    return kMassWriteFailed;
  }
  const std::int32_t end = offset + size;
  const std::int32_t pageArea = static_cast<std::int32_t>(length - 8);
  std::int32_t used = end;
  if (coverTo >= 0) used = m_usedWords >= end ? m_usedWords : std::min(std::max(coverTo, end), pageArea);
  try {
    m_unsynced = true;
    // A used length that grows goes first and one that shrinks last: a
    // process stopped between the two writes leaves the page either as it
    // was or complete, always inside the used length (the scan stops at the
    // first page that is not whole). The other order would leave a grown
    // page behind a used length that cuts it, and the scan would drop the
    // records it held before.
    const bool grows = used > m_usedWords;
    if (grows) WriteUsedWords(*file, used);
    file->Seek(offset, CFile::begin);
    if (size > 0) file->Write(bytes, static_cast<unsigned>(size));
    if (!grows && used != m_usedWords) WriteUsedWords(*file, used);
    m_usedLength = end;
  } catch (const CException&) {
    // The handle is opened afresh by the next write, and the words are
    // written again then.
    m_handle->Abort();
    m_handle.reset();
    m_usedWords = -1;
    return kMassWriteFailed;
  }
  return kMassOk;
}

void CMassFile::WriteUsedWords(CFile& file, std::int32_t used) {
  const std::int32_t words[2] = {used, used};
  file.Seek(static_cast<std::int64_t>(m_handleLength) - 8, CFile::begin);
  file.Write(words, 8);
  m_usedWords = used;
}

std::int32_t CMassFile::Sync() {
  if (!m_unsynced || !m_handle || !m_handle->IsOpen()) return kMassOk;
  try {
    m_handle->Flush();
  } catch (const CException&) {
    return kMassWriteFailed;
  }
  m_unsynced = false;
  return kMassOk;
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

std::int32_t CMassFile::ReadPageData(std::int32_t offset, CByteArray& out) {
  if (m_readImage) {
    // A query that read the whole file takes its pages from those bytes.
    const std::vector<BYTE>& image = *m_readImage;
    std::int32_t header[2] = {0, 0};
    if (offset < 0 || static_cast<std::uint64_t>(offset) + 8 > image.size()) return kMassReadFailed;
    std::memcpy(header, image.data() + offset, 8);
    const std::int32_t checked = CheckPageHeader(header, offset, image.size(), PageRoom());
    if (checked != kMassOk) return checked;
    out.SetSize(header[0]);
    std::memcpy(out.GetData(), image.data() + offset + kMassPageHeaderSize, static_cast<size_t>(header[0]));
    return kMassOk;
  }
  CFile file;
  if (!file.Open(m_path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return kMassReadFailed;
  try {
    const std::uint64_t length = file.GetLength();
    std::int32_t header[2] = {0, 0};
    if (offset < 0 || !ReadAt(file, static_cast<std::uint64_t>(offset), header, 8)) return kMassReadFailed;
    const std::int32_t checked = CheckPageHeader(header, offset, length, PageRoom());
    if (checked != kMassOk) return checked;
    const std::int32_t n = header[0];
    out.SetSize(n);
    if (!ReadAt(file, static_cast<std::uint64_t>(offset) + kMassPageHeaderSize, out.GetData(),
                static_cast<unsigned>(n))) {
      return kMassReadFailed;
    }
    file.Close();
  } catch (const CException&) {
    return kMassReadFailed;
  }
  return kMassOk;
}

bool CMassFile::ReadWholeFile(std::vector<BYTE>& out) const {
  CFile file;
  if (!file.Open(m_path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return false;
  try {
    const std::uint64_t length = file.GetLength();
    if (length != static_cast<std::uint64_t>(FileLength())) return false;
    out.resize(static_cast<size_t>(length));
    if (!ReadAt(file, 0, out.data(), static_cast<unsigned>(length))) return false;
    file.Close();
  } catch (const CException&) {
    return false;
  }
  return true;
}

std::int32_t CMassFile::FlushPage() { return m_current ? m_current->Write() : kMassOk; }

std::int32_t CMassFile::SeekRecords(CMassQuery& query) {
  // Pages not in memory come from one read of the whole file rather than
  // one open and read each (the read that finds the pages of a file not yet
  // loaded serves for both); when that read fails they are read one by one.
  std::vector<BYTE> image = std::move(m_keptImage);
  m_keptImage.clear();
  bool haveImage = !image.empty();
  if (!m_loaded) {
    // As Load(false, false): a file that cannot be read has no pages.
    m_loaded = true;
    haveImage = ReadWholeFile(image);
    if (haveImage) ScanPages(image);
  }
  const bool newestFirst = query.Settings().ScansNewestFirst();
  const int count = static_cast<int>(m_pages.size());
  bool anyUnloaded = false;
  for (const std::unique_ptr<CMassPage>& page : m_pages) anyUnloaded = anyUnloaded || !page->IsLoaded();
  struct ImageScope {
    CMassFile& file;
    ~ImageScope() { file.m_readImage = nullptr; }
  } scope{*this};
  if (anyUnloaded && !haveImage && count > 1) haveImage = ReadWholeFile(image);
  if (anyUnloaded && haveImage) m_readImage = &image;
  std::int32_t matched = 0;
  for (int step = 0; step < count; ++step) {
    CMassPage* page = m_pages[static_cast<size_t>(newestFirst ? count - 1 - step : step)].get();
    if (!PeriodsOverlap(MassTimeToDate(page->GetEarliest()), MassTimeToDate(page->GetLatest()), query.Start(),
                        query.End())) {
      continue;
    }
    matched += page->SeekRecords(query);
    if (query.LimitReached()) break;
  }
  return matched;
}

void CMassFile::CollectAfter(const COleDateTime& start, std::int32_t& count, CByteArray& out) {
  EnsureLoaded();
  for (const std::unique_ptr<CMassPage>& page : m_pages) {
    if (count >= kMassCursorBlockRecords) return;
    page->CollectAfter(start, count, out);
  }
}
