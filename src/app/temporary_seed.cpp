// The temporary-name seed from RtlGenRandom, the system's generator as
// advapi32 offers it. advapi32 is loaded in every run anyway, where
// BCryptGenRandom would load bcrypt and its cryptographic back end at the
// start of every extraction, AES or not (a noticeable part of a short
// run's start-up).
#include "app/temporary_seed.h"

#include <windows.h>
#include <ntsecapi.h>

uint32_t TemporaryNameSeed() {
  uint32_t seed = 0;
  if (RtlGenRandom(&seed, sizeof(seed))) return seed;
  return (GetCurrentProcessId() & 0xFFFF) | (GetTickCount() << 16);
}
