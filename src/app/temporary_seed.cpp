// The temporary-name seed from BCryptGenRandom, with the system's preferred
// generator: no algorithm handle to open or close, and no state of our own.
#include "app/temporary_seed.h"

#include <windows.h>

#include "platform/bcrypt_library.h"

uint32_t TemporaryNameSeed() {
  uint32_t seed = 0;
  const BcryptLibrary* bcrypt = Bcrypt();
  if (bcrypt != nullptr && BCRYPT_SUCCESS(bcrypt->genRandom(nullptr, reinterpret_cast<PUCHAR>(&seed), sizeof(seed),
                                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return seed;
  }
  return (GetCurrentProcessId() & 0xFFFF) | (GetTickCount() << 16);
}
