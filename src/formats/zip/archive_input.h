// The buffered input over the archive's volumes: one block of the open file,
// a read pointer and a count. Header readers copy runs of bytes out of it;
// member data is handed out through NextByte and spans, which refill
// (across volumes) and stop at the member's end while it is clamped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/zip/volumes.h"
#include "formats/zip/zip_status.h"

// Bytes of the archive held at a time: large, so member data comes in a few
// big reads (each read is a system call, and one through Wine costs more).
constexpr int kBlockSize = 256 * 1024;

// A position of the input to come back to (single-volume archives).
struct ReaderMark {
  int64_t filePosition;
  int64_t blockStart;
  int64_t offset;
  int64_t available;
};

class ArchiveInput {
 public:
  explicit ArchiveInput(ArchiveVolumes& archiveVolumes) : volumes(archiveVolumes) {}
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // Nothing read yet: the first block starts at 0.
  void Reset();
  // The buffer holds no block the input may use.
  void Forget();
  // The file position the input sits on.
  int64_t Position() const { return blockStart + (readPointer - buffer); }

  // Positions the input on a file position, reading its block unless the
  // buffer holds it. ZR_OK, or ZR_EOF when nothing is there.
  ZipStatus SeekTo(int64_t position);
  // The same for a member's local header: the block comes in a read that may
  // run on into the next volume, and is never reused from a split archive.
  // False when the file ends before the position.
  bool SeekToHeader(int64_t position);
  // Reads the window of up to searchLength bytes in front of file position
  // limit (fewer where the file starts sooner) in one read, and returns its
  // bytes, or null when they cannot all be read; *length is its size.
  const unsigned char* ReadWindowBefore(int64_t limit, int64_t searchLength, int64_t* length);
  // Leaves the input on offset p of the window of `length` bytes just read.
  void StopAt(int64_t p, int64_t length);

  // Copies count bytes, refilling (across volumes) as needed; returns the
  // bytes copied, fewer than count when the data ends.
  int32_t ReadBytes(void* destination, int32_t count);
  // Passes over count bytes; false when the data ends first.
  bool SkipBytes(int32_t count);

  // The member's bytes not yet taken into the buffer.
  int64_t MemberRemaining() const { return memberRemaining; }
  void SetMemberRemaining(int64_t bytes) { memberRemaining = bytes; }
  // Bounds the input to the member's bytes (NextByte gives -1 at the end)
  // and lifts the bound again, showing what follows the member.
  void Clamp();
  void Release();
  // The last trailerBytes of the member are held back from its data.
  void HoldBack(int64_t trailerBytes);
  void ForgetHeldBack() { trailerRemaining = 0; }
  // Reads the bytes held back, once the data has been read to its end.
  size_t ReadHeldBack(unsigned char* bytes, size_t count);
  // Up to count bytes through NextByte; how many there were.
  size_t Take(unsigned char* bytes, size_t count);

  // 0..255, or -1 at the member's end.
  int NextByte() {
    if (--available >= 0) return *readPointer++;
    return Refill();
  }
  // The bytes NextByte would hand out before its next refill.
  size_t Span(unsigned char** next) const {
    *next = readPointer;
    return available > 0 ? static_cast<size_t>(available) : 0;
  }
  // Takes count bytes of the span, as count NextByte calls would.
  void Skip(size_t count) {
    readPointer += count;
    available -= static_cast<int64_t>(count);
  }

  // Where the input is, and back to it (the block is read again).
  ReaderMark Mark();
  void Restore(const ReaderMark& mark);

 private:
  friend struct ZipReaderProbe;  // tests set up the buffer by hand

  // The refill path of NextByte: -1 at the member's end.
  int Refill();
  // Whether the buffer holds the block starting at file position block of
  // the file that is open.
  bool Holds(int64_t block) const { return block == blockStart && blockOpens == volumes.Opens(); }
  // Takes the file's position as the start of the block about to be read.
  void StartBlockHere();

  ArchiveVolumes& volumes;
  int64_t blockStart = 0;          // file position of buffer[0]
  uint32_t blockOpens = 0;         // the volumes' Opens() when blockStart was taken
  unsigned char* readPointer = buffer;
  int64_t available = 0;           // bytes left from readPointer; <= 0: refill due
  int64_t memberRemaining = 0;     // member bytes not yet in the buffer
  int64_t deferredCount = 0;       // bytes after the member held back by the clamp
  unsigned char* deferredPointer = nullptr;
  int64_t trailerRemaining = 0;    // bytes held back at the member's end
  unsigned char buffer[kBlockSize] = {};
};
