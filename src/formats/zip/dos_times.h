// DOS date and time (local time) to FILETIME (UTC), with the daylight-saving
// rule in force on that date rather than today's.
#pragma once
#include <cstdint>

// value: DOS date in the upper 16 bits, DOS time in the lower 16. 0 when the
// fields do not make a valid time.
uint64_t DosTimeToFileTime(uint32_t value);
uint64_t LocalTimeToUtcFileTime(int year, int month, int day, int hour, int minute, int second,
                                uint64_t extra);
