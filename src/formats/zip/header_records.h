// The two per-member records: the central directory header (read in the
// first pass of a batch) and the local header (read just before the member's
// data), with the extra-field blocks applied to what was read.
#pragma once
#include <cstddef>

// Reads the 42 bytes after a central signature into zipReader.central.
// ZR_OK, or ZR_EOF when the record is cut short.
int ReadCentralHeader();
// Reads the 26 bytes after a local signature into zipReader.local and sets the
// member's remaining compressed bytes and size (from the central values when
// the local header defers them to a data descriptor). ZR_OK or ZR_EOF.
int ReadLocalHeader();

// The extra field last read, as far as the header being handled has one.
struct ExtraView {
  const unsigned char* bytes;
  size_t length;
};
ExtraView CurrentExtra(unsigned headerExtraLength);

// The 0x0001 block applied to the central header (and the current entry's disk).
void ApplyCentralZip64(ExtraView extra);
// The 0x0001 block applied to the local header, the member size and memberRemaining.
void ApplyLocalZip64(ExtraView extra);
// The 0x9901 block applied to a method; sets zipReader.aesMember and aesVersion1.
void ApplyAesToMethod(ExtraView extra, unsigned short& method);
