// The system's preferred generator: no algorithm handle to open or close.
#include <windows.h>

#include <bcrypt.h>

#include "mksfx/host_files.h"
#include "mksfx/system_random.h"

namespace mksfx {

void FillSystemRandom(unsigned char* bytes, size_t count) {
  while (count > 0) {
    const ULONG step = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, step, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      throw ToolError("the system gave no random bytes for the salts");
    bytes += step;
    count -= step;
  }
}

}  // namespace mksfx
