// The 256 numeric arrays the scripts size, read, write, save and load (trend
// displays read them too), and the 32 script events the run scheduler resets
// when it stops the interrupt strategies.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CEvent;
class CString;

class CScriptArrays {
public:
  static constexpr int kCount = 256;
  static constexpr std::int32_t kMaxSize = 511999;

  // 0 resized; 1 for a bad number or a size outside 0 to kMaxSize.
  std::int32_t SetArraySize(int n, std::int32_t size);
  std::int32_t GetArraySize(int n) const;
  // 0.0 for a bad number or index.
  float GetArrayFloat(int n, std::int32_t index) const;
  // 0 stored; 1 for a bad number or index (the array never grows here).
  std::int32_t SetArrayFloat(int n, std::int32_t index, float value);

  // 0 written; -1 for a bad number or when the file could not be made or
  // written.
  std::int32_t SaveArray(int n, const CString& file);
  // 0 read; -1 for a bad number, a file that could not be opened or read, or
  // one too short to hold its count (the array is then unchanged). Values
  // are stored up to the end of the file's data.
  std::int32_t LoadArray(int n, const CString& file);

private:
  static bool Valid(int n) { return n >= 0 && n < kCount; }
  mutable std::mutex m_lock;
  std::array<std::vector<float>, kCount> m_arrays;
};

class CScriptEvents {
public:
  static constexpr int kCount = 32;
  CScriptEvents();
  ~CScriptEvents();
  CScriptEvents(const CScriptEvents&) = delete;
  CScriptEvents& operator=(const CScriptEvents&) = delete;

  CEvent& Event(int n) { return *m_events[static_cast<size_t>(n)]; }
  void Mark(int n) { m_marks[static_cast<size_t>(n)] = 1; }
  bool IsMarked(int n) const { return m_marks[static_cast<size_t>(n)] != 0; }
  // Every marked event loses its mark and is reset.
  void ResetMarked();

private:
  std::array<std::unique_ptr<CEvent>, kCount> m_events;
  std::array<std::int32_t, kCount> m_marks{};
};
