// DOS date and time (local time) to FILETIME (UTC), with the daylight-saving
// rule in force on that date rather than today's.
#pragma once
#include <cstdint>

#include "platform/local_time.h"

// value: DOS date in the upper 16 bits, DOS time in the lower 16. 0 when the
// fields do not make a valid time.
uint64_t DosTimeToFileTime(uint32_t value);

