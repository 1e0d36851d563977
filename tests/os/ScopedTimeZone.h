// Sets TZ for the lifetime of a test and restores the previous setting.
// The zones are given as POSIX rules so that the tests do not depend on the
// zone database being installed.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// The project's zone: China Standard Time, no daylight saving.
constexpr const char* kTzShanghai = "CST-8";
// Central European time with summer time from the last Sunday of March 02:00
// to the last Sunday of October 03:00, as Europe/Berlin.
constexpr const char* kTzBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kTzUtc = "UTC0";

class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      m_hadOld = true;
      m_old = old;
    }
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_hadOld)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  bool m_hadOld = false;
  std::string m_old;
};
