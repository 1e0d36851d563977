/*
 * Turns both time types into one set of plain calendar fields, which a single formatter then
 * expands by the pattern. The two entry points differ only in how they fill the fields and in what
 * they leave there when the conversion fails.
 */
#include "common/TimeFormat.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "os/CString.h"
#include "os/OleDateTime.h"
#include "os/Time.h"

namespace {

struct TimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

void AppendYear(std::string& out, int year) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%04d", year);
  out.append(buf, static_cast<size_t>(n));
}

void AppendTwoDigits(std::string& out, int value) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%02d", value);
  // The format yields at least two characters, so stepping back two from the end stays inside the
  // buffer: 7 gives "07", 123 gives "23".
  out.append(buf + (n - 2), 2);
}

void AppendClock(std::string& out, const TimeFields& f) {
  char buf[48];
  const int n = std::snprintf(buf, sizeof buf, "%2d:%2d:%2d", f.hour, f.minute, f.second);
  out.append(buf, static_cast<size_t>(n));
}

// Replaces the code letter after a "%"; false for a letter that is no code.
bool AppendCode(std::string& out, char code, const TimeFields& f) {
  switch (code) {
    case 'Y':
    case 'y': AppendYear(out, f.year); return true;
    case 'm': AppendTwoDigits(out, f.month); return true;
    case 'D':
    case 'd': AppendTwoDigits(out, f.day); return true;
    case 'H':
    case 'h': AppendTwoDigits(out, f.hour); return true;
    case 'M': AppendTwoDigits(out, f.minute); return true;
    case 'S':
    case 's': AppendTwoDigits(out, f.second); return true;
    case 'X': AppendClock(out, f); return true;
    default: return false;
  }
}

// Builds the text apart from out, so that the pattern may be out's own text.
void FormatFields(CString& out, const TimeFields& f, const char* pattern) {
  std::string text;
  if (pattern) {
    for (const char* p = pattern; *p; ++p) {
      // An unknown code copies just the "%", and the next character is examined afresh. For 2024,
      // "%%Y" therefore gives "%2024": the first "%" is copied and "%Y" is then replaced.
      if (*p == '%' && p[1] != '\0' && AppendCode(text, p[1], f)) {
        ++p;
        continue;
      }
      text += *p;
    }
  }
  out.str().swap(text);
}

}  // namespace

void FormatTime(CString& out, const CTime& time, const char* pattern) {
  TimeFields f;
  std::tm local{};
  // On failure the fields keep their initial zeros. struct tm counts years from 1900 and months
  // from 0, so 124 and 0 become 2024 and 1.
  if (time.GetLocalTm(&local)) {
    f.year = local.tm_year + 1900;
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.hour = local.tm_hour;
    f.minute = local.tm_min;
    f.second = local.tm_sec;
  }
  FormatFields(out, f, pattern);
}

void FormatDateTime(CString& out, const COleDateTime& time, const char* pattern) {
  TimeFields f;
  std::tm fields{};
  if (time.GetAsTm(fields)) {
    f.year = fields.tm_year + 1900;
    f.month = fields.tm_mon + 1;
    f.day = fields.tm_mday;
    f.hour = fields.tm_hour;
    f.minute = fields.tm_min;
    f.second = fields.tm_sec;
  } else {
    f.year = f.month = f.day = f.hour = f.minute = f.second = kDateTimeError;
  }
  FormatFields(out, f, pattern);
}

bool PeriodsOverlap(const COleDateTime& start1, const COleDateTime& end1, const COleDateTime& start2,
                    const COleDateTime& end2) {
  // Periods that merely touch overlap: 8:00 to 10:00 and 10:00 to 12:00 give true.
  return !(start1 > end2) && !(start2 > end1);
}
