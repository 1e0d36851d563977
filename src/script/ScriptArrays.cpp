/*
 * Keeps the script arrays behind one mutex and moves them to and from files as a 32-bit element
 * count followed by the raw bits of each float, low byte first. Saving and loading go through the
 * public accessors, each of which takes the lock for itself. The script events are separate and
 * don't use that lock.
 */
#include "script/ScriptArrays.h"

#include <cstring>

#include "os/CString.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Sync.h"

namespace {

// Shifting makes the byte order independent of the machine: 258 is stored as 2, 1, 0, 0.
void PutInt32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Each byte is widened to unsigned before the shift, since a byte of 128 or more shifted by 24
// would not fit a signed int.
std::uint32_t GetInt32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// memcpy copies the bit pattern without breaking the aliasing rules.
float BitsToFloatValue(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

std::uint32_t FloatBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Appends to bytes in pieces of up to 8192 until a read returns 0. After a failure bytes may hold
// part of the file.
bool ReadWholeFile(const CString& path, std::vector<unsigned char>& bytes) {
  try {
    CFile file;
    if (!file.Open(path, CFile::modeRead)) return false;
    unsigned char buf[8192];
    for (unsigned got; (got = file.Read(buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + got);
    return true;
  } catch (const CException&) {
    return false;
  }
}

}  // namespace

std::int32_t CScriptArrays::SetArraySize(int n, std::int32_t size) {
  if (!Valid(n) || size < 0 || size > kMaxSize) return 1;
  std::lock_guard<std::mutex> g(m_lock);
  // Growing keeps the old values and fills the new elements with 0.0; shrinking drops the tail.
  m_arrays[static_cast<size_t>(n)].resize(static_cast<size_t>(size), 0.0f);
  return 0;
}

std::int32_t CScriptArrays::GetArraySize(int n) const {
  if (!Valid(n)) return 0;
  std::lock_guard<std::mutex> g(m_lock);
  return static_cast<std::int32_t>(m_arrays[static_cast<size_t>(n)].size());
}

float CScriptArrays::GetArrayFloat(int n, std::int32_t index) const {
  if (!Valid(n) || index < 0) return 0.0f;
  std::lock_guard<std::mutex> g(m_lock);
  // The bound is tested under the lock, because another thread may resize the array.
  const std::vector<float>& a = m_arrays[static_cast<size_t>(n)];
  return static_cast<size_t>(index) < a.size() ? a[static_cast<size_t>(index)] : 0.0f;
}

std::int32_t CScriptArrays::SetArrayFloat(int n, std::int32_t index, float value) {
  if (!Valid(n) || index < 0) return 1;
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<float>& a = m_arrays[static_cast<size_t>(n)];
  if (static_cast<size_t>(index) >= a.size()) return 1;
  a[static_cast<size_t>(index)] = value;
  return 0;
}

std::int32_t CScriptArrays::SaveArray(int n, const CString& path) {
  if (!Valid(n)) return -1;
  std::vector<unsigned char> bytes;
  // m_lock isn't recursive, so it must not be held here: the accessors lock it themselves.
  const std::int32_t count = GetArraySize(n);
  PutInt32(bytes, static_cast<std::uint32_t>(count));
  for (std::int32_t i = 0; i < count; ++i) PutInt32(bytes, FloatBits(GetArrayFloat(n, i)));
  DeleteFile(path);
  try {
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return -1;
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    return 0;
  } catch (const CException&) {
    return -1;
  }
}

std::int32_t CScriptArrays::LoadArray(int n, const CString& path) {
  if (!Valid(n)) return -1;
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, bytes) || bytes.size() < 4) return -1;
  const auto count = static_cast<std::int32_t>(GetInt32(bytes.data()));
  SetArraySize(n, count);
  // Whole values after the 4-byte count: a 16-byte file holds (16 - 4) / 4 = 3, and leftover bytes
  // are ignored.
  const size_t available = (bytes.size() - 4) / 4;
  // A negative count becomes 0 here, as the cast would turn it into a huge size.
  const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
  for (size_t i = 0; i < wanted && i < available; ++i)
    SetArrayFloat(n, static_cast<std::int32_t>(i), BitsToFloatValue(GetInt32(bytes.data() + 4 + 4 * i)));
  return 0;
}

CScriptEvents::CScriptEvents() {
  // Each event starts unsignalled and is auto-reset, so a signal releases one waiter.
  for (auto& e : m_events) e = std::make_unique<CEvent>(FALSE, FALSE);
}

CScriptEvents::~CScriptEvents() = default;

void CScriptEvents::ResetMarked() {
  for (int i = 0; i < kCount; ++i) {
    // Unmarked events keep whatever signal they have.
    if (!m_marks[static_cast<size_t>(i)]) continue;
    m_marks[static_cast<size_t>(i)] = 0;
    m_events[static_cast<size_t>(i)]->ResetEvent();
  }
}
