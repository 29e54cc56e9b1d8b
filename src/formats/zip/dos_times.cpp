// Member times: the DOS date and time of the headers are local time with a
// two-second step; the FILETIME that files are stamped with is UTC.
#include "formats/zip/dos_times.h"

#include "platform/local_time.h"

uint64_t DosTimeToFileTime(uint32_t value) {
  int second = static_cast<int>(value & 31) * 2;
  int minute = static_cast<int>((value >> 5) & 63);
  int hour = static_cast<int>((value >> 11) & 31);
  int day = static_cast<int>((value >> 16) & 31);
  int month = static_cast<int>((value >> 21) & 15);
  int year = static_cast<int>(value >> 25) + 1980;
  return LocalTimeToUtcFileTime(year, month, day, hour, minute, second, 0);
}
