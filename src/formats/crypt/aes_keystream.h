// The counter-mode keystream of one AES member: block n is the encryption of
// n as a 16-byte little-endian number, from n = 1. It is made a chunk of
// counter blocks at a time, one call into the system per chunk.
//
// The system's block cipher is the slowest step of a large member (under
// Wine, the CryptoAPI's AES makes less keystream per second than the rest of
// the run reads, authenticates and writes), so once a member has passed
// helperAfter bytes a second thread makes the chunks ahead of the reader,
// with its own copy of the key, into a ring of kAesKeystreamSlots chunks.
// The two share the work: the reader takes a chunk the helper has made and
// makes any other itself, in a slot of its own (the next unclaimed one when
// the helper is behind, a copy of one the helper has not finished): it never
// waits for the helper. Smaller members never pay for the thread's start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/crypto_primitives.h"
#include "platform/helper_thread.h"

constexpr size_t kAesKeystreamChunk = 65536;
constexpr size_t kAesKeystreamSlots = 4;
// About where the helper's start (a thread and a key copy, some
// milliseconds under Wine) costs less than it saves.
constexpr uint64_t kAesHelperAfter = 2u << 20;

class AesKeystream {
 public:
  // chunkBytes: a multiple of kAesBlockSize. The tests make both small, to
  // cross every boundary of the ring with few bytes.
  explicit AesKeystream(size_t chunkBytes = kAesKeystreamChunk, uint64_t helperAfter = kAesHelperAfter);
  ~AesKeystream() { Stop(); }
  AesKeystream(const AesKeystream&) = delete;
  AesKeystream& operator=(const AesKeystream&) = delete;

  // Begins the keystream of a new member with its key (not null).
  void Start(std::unique_ptr<AesEcbEncryptor> aes);
  // XORs the next count bytes of keystream into bytes. False, now and for
  // the rest of the member, once the system refused a call.
  bool Apply(unsigned char* bytes, size_t count);
  // Ends the member: the helper is stopped and waited for, the key released
  // and the keystream wiped.
  void Stop();
  bool Started() const { return aes_ != nullptr; }
  bool HelperRunning() const { return helper_.Running(); }

 private:
  static unsigned long HelperBody(void* self);
  void HelperLoop();
  // Makes chunk index into slot with aes; false when the system refused.
  bool MakeChunk(AesEcbEncryptor& aes, uint64_t index, unsigned char* slot);
  // Makes chunk index the reader's, made by whichever thread gets it first.
  void TakeChunk(uint64_t index);
  // The reader's own slot comes first, then the helper's ring.
  unsigned char* Slot(uint64_t index) { return ring_.get() + (1 + index % kAesKeystreamSlots) * chunkBytes_; }

  const size_t chunkBytes_;
  const uint64_t helperAfter_;
  std::unique_ptr<unsigned char[]> ring_;
  std::unique_ptr<AesEcbEncryptor> aes_;
  std::unique_ptr<AesEcbEncryptor> helperAes_;  // used by the helper only
  HelperThread helper_;
  // The reader's side.
  struct Reader {
    const unsigned char* chunk;  // the chunk being read; null before the first
    size_t used;                 // bytes of it already applied
    uint64_t index;              // its index
    bool helperTried;
    bool failed;
  } reader_ = {};
  // Shared with the helper, under its lock.
  struct Shared {
    uint64_t nextUnclaimed;              // the first chunk nobody makes yet
    uint64_t readerAt;                   // the chunk the reader holds
    uint64_t made[kAesKeystreamSlots];   // per slot: 1 + the index of the chunk the helper finished there
    bool stop;
    bool helperFailed;
  } shared_ = {};
};
