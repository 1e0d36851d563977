/*
 * Works out script timers on demand: a running timer holds a value and the tick count it was last
 * brought up to, and UpdateLocked folds the time since then into the value. Reads, stops and waits
 * go through RefreshOne first, so they see current time. Each timer has its own lock; a bound
 * value is copied out under it and handed to the writer after its release. Tick drives the bound
 * properties and the periodic save. ResetAll, which reads the file back, has to come before the
 * first Tick.
 */
#include "script/ScriptTimers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ExceptionPolicy.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Sync.h"
#include "script/ScriptFlags.h"
#include "script/ScriptObjectModel.h"
#include "script/ScriptPump.h"

namespace {

constexpr std::uint32_t kSaveEvery = 60000;
constexpr DWORD kWaitStep = 10;

// A `now` below `start` is taken as the 32-bit millisecond tick count having wrapped, which
// happens after about 49.7 days.
std::uint32_t Elapsed(std::uint32_t start, std::uint32_t now) {
  return now >= start ? now - start : (0xFFFFFFFFu - start) + now;
}

bool SameBytes(const CByteArray& a, const CByteArray& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (int i = 0; i < a.GetSize(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

std::string Trimmed(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t b = s.find_first_not_of(ws);
  // Blank text returns here, so the search from the end below is sure to find a character.
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

CScriptTimers::CScriptTimers(ITimerPropertyWriter* writer, CEvent& stopEvent)
    : m_writer(writer), m_stopEvent(stopEvent) {
  // Every slot is filled here, which is why the methods dereference a valid number's timer without
  // a null check.
  for (auto& t : m_timers) t = std::make_unique<Timer>();
}

// Nothing is saved here; SaveAll has to run earlier to keep the last values.
CScriptTimers::~CScriptTimers() = default;

CString CScriptTimers::TimerFileName(const CString& projectFile) {
  // "Plant.v2.prj" gives "Plant.Tim"; a name without a dot just gets the ending.
  const int dot = projectFile.Find('.');
  CString name = dot >= 0 ? projectFile.Left(dot) : projectFile;
  name += ".Tim";
  return name;
}

bool CScriptTimers::UpdateLocked(Timer& t, CByteArray& reference, float& value) {
  if (t.running) {
    const std::uint32_t now = GetTickCount();
    const std::uint32_t elapsed = Elapsed(t.start, now);
    // Moving the start forward with each update keeps the same stretch from being counted twice.
    t.start = now;
    t.value += static_cast<float>(elapsed) / 1000.0f;
    if (t.limit != 0.0f && t.value >= t.limit) {
      if (t.stopAtLimit) {
        t.running = false;
        t.value = t.limit;
      } else {
        // Wrapping keeps the overshoot: with limit 10, a value of 23.5 becomes 3.5 and the timer
        // runs on.
        t.value = std::fmod(t.value, t.limit);
        if (t.value >= t.limit || t.value < 0.0f) t.value = 0.0f;
      }
    }
  }
  value = t.value;
  if (t.binding.IsEmpty()) return false;
  reference.Copy(t.binding);
  return true;
}

void CScriptTimers::WriteBound(Timer& t, const CByteArray& reference, float value) {
  CByteArray copy;
  copy.Copy(reference);
  const double truncated = std::trunc(static_cast<double>(value));
  // 12.9 is passed as 12 and -3.7 as -3; a value outside the 32-bit range, or NaN, is passed as 0
  // because the cast would be undefined.
  const std::int32_t i = truncated >= -2147483648.0 && truncated <= 2147483647.0 ? static_cast<std::int32_t>(truncated) : 0;
  const int r = m_writer ? m_writer->SetObjectProperty(copy, value, i, CString(), SCRIPT_PROP_FLOAT) : 1;
  if (r == 0) return;
  std::lock_guard<std::recursive_mutex> g(t.lock);
  // The timer may have been bound elsewhere during the unlocked write, so a failure removes the
  // binding only if it still holds the reference that failed.
  if (SameBytes(t.binding, reference)) t.binding.RemoveAll();
}

void CScriptTimers::RefreshOne(int n) {
  Timer& t = *m_timers[static_cast<size_t>(n)];
  CByteArray reference;
  float value = 0.0f;
  bool bound;
  bool running;
  {
    std::lock_guard<std::recursive_mutex> g(t.lock);
    running = t.running;
    // A stopped timer is neither updated nor written; Bind makes its own first write for that
    // reason.
    bound = running && UpdateLocked(t, reference, value);
  }
  if (bound) WriteBound(t, reference, value);
}

void CScriptTimers::Refresh(int n) {
  if (n == -1) {
    for (int i = 0; i < kCount; ++i) RefreshOne(i);
  } else if (Valid(n)) {
    RefreshOne(n);
  }
}

void CScriptTimers::Start(int n) {
  if (!Valid(n)) return;
  Timer& t = *m_timers[static_cast<size_t>(n)];
  std::lock_guard<std::recursive_mutex> g(t.lock);
  // Starting a running timer changes nothing: resetting its start would lose the time since the
  // last update. A stopped timer resumes from its old value.
  if (t.running) return;
  t.start = GetTickCount();
  t.running = true;
}

void CScriptTimers::Stop(int n) {
  if (!Valid(n)) return;
  // The time up to now must be counted while the timer still runs, since UpdateLocked adds nothing
  // once the flag is off.
  RefreshOne(n);
  Timer& t = *m_timers[static_cast<size_t>(n)];
  std::lock_guard<std::recursive_mutex> g(t.lock);
  t.running = false;
}

void CScriptTimers::Add(int n, float seconds) {
  if (!Valid(n)) return;
  {
    Timer& t = *m_timers[static_cast<size_t>(n)];
    std::lock_guard<std::recursive_mutex> g(t.lock);
    t.value += seconds;
  }
  // For a running timer this applies the limit to the new sum and writes the bound property; for a
  // stopped one it does nothing.
  RefreshOne(n);
}

void CScriptTimers::SetValue(int n, float seconds) {
  if (!Valid(n)) return;
  Timer& t = *m_timers[static_cast<size_t>(n)];
  std::lock_guard<std::recursive_mutex> g(t.lock);
  // Without a new start, the time before this call would be added to the new value: 5 set after 3
  // uncounted seconds would read 8.
  t.start = GetTickCount();
  t.value = seconds;
}

float CScriptTimers::GetValue(int n, int unit) {
  if (!Valid(n)) return 0.0f;
  RefreshOne(n);
  Timer& t = *m_timers[static_cast<size_t>(n)];
  float v;
  {
    std::lock_guard<std::recursive_mutex> g(t.lock);
    v = t.value;
  }
  switch (unit) {
    case 1: return v / 60.0f;
    case 2: return v / 3600.0f;
    case 3: return v / 150.0f;
    default: return v;
  }
}

void CScriptTimers::GetText(int n, int format, CString& out) {
  if (!Valid(n)) return;
  const float v = GetValue(n, 0);
  const double whole = std::trunc(static_cast<double>(v));
  // Negative, NaN or huge values count as 0 whole seconds, which keeps the cast defined. For
  // example 93784.5 gives 1 day, 2 hours, 3 minutes and 4 seconds: format 0 shows "03:04", format
  // 2 "1 02:03:04", and the default adds ".500".
  const long long s = whole > 0.0 && whole < 9.0e15 ? static_cast<long long>(whole) : 0;
  const long long days = s / 86400;
  const int hours = static_cast<int>(s / 3600 % 24);
  const int minutes = static_cast<int>(s / 60 % 60);
  const int secs = static_cast<int>(s % 60);
  char buf[96];
  switch (format) {
    case 0: std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, secs); break;
    case 1: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hours, minutes, secs); break;
    case 2: std::snprintf(buf, sizeof buf, "%lld %02d:%02d:%02d", days, hours, minutes, secs); break;
    default: {
      const int ms = static_cast<int>((static_cast<double>(v) - whole) * 1000.0) % 1000;
      std::snprintf(buf, sizeof buf, "%lld %02d:%02d:%02d.%03d", days, hours, minutes, secs, ms < 0 ? 0 : ms);
    }
  }
  out = buf;
}

bool CScriptTimers::IsRunning(int n) {
  if (!Valid(n)) return false;
  Timer& t = *m_timers[static_cast<size_t>(n)];
  std::lock_guard<std::recursive_mutex> g(t.lock);
  return t.running;
}

void CScriptTimers::SetLimit(int n, float limit, float stop) {
  if (!Valid(n)) return;
  Timer& t = *m_timers[static_cast<size_t>(n)];
  std::lock_guard<std::recursive_mutex> g(t.lock);
  // 0 stands for no limit in UpdateLocked, so zero and negative limits both switch it off.
  t.limit = limit > 0.0f ? limit : 0.0f;
  t.stopAtLimit = stop != 0.0f ? 1 : 0;
}

void CScriptTimers::Bind(int n, const CByteArray& reference) {
  // An empty reference is ignored and leaves an existing binding in place; Unbind is the way to
  // remove one.
  if (!Valid(n) || reference.IsEmpty()) return;
  Timer& t = *m_timers[static_cast<size_t>(n)];
  {
    std::lock_guard<std::recursive_mutex> g(t.lock);
    t.binding.Copy(reference);
  }
  RefreshOne(n);
  CByteArray bound;
  float value = 0.0f;
  bool still;
  {
    std::lock_guard<std::recursive_mutex> g(t.lock);
    // RefreshOne skips a stopped timer, so this second pass puts its value into the newly bound
    // property.
    still = UpdateLocked(t, bound, value);
  }
  if (still) WriteBound(t, bound, value);
}

void CScriptTimers::Unbind(int n) {
  if (!Valid(n)) return;
  Timer& t = *m_timers[static_cast<size_t>(n)];
  std::lock_guard<std::recursive_mutex> g(t.lock);
  t.binding.RemoveAll();
}

void CScriptTimers::WaitFor(int n, float seconds, bool uiThread) {
  if (!Valid(n)) return;
  for (;;) {
    // The value is tested first, so a timer already there returns without waiting. A stopped timer
    // does not advance, and a running one with a limit below `seconds` does not get there by
    // itself; the wait then lasts until the timer is changed or a stop ends it.
    if (GetValue(n, 0) >= seconds) return;
    if (uiThread) {
      PumpWaitingScriptMessages();
      if (ScriptsStopRequested()) return;
    }
    // The wait on the stop event is also the pause between passes, about 10 ms.
    if (m_stopEvent.Wait(kWaitStep) == WAIT_OBJECT_0) return;
  }
}

void CScriptTimers::Tick() {
  const std::uint32_t now = GetTickCount();
  if (Elapsed(m_lastSave, now) > kSaveEvery) {
    // Save writes the values as they stand, so they are all brought up to date first.
    Refresh(-1);
    Save();
    m_lastSave = GetTickCount();
  }
  for (int i = 0; i < kCount; ++i) {
    Timer& t = *m_timers[static_cast<size_t>(i)];
    bool bound;
    {
      std::lock_guard<std::recursive_mutex> g(t.lock);
      bound = !t.binding.IsEmpty();
    }
    // Unbound timers can wait, as their elapsed time is added when next read or saved.
    if (bound) RefreshOne(i);
  }
}

void CScriptTimers::ResetAll() {
  // Timers the file doesn't list keep their state, and limits and bindings are untouched.
  Load();
  const std::uint32_t now = GetTickCount();
  for (auto& p : m_timers) {
    std::lock_guard<std::recursive_mutex> g(p->lock);
    // Load restores the running flag but no start; starting from now leaves the time the program
    // was down uncounted.
    if (p->running) p->start = now;
  }
  // The save time starts at 0, so a Tick before this could save at once and replace the earlier
  // run's file before it is read.
  m_lastSave = now;
}

void CScriptTimers::SaveAll() {
  Refresh(-1);
  Save();
}

// An all-zero state writes an empty file, so that values of an earlier run
// do not come back at the next start.
bool CScriptTimers::Save() {
  std::string text;
  for (int i = 0; i < kCount; ++i) {
    Timer& t = *m_timers[static_cast<size_t>(i)];
    std::lock_guard<std::recursive_mutex> g(t.lock);
    if (!(t.value > 0.0f)) continue;
    char line[64];
    // Timer 3 running at 12.5 seconds becomes "3:1:12.5"; %g keeps six significant digits.
    std::snprintf(line, sizeof line, "%d:%d:%g\r\n", i, t.running ? 1 : 0, static_cast<double>(t.value));
    text += line;
  }
  if (m_filePath.IsEmpty()) return false;
  // With nothing to store and no old file to clear, no file is created.
  if (text.empty() && !FileExists(m_filePath)) return true;
  try {
    CFileException error;
    CFile file;
    if (!file.Open(m_filePath, CFile::modeCreate | CFile::modeWrite, &error)) {
      LogException(error);
      return false;
    }
    if (!text.empty()) file.Write(text.data(), static_cast<unsigned>(text.size()));
    return true;
  } catch (const CException& e) {
    LogException(e);
    return false;
  }
}

bool CScriptTimers::Load() {
  if (m_filePath.IsEmpty() || !FileExists(m_filePath)) return true;
  std::string text;
  try {
    CFileException error;
    CFile file;
    if (!file.Open(m_filePath, CFile::modeRead, &error)) {
      LogException(error);
      return false;
    }
    char buf[4096];
    for (unsigned got; (got = file.Read(buf, sizeof buf)) > 0;) text.append(buf, got);
  } catch (const CException& e) {
    LogException(e);
    return false;
  }
  text = Trimmed(text);
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string line = Trimmed(text.substr(0, end));
    // The line is cut off before any check can skip it, so a bad line can't loop forever. Trimming
    // also swallows the line break and blank lines.
    text = end == std::string::npos ? std::string() : Trimmed(text.substr(end));
    const size_t c1 = line.find(':');
    if (c1 == std::string::npos) continue;
    const size_t c2 = line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    char* stop = nullptr;
    const long n = std::strtol(line.c_str(), &stop, 10);
    // Skips lines whose number has no digits or is out of range. Where long is wider than int,
    // 4294967299 would narrow to 3, and the last comparison catches that.
    if (stop == line.c_str() || !Valid(static_cast<int>(n)) || n != static_cast<int>(n)) continue;
    const long flag = std::strtol(line.c_str() + c1 + 1, nullptr, 10);
    const double value = std::strtod(line.c_str() + c2 + 1, nullptr);
    Timer& t = *m_timers[static_cast<size_t>(n)];
    std::lock_guard<std::recursive_mutex> g(t.lock);
    // The start is left as it was, so a caller must set it for running timers, as ResetAll does.
    t.running = flag != 0;
    t.value = static_cast<float>(value);
  }
  return true;
}
