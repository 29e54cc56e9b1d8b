#include "formats/zip/archive_input.h"

#include <cstring>

void ArchiveInput::Reset() {
  blockStart = 0;
  blockOpens = volumes.Opens();
  readPointer = buffer;
  available = 0;
}

void ArchiveInput::Forget() {
  blockStart = -1;
  readPointer = buffer;
  available = 0;
}

void ArchiveInput::StartBlockHere() {
  blockStart = volumes.Position();
  blockOpens = volumes.Opens();
}

ZipStatus ArchiveInput::SeekTo(int64_t position) {
  const int64_t within = position % kBlockSize;
  const int64_t block = position - within;
  if (Holds(block)) {
    available += (readPointer - buffer) - within;
    readPointer = buffer + within;
    return ZR_OK;
  }
  volumes.Seek(block);
  StartBlockHere();
  const int got = volumes.Read(buffer, kBlockSize);
  available = got;
  readPointer = buffer;
  if (got <= 0) {
    available = 0;
    return ZR_EOF;
  }
  readPointer = buffer + within;
  available -= within;
  return ZR_OK;
}

bool ArchiveInput::SeekToHeader(int64_t position) {
  const int64_t within = position % kBlockSize;
  const int64_t block = position - within;
  if (Holds(block) && !volumes.IsMultiVolume()) {
    available += (readPointer - buffer) - within;
    readPointer = buffer + within;
    return true;
  }
  volumes.Seek(block);
  StartBlockHere();
  const int got = volumes.ReadSpanning(buffer, kBlockSize);
  if (got <= within) {
    available = 0;
    return false;
  }
  readPointer = buffer + within;
  available = got - within;
  return true;
}

const unsigned char* ArchiveInput::ReadWindowBefore(int64_t limit, int64_t searchLength, int64_t* length) {
  // The window is at most the end record's search window and a ZIP64
  // record, far less than a block: it comes in one read, so a record is
  // always seen whole and the choice among several can be made.
  const int64_t window = searchLength < limit ? searchLength : limit;
  blockStart = limit - window;
  blockOpens = volumes.Opens();
  volumes.Seek(blockStart);
  const int got = window > 0 ? volumes.Read(buffer, static_cast<uint32_t>(window)) : 0;
  *length = window;
  return got < window ? nullptr : buffer;
}

void ArchiveInput::StopAt(int64_t p, int64_t length) {
  readPointer = buffer + p;
  available = length - p;
}

int32_t ArchiveInput::ReadBytes(void* destination, int32_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  int32_t copied = 0;
  while (copied < count) {
    if (available <= 0) {
      int n = volumes.ReadSpanning(buffer, kBlockSize);
      if (n <= 0) {
        available = 0;
        return copied;
      }
      available = n;
      readPointer = buffer;
      blockStart += kBlockSize;
    }
    int64_t step = count - copied;
    if (step > available) step = available;
    std::memcpy(out + copied, readPointer, static_cast<size_t>(step));
    readPointer += step;
    available -= step;
    copied += static_cast<int32_t>(step);
  }
  return count;
}

bool ArchiveInput::SkipBytes(int32_t count) {
  // Read rather than seek: the bytes may run on into the next volume.
  unsigned char scratch[512];
  while (count > 0) {
    const int32_t step = count < 512 ? count : 512;
    if (ReadBytes(scratch, step) < step) return false;
    count -= step;
  }
  return true;
}

int ArchiveInput::Refill() {
  if (memberRemaining <= 0) {
    memberRemaining -= 1;
    available = 0;
    return -1;
  }
  int n = volumes.ReadSpanning(buffer, kBlockSize);
  available = n > 0 ? n : 0;
  if (n <= 0) return -1;
  blockStart += kBlockSize;
  readPointer = buffer;
  Clamp();
  if (available <= 0) return -1;  // a clamp that left nothing: the member has ended
  available -= 1;
  return *readPointer++;
}

void ArchiveInput::Clamp() {
  int64_t visible = static_cast<int32_t>(available);
  if (visible > memberRemaining) {
    int64_t keep = memberRemaining > 0 ? memberRemaining : 0;
    deferredCount = available - keep;
    deferredPointer = readPointer + keep;
    available = keep;
    memberRemaining -= keep;
  } else {
    deferredCount = 0;
    memberRemaining -= available;
  }
}

void ArchiveInput::Release() {
  if (available > 0) memberRemaining += available;
  if (deferredCount > 0) {
    int64_t rest = static_cast<int32_t>(static_cast<uint32_t>(memberRemaining));
    // Reads past the member's end (each -1) take nothing from the buffer, so
    // they must not move the pointer past bytes that follow the member.
    if (rest < 0) rest = 0;
    available = deferredCount + rest;
    readPointer = deferredPointer - rest;
    deferredCount = 0;
  } else if (available < 0) {
    available = 0;
  }
}

void ArchiveInput::HoldBack(int64_t trailerBytes) {
  memberRemaining -= trailerBytes;
  trailerRemaining = trailerBytes;
}

size_t ArchiveInput::ReadHeldBack(unsigned char* bytes, size_t count) {
  // The trailer follows the data; it is read under a clamp of its own,
  // which the member's end releases as it would the data's.
  Release();
  memberRemaining = trailerRemaining;
  trailerRemaining = 0;
  Clamp();
  return Take(bytes, count);
}

size_t ArchiveInput::Take(unsigned char* bytes, size_t count) {
  size_t got = 0;
  for (; got < count; ++got) {
    const int byte = NextByte();
    if (byte < 0) break;
    bytes[got] = static_cast<unsigned char>(byte);
  }
  return got;
}

ReaderMark ArchiveInput::Mark() {
  return {volumes.IsMultiVolume() ? -1 : volumes.Position(), blockStart, readPointer - buffer, available};
}

void ArchiveInput::Restore(const ReaderMark& mark) {
  // The block is read again rather than kept: members read since may have
  // used the buffer.
  volumes.Seek(mark.blockStart);
  StartBlockHere();
  volumes.ReadSpanning(buffer, kBlockSize);
  readPointer = buffer + mark.offset;
  available = mark.available;
  if (mark.filePosition >= 0) volumes.Seek(mark.filePosition);
}
