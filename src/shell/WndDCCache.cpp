/*
 * Holds pictures and their keys in two parallel vectors in the order of adding, so index 0 is the
 * oldest. Add and TrimForMemory measure free memory and evict through RemoveAt, which erases the
 * same index from both. Lookup only lends a picture: its pointer ends with the entry's eviction or
 * with Clear.
 */
#include "shell/WndDCCache.h"

#include "gdi/GdiObjects.h"
#include "os/Messages.h"
#include "os/SystemServices.h"
#include "shell/UserDoc.h"

namespace {
constexpr const char* kKeySuffix = "_MWNDDC";

// The bytes a picture holds as the system reports a bitmap: row length in
// bytes (32 bits a pixel) times the height.
std::uint64_t PictureBytes(const CBitmap& picture) {
  const SIZE size = picture.GetSize();
  if (size.cx <= 0 || size.cy <= 0) return 0;
  // Widened to 64 bits before multiplying, so a large picture cannot overflow; 1024 x 768 gives
  // 3,145,728 bytes.
  return static_cast<std::uint64_t>(size.cx) * 4u * static_cast<std::uint64_t>(size.cy);
}

CString CurrentWindowKey() {
  const C0DocUser* doc = GetCurWindowDoc();
  if (doc == nullptr) return CString();
  CString key(doc->m_settings.strName);
  key.Trim();
  key += CString(kKeySuffix);
  return key;
}
}  // namespace

std::uint64_t GetFreeVirtualMemory() {
  MemoryStatus status;
  GetSystemServices().GetMemoryStatus(status);
  return status.availVirtual;
}

CString WndDCCache::KeyOf(const char* windowName) {
  CString key(windowName != nullptr ? windowName : "");
  key.Trim();
  if (key.IsEmpty()) return key;
  key += CString(kKeySuffix);
  return key;
}

WndDCCache::~WndDCCache() { Clear(); }

void WndDCCache::Clear() {
  m_pictures.clear();
  m_names.clear();
}

bool WndDCCache::Lookup(const char* windowName, CBitmap** out) const {
  const CString key = KeyOf(windowName);
  if (key.IsEmpty()) return false;
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i].CompareNoCase(key) == 0) {
      if (out != nullptr) *out = m_pictures[i].get();
      return true;
    }
  }
  return false;
}

std::uint64_t WndDCCache::CachedBytes() const {
  std::uint64_t total = 0;
  for (const auto& picture : m_pictures) total += PictureBytes(*picture);
  return total;
}

void WndDCCache::RemoveAt(std::size_t index) {
  m_pictures.erase(m_pictures.begin() + static_cast<std::ptrdiff_t>(index));
  m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(index));
}

void WndDCCache::Add(const char* windowName, std::unique_ptr<CBitmap> picture) {
  const CString key = KeyOf(windowName);
  if (key.IsEmpty() || !picture || !IsUiThread()) return;
  while (!m_names.empty()) {
    // With 8,000,000 bytes cached, free memory must exceed 13,000,000. Each eviction also lowers
    // that bar, and once the cache is empty the new picture is added whatever is free.
    if (GetFreeVirtualMemory() > CachedBytes() + kAddReserveBytes) break;
    RemoveAt(0);
  }
  m_pictures.push_back(std::move(picture));
  m_names.push_back(key);
}

bool WndDCCache::TrimForMemory(std::uint64_t threshold) {
  // The renderer and the paint use the pictures on the UI thread; a shortage
  // met on another thread leaves them to the UI thread's own checks.
  if (!IsUiThread()) return false;
  // When memory already lies above the threshold at the start, the early return below stays off
  // and the loop goes on through every picture it may evict.
  const bool wasAbove = GetFreeVirtualMemory() > threshold;
  if (m_names.empty()) return false;
  const CString current = CurrentWindowKey();
  const bool hasCurrent = GetCurWindowDoc() != nullptr;
  while (!m_names.empty()) {
    // The size stands for no victim: if it survives the search, only the current window's pictures
    // are left and the trim gives up.
    std::size_t victim = m_names.size();
    for (std::size_t i = 0; i < m_names.size(); ++i) {
      if (!hasCurrent || m_names[i] != current) {
        victim = i;
        break;
      }
    }
    if (victim == m_names.size()) return false;
    RemoveAt(victim);
    if (GetFreeVirtualMemory() > threshold && !wasAbove) return true;
  }
  return GetFreeVirtualMemory() > threshold;
}
