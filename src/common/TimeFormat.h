// Points in time as text by a pattern of percent codes, and the overlap test
// of two time periods.
//
// Codes (case-sensitive): %Y and %y the year in four digits; %m the month,
// %D and %d the day, %H and %h the hour, %M the minute, %S and %s the second,
// each in exactly two digits (the last two of the zero-padded number); %X the
// time as "%2d:%2d:%2d" (9:05:03 gives " 9: 5: 3"). Any other character after
// a "%", and a "%" at the end of the pattern, leaves the "%" as it is and the
// next character is copied normally ("100%" and "%q" stay as they are).
#pragma once

class CString;
class CTime;
class COleDateTime;

// Calendar fields of the time in local time. Times before 1970 show their
// proper local date. A time that local-time conversion cannot represent at all
// (a year beyond what struct tm holds) formats with every field 0, as the
// time's field getters report it: "%Y-%m-%d %H:%M:%S" gives
// "0000-00-00 00:00:00".
void FormatTime(CString& out, const CTime& time, const char* pattern);

// Calendar fields of the date-time, rounded to the nearest second. A date-time
// that is not valid formats with every field -1, as its getters report it
// ("%Y" gives "-001", "%m" gives "-1").
void FormatDateTime(CString& out, const COleDateTime& time, const char* pattern);

// True exactly when start 1 is not after end 2 and start 2 is not after end 1
// (both ends belong to their period).
bool PeriodsOverlap(const COleDateTime& start1, const COleDateTime& end1, const COleDateTime& start2,
                    const COleDateTime& end2);
