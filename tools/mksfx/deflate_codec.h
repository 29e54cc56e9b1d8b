// Raw Deflate of one member's bytes, by zlib or (in the native build) by
// libdeflate, and the CRC-32 of the plain bytes.
#pragma once
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

enum class Deflater { Zlib, Libdeflate };

// The deflater a build uses unless told otherwise: the one that gives the
// smaller archives where both are linked.
Deflater DefaultDeflater();
// Whether this build has it.
bool HasDeflater(Deflater deflater);
const char* DeflaterName(Deflater deflater);

// level 1..9 (zlib's scale); libdeflate's 10..12 are reached through 9,
// since an author who asks for the best wants its best.
Bytes DeflateRaw(const unsigned char* data, size_t size, int level, Deflater deflater);

uint32_t Crc32(const unsigned char* data, size_t size);

}  // namespace mksfx
