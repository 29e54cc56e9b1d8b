// CRC-32 of ZIP (reflected polynomial 0xEDB88320, least significant bit
// first). Every extracted byte, the UTF-8 name check, the message-block keys
// and the traditional cipher's key updates go through this one register
// update. Portable: no Windows header, so the host build can measure it.
#pragma once
#include <cstddef>
#include <cstdint>

// Feeds `count` bytes into `crc` and returns the new register. No inversion
// on either side: callers start from 0xFFFFFFFF and complement the result.
// The result does not depend on the alignment of `bytes` nor on how a buffer
// is split into successive calls.
uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t count);

// The same update by the tables alone: what UpdateCrc32 does on a processor
// without carry-less multiplication, and for short buffers. Declared so
// that both forms can be checked against each other.
uint32_t UpdateCrc32ByTables(uint32_t crc, const void* bytes, size_t count);

// The 256-entry base table (entry i = byte value i shifted through eight
// steps of the polynomial).
const uint32_t* CrcBaseTable();

// Fills `table` (256 entries) with the base table. Does nothing when entry 1
// is already non-zero, so a table that was filled once is not rebuilt; the
// cipher keeps its own copy filled this way.
void BuildCrcTable(uint32_t* table);
