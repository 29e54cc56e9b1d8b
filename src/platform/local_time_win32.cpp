// Local time to UTC through the system's time zone.
#include <windows.h>

#include "platform/local_time.h"

namespace {

uint64_t FromFileTime(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
FILETIME ToFileTime(uint64_t v) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(v);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}

// The answer is worked out once and kept: -1 means not asked yet, then 0 or 1. Major version 6 is
// Windows Vista. A failed query leaves 0, so the older way is taken.
bool NewerThanXp() {
  static int known = -1;
  if (known < 0) {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    known = GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
            info.dwMajorVersion >= 6;
#pragma GCC diagnostic pop
  }
  return known == 1;
}

}  // namespace

uint64_t LocalTimeToUtcFileTime(int year, int month, int day, int hour, int minute, int second,
                                uint64_t extra) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  FILETIME localFt;
  // This call is the check on the fields: February 30 or hour 25 is refused here and ends as 0.
  if (!SystemTimeToFileTime(&st, &localFt)) return 0;
  uint64_t local = FromFileTime(localFt) + extra;
  if (NewerThanXp()) {
    // Going through the calendar forms applies the offset of that date and
    // keeps the sub-second part of local.
    SYSTEMTIME calendar, utcCalendar;
    FILETIME lt = ToFileTime(local), utc, again;
    // SYSTEMTIME stops at milliseconds, so utc and again have both lost the same finer part of
    // local, and their difference is the bare offset. For 12:00 in a zone five hours behind UTC,
    // utc is 17:00 and again 12:00, and local moves on by five hours with its last digits intact.
    if (FileTimeToSystemTime(&lt, &calendar) &&
        TzSpecificLocalTimeToSystemTime(nullptr, &calendar, &utcCalendar) &&
        SystemTimeToFileTime(&utcCalendar, &utc) && SystemTimeToFileTime(&calendar, &again))
      return local + FromFileTime(utc) - FromFileTime(again);
    return 0;
  }
  FILETIME lt = ToFileTime(local), utc;
  if (!LocalFileTimeToFileTime(&lt, &utc)) return 0;
  return FromFileTime(utc);
}

