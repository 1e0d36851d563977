// WndDCCache: the static-layer pictures of user windows, kept by window name
// so that going back to a window does not render its static objects again.
// The cache is the first memory given up when memory runs short: adding a
// picture evicts the oldest ones until the free virtual memory exceeds every
// cached picture plus 5,000,000 bytes, and the trims free pictures oldest
// first, sparing the current window's. Free memory is the system services'
// availVirtual. Keys are the trimmed window name followed by "_MWNDDC".
// UI thread only: a call from another thread changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"

class CBitmap;

class WndDCCache {
public:
  static constexpr std::uint64_t kAddReserveBytes = 5000000;

  WndDCCache() = default;
  ~WndDCCache();
  WndDCCache(const WndDCCache&) = delete;
  WndDCCache& operator=(const WndDCCache&) = delete;

  // Deletes every picture.
  void Clear();
  // The first picture of the name (case ignored); false for an empty name.
  bool Lookup(const char* windowName, CBitmap** out) const;
  // Takes the picture in every case; an empty name deletes it.
  void Add(const char* windowName, std::unique_ptr<CBitmap> picture);
  // Evicts pictures oldest first, the current window's spared, until free
  // memory lies above the threshold; true when the trim brought it there.
  bool TrimForMemory(std::uint64_t threshold);

  int GetCount() const { return static_cast<int>(m_names.size()); }
  const CString& GetKeyAt(int i) const { return m_names[static_cast<std::size_t>(i)]; }
  // The key of a window name: trimmed, then "_MWNDDC"; empty for a blank name.
  static CString KeyOf(const char* windowName);

private:
  void RemoveAt(std::size_t index);
  std::uint64_t CachedBytes() const;

  std::vector<std::unique_ptr<CBitmap>> m_pictures;
  std::vector<CString> m_names;
};

// Free virtual memory in bytes, as the system reports it (0 when it cannot).
std::uint64_t GetFreeVirtualMemory();
