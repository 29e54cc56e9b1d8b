// Local calendar time to UTC, with the daylight-saving rule in force on that
// date. On Windows it is the system's time zone; the native build (tests,
// fuzzing) takes local time as UTC, so results do not depend on the machine.
#pragma once
#include <cstdint>

// FILETIME (100 ns units since 1601) of the local time given, plus extra
// (100 ns units) before the conversion; 0 when the fields make no valid time.
uint64_t LocalTimeToUtcFileTime(int year, int month, int day, int hour, int minute, int second,
                                uint64_t extra);
