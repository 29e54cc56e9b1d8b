// The one way the reader and the decoder take bytes from the archive: one
// 8192-byte block of the archive file in memory with its file position, a
// read pointer and a count of bytes left. Headers are read with ReadBytes and
// ReadHeaderField, member data with NextByte, whose common case is inline.
#pragma once
#include <cstdint>

#include "formats/zip/zip_reader.h"

enum HeaderFieldKind : int {
  FIELD_SKIP = 0,
  FIELD_NAME = 2,
  FIELD_EXTRA = 3,
};

// ZR_OK, or ZR_MEM after reporting the shortage.
int AllocateInputBuffers();
// Frees the block buffer, the extra field and the password copy of the run.
void FreeInputBuffers();
// Positions the input on an archive offset (the offset adjustment is added).
// ZR_OK, ZR_BADERR for a position before the file, ZR_EOF when nothing is there.
int SeekToOffset(int64_t offset);
// Copies count bytes, refilling (across volumes) as needed; returns the bytes
// copied, fewer than count when the data ends.
int32_t ReadBytes(void* destination, int32_t count);
// The archive offset of the read pointer, in the archive's own terms.
int64_t CurrentArchiveOffset();
// Limits what NextByte delivers to the current member's compressed bytes.
void ClampToMember();
// Undoes the clamp: unread member bytes and the bytes after them show again.
void ReleaseMemberClamp();
// Reads a name (FIELD_NAME), an extra field (FIELD_EXTRA) or skips a field.
// flags: the header's flag word (a UTF-8 guess may set 0x800), host for the guess.
int ReadHeaderField(uint16_t length, int kind, uint16_t* flags, int host);

// The refill path of NextByte: -1 at the member's end.
int NextByteRefill();

// 0..255, or -1 at the member's end.
inline int NextByte() {
  ZipReader& r = zipReader;
  if (--r.available >= 0) return *r.readPointer++;
  return NextByteRefill();
}
