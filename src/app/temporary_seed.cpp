// The temporary-name seed from BCryptGenRandom, with the system's preferred
// generator: no algorithm handle to open or close, and no state of our own.
#include "app/temporary_seed.h"

#include <windows.h>
#include <bcrypt.h>

uint32_t TemporaryNameSeed() {
  uint32_t seed = 0;
  if (BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&seed), sizeof(seed),
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return seed;
  }
  return (GetCurrentProcessId() & 0xFFFF) | (GetTickCount() << 16);
}
