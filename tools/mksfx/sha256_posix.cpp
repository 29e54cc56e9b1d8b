/*
 * Hashes a buffer with one libcrypto call, into space sized for its largest digest and then cut to
 * 32 bytes.
 */
#include <openssl/evp.h>

#include "mksfx/sha256.h"

namespace mksfx {

Bytes Sha256(const Bytes& bytes) {
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != kSha256Bytes)
    throw ToolError("the system's SHA-256 failed");
  digest.resize(length);
  return digest;
}

}  // namespace mksfx
