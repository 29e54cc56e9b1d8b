// The stub's dialog templates and string-table blocks, packed together into
// one zlib stream (formats/inflate/zlib_stream.h) stored as an RCDATA
// resource; scripts/pack-texts.py writes it from the compiled resource
// scripts. Unpacked, it is the same data the resource compiler made, each
// piece found by type, name or number, and language, as the system's own
// resource lookup would find it.
//
// The stream holds the table's bytes in two halves: first every byte at an
// even offset, then every byte at an odd one. The texts are UTF-16, whose
// high bytes are nearly all the same within a language; kept together, they
// pack a tenth smaller.
//
// Layout of the unpacked table, little-endian:
//   u32 count, then count entries of 48 bytes:
//     u16 type (5 dialog, 6 string block), u16 language, u16 number (0 for
//     a named entry), u16 0, u16 name[16] (ended by a 0, all 0 for a
//     numbered entry), u32 offset (from the table's start, a multiple of
//     4), u32 size
//   then the data the entries point at.
//
// Portable: no Windows header, so the checks run under the native
// sanitizers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/inflate/zlib_stream.h"

constexpr size_t kTableEntryBytes = 48;
constexpr size_t kTableNameChars = 16;
// The plain table holds about 50 KB; the limit only keeps a damaged stream
// from asking for a huge buffer.
constexpr size_t kMaxTableBytes = size_t{1} << 20;

class ResourceTable {
 public:
  // Inflates `packed`, joins its two byte halves and checks every entry: a
  // name ended within its field, data that lies whole past the entries,
  // 4-byte aligned (dialog templates must be). False, with the table left
  // empty, otherwise (and for halves of unequal size).
  bool Unpack(const unsigned char* packed, size_t packedSize);
  bool IsEmpty() const { return count_ == 0; }
  // The data of the entry of that type and language named `name` (letters
  // compared without regard to case, as resource names are), or numbered
  // `number` when name is null; null when the table has none.
  const unsigned char* Find(uint16_t type, uint16_t number, const wchar_t* name, uint16_t language,
                            size_t* size) const;

 private:
  InflatedBytes data_;
  uint32_t count_ = 0;
};
