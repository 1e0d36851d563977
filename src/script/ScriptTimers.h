// The 128 stopwatch timers of the scripts: they count seconds of run time,
// can stop or wrap at a limit, can drive a bound object property, and keep
// their values and running flags across restarts in the project's ".Tim"
// file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "os/CString.h"
#include "os/Collections.h"

class CEvent;

// Writes a value into the property an object reference names (the data
// centre's SetObjectProperty); 0 on success.
class ITimerPropertyWriter {
public:
  virtual ~ITimerPropertyWriter() = default;
  virtual int SetObjectProperty(const CByteArray& path, float f, std::int32_t i, const CString& text,
                                int type) = 0;
};

class CScriptTimers {
public:
  static constexpr int kCount = 128;

  // `writer` may be null (bindings then fail and unbind); `stopEvent` is the
  // data centre's stop event that waits end on. Both must outlive this.
  CScriptTimers(ITimerPropertyWriter* writer, CEvent& stopEvent);
  ~CScriptTimers();
  CScriptTimers(const CScriptTimers&) = delete;
  CScriptTimers& operator=(const CScriptTimers&) = delete;

  // The timer file of a project file: the name cut before its first ".",
  // then ".Tim".
  static CString TimerFileName(const CString& projectFile);
  void SetFilePath(const CString& path) { m_filePath = path; }
  const CString& GetFilePath() const { return m_filePath; }

  void Start(int n);
  void Stop(int n);
  void Add(int n, float seconds);
  void SetValue(int n, float seconds);
  // Unit 1 minutes, 2 hours, 3 the value / 150, else seconds.
  float GetValue(int n, int unit);
  // Format 0 "%M:%S", 1 "%H:%M:%S", 2 "%D %H:%M:%S", else that with
  // ".mmm". An unchanged text for a bad number.
  void GetText(int n, int format, CString& out);
  bool IsRunning(int n);
  void SetLimit(int n, float limit, float stop);
  void Bind(int n, const CByteArray& reference);
  void Unbind(int n);
  // Waits until the timer reaches the seconds or the run stops. On the
  // user-interface thread the wait pumps the window messages and also ends
  // on the script exit flag.
  void WaitFor(int n, float seconds, bool uiThread);
  // Brings a running timer up to date; -1 for every timer.
  void Refresh(int n);
  // The once-a-second pass: the periodic save, then the bound timers.
  void Tick();
  void ResetAll();
  void SaveAll();
  // false when the file could not be read or written (the error went to the
  // exception policy); a missing file on load is no error.
  bool Load();
  bool Save();

private:
  struct Timer {
    std::recursive_mutex lock;
    bool running = false;
    float value = 0.0f;
    std::uint32_t start = 0;
    CByteArray binding;
    float limit = 0.0f;
    std::int32_t stopAtLimit = 0;
  };

  static bool Valid(int n) { return n >= 0 && n < kCount; }
  // Under the lock: the value brought up to date; true when bound (the
  // reference and value to write are copied out).
  bool UpdateLocked(Timer& t, CByteArray& reference, float& value);
  // The write of a bound value, made without the timer's lock; a failed
  // write unbinds the timer when it is still bound to the same reference.
  void WriteBound(Timer& t, const CByteArray& reference, float value);
  void RefreshOne(int n);

  ITimerPropertyWriter* m_writer;
  CEvent& m_stopEvent;
  CString m_filePath;
  std::uint32_t m_lastSave = 0;
  std::array<std::unique_ptr<Timer>, kCount> m_timers;
};
