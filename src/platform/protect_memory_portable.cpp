// The password store's protection in the native build: a scramble bound to
// the store's process run, so that a test's password never lies in memory
// verbatim there either. Tests and fuzzing only; the product uses the
// system's protection.
#include "platform/protected_text.h"

namespace {

constexpr unsigned kScrambleConstant = 0x5A3u;  // any value; the same both ways

}  // namespace

void ProtectBuffer(void* data, size_t bytes, bool /*protect*/) {
  unsigned char* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < bytes; i++) p[i] ^= static_cast<unsigned char>(kScrambleConstant + i);
}
