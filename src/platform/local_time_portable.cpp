// Local time to UTC for the native build: local time is taken as UTC.
#include "platform/local_time.h"

namespace {

// Days from 1601-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysSince1601(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t sinceEpoch1970 = static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
  return sinceEpoch1970 + 134774;  // 1601-01-01 to 1970-01-01
}

}  // namespace

uint64_t LocalTimeToUtcFileTime(int year, int month, int day, int hour, int minute, int second,
                                uint64_t extra) {
  // The same fields the system accepts: anything else makes no time.
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 59)
    return 0;
  static const int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kMonthDays[month - 1] || (month == 2 && day == 29 && !leap)) return 0;
  const int64_t seconds = DaysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<uint64_t>(seconds) * 10000000u + extra;
}
