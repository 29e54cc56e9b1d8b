// SHA-256 from the system's cryptography (libcrypto on Linux, CNG on
// Windows), for the hashes --identify prints: the algorithm sha256sum and
// Get-FileHash use, so a user can set its figures beside theirs.
#pragma once
#include "mksfx/host_files.h"

namespace mksfx {

constexpr size_t kSha256Bytes = 32;

// The 32-byte digest of bytes. Throws ToolError when the system refuses.
Bytes Sha256(const Bytes& bytes);

}  // namespace mksfx
