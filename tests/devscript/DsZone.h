// Sets the process's time zone for the life of the object and puts the one
// before it back (tests of local-time built-ins).
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class DsZone {
public:
  explicit DsZone(const char* zone) {
    const char* tz = std::getenv("TZ");
    m_had = tz != nullptr;
    if (tz) m_before = tz;
    Set(zone);
  }
  ~DsZone() {
    if (m_had) {
      setenv("TZ", m_before.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  DsZone(const DsZone&) = delete;
  DsZone& operator=(const DsZone&) = delete;

  static void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

private:
  bool m_had = false;
  std::string m_before;
};
