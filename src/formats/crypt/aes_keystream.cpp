// The counter-mode keystream, shared between the reader and a helper thread
// for large members (see the header).
#include "formats/crypt/aes_keystream.h"

#include <cstring>
#include <utility>

#include "platform/protected_text.h"

AesKeystream::AesKeystream(size_t chunkBytes, uint64_t helperAfter)
    : chunkBytes_(chunkBytes), helperAfter_(helperAfter) {}

void AesKeystream::Start(std::unique_ptr<AesEcbEncryptor> aes) {
  Stop();
  // Left as it comes: every byte is written before it is read.
  if (!ring_) ring_.reset(new unsigned char[chunkBytes_ * (kAesKeystreamSlots + 1)]);
  aes_ = std::move(aes);
}

void AesKeystream::Stop() {
  if (helper_.Running()) {
    helper_.Lock();
    shared_.stop = true;
    helper_.WakeAll();
    helper_.Unlock();
    helper_.Join();
  }
  // Only the reader's own chunk when the helper never ran: a run of many
  // small members would otherwise wipe the whole ring for each.
  if (reader_.chunk != nullptr)
    WipeBuffer(ring_.get(), (helperAes_ ? kAesKeystreamSlots + 1 : 1) * chunkBytes_);
  aes_.reset();
  helperAes_.reset();
  reader_ = {};
  shared_ = {};
}

// A member would need 2^68 bytes before the upper eight bytes of the counter
// changed, so they stay zero.
bool AesKeystream::MakeChunk(AesEcbEncryptor& aes, uint64_t index, unsigned char* slot) {
  uint64_t counter = 1 + index * (chunkBytes_ / kAesBlockSize);
  for (size_t at = 0; at < chunkBytes_; at += kAesBlockSize) {
    uint64_t value = counter++;
    for (size_t i = 0; i < 8; ++i, value >>= 8) slot[at + i] = static_cast<unsigned char>(value);
    std::memset(slot + at + 8, 0, kAesBlockSize - 8);
  }
  return aes.EncryptBlocks(slot, slot, chunkBytes_);
}

unsigned long AesKeystream::HelperBody(void* self) {
  static_cast<AesKeystream*>(self)->HelperLoop();
  return 0;
}

// Makes the first unclaimed chunk while its slot is free (the reader's own
// chunk and the ones before it are not), until told to stop.
void AesKeystream::HelperLoop() {
  helper_.Lock();
  for (;;) {
    while (!shared_.stop && shared_.nextUnclaimed >= shared_.readerAt + kAesKeystreamSlots) helper_.Wait();
    if (shared_.stop) break;
    const uint64_t index = shared_.nextUnclaimed++;
    helper_.Unlock();
    const bool made = MakeChunk(*helperAes_, index, Slot(index));
    helper_.Lock();
    if (!made) shared_.helperFailed = true;
    shared_.made[index % kAesKeystreamSlots] = index + 1;
    helper_.WakeAll();
  }
  helper_.Unlock();
}

// The reader makes its chunks in a slot of its own, never in the ring: the
// helper may still be writing any ring slot but the ones of chunks it has
// finished, since on a busy machine it can lose its core for milliseconds
// while the reader goes on (the reader never waits for it).
void AesKeystream::TakeChunk(uint64_t index) {
  bool mine = true;
  if (!reader_.helperTried && index * chunkBytes_ >= helperAfter_) {
    reader_.helperTried = true;
    // This chunk is the reader's; the helper begins with the next one.
    // Without a key copy or a thread the reader goes on alone.
    shared_.readerAt = index;
    shared_.nextUnclaimed = index + 1;
    helperAes_ = aes_->Duplicate();
    if (helperAes_ && !helper_.Start(&AesKeystream::HelperBody, this)) helperAes_.reset();
  } else if (helper_.Running()) {
    helper_.Lock();
    // The slot of the chunk before is free now.
    shared_.readerAt = index;
    helper_.WakeAll();
    if (shared_.made[index % kAesKeystreamSlots] == index + 1)
      mine = false;
    else if (shared_.nextUnclaimed <= index)
      shared_.nextUnclaimed = index + 1;  // the helper is behind: it skips what the reader makes
    if (shared_.helperFailed) reader_.failed = true;
    helper_.Unlock();
  }
  unsigned char* chunk = mine ? ring_.get() : Slot(index);
  if (mine && !MakeChunk(*aes_, index, chunk)) reader_.failed = true;
  reader_.chunk = chunk;
  reader_.index = index;
  reader_.used = 0;
}

bool AesKeystream::Apply(unsigned char* bytes, size_t count) {
  if (!aes_) return false;
  while (count > 0) {
    if (reader_.chunk == nullptr)
      TakeChunk(0);
    else if (reader_.used == chunkBytes_)
      TakeChunk(reader_.index + 1);
    size_t step = chunkBytes_ - reader_.used;
    if (step > count) step = count;
    const unsigned char* key = reader_.chunk + reader_.used;
    size_t i = 0;
    // Eight bytes at a time; memcpy keeps it free of alignment assumptions.
    for (; i + 8 <= step; i += 8) {
      uint64_t data;
      uint64_t stream;
      std::memcpy(&data, bytes + i, 8);
      std::memcpy(&stream, key + i, 8);
      data ^= stream;
      std::memcpy(bytes + i, &data, 8);
    }
    for (; i < step; ++i) bytes[i] ^= key[i];
    reader_.used += step;
    bytes += step;
    count -= step;
  }
  return !reader_.failed;
}
