// CNG, as the tool's random bytes come from it; the tool imports bcrypt.dll
// by name (unlike the stub, it is not run from a download folder).
#include <windows.h>

#include <bcrypt.h>

#include "mksfx/sha256.h"
#include "platform/win_handles.h"

namespace mksfx {
namespace {

struct AlgorithmPolicy {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashPolicy {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { BCryptDestroyHash(h); }
};

}  // namespace

Bytes Sha256(const Bytes& bytes) {
  UniqueHandle<AlgorithmPolicy> algorithm;
  UniqueHandle<HashPolicy> hash;
  Bytes digest(kSha256Bytes);
  bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
            BCRYPT_SUCCESS(BCryptCreateHash(algorithm.Get(), hash.Put(), nullptr, 0, nullptr, 0, 0));
  // CNG takes a ULONG size: a larger file is fed in steps.
  for (size_t at = 0; ok && at < bytes.size();) {
    const ULONG step = bytes.size() - at > 0x10000000 ? 0x10000000 : static_cast<ULONG>(bytes.size() - at);
    ok = BCRYPT_SUCCESS(BCryptHashData(hash.Get(), const_cast<PUCHAR>(bytes.data() + at), step, 0));
    at += step;
  }
  if (!ok || !BCRYPT_SUCCESS(BCryptFinishHash(hash.Get(), digest.data(), static_cast<ULONG>(digest.size()), 0)))
    throw ToolError("the system's SHA-256 failed");
  return digest;
}

}  // namespace mksfx
