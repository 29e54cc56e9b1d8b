/*
 * Hands a member's bytes to a decoder, deciphering them inside the reader's own buffer. InputSpan
 * lends what is ready and decrypts its new part, SkipInput consumes it, and NextByte fetches
 * single bytes; Read and Authenticate loop over these three. They share plain_, the count of
 * unread bytes already decrypted, so the cipher must be chosen before the first read.
 */
#include "formats/zip/member_stream.h"

#include <cstring>

void MemberStream::Use(Cipher cipher) {
  cipher_ = cipher;
  // A count left from an earlier member would let that many bytes of this one through undecrypted.
  plain_ = 0;
}

void MemberStream::DecryptWith(CipherKeys& keys) {
  keys_ = &keys;
  Use(Cipher::Traditional);
}

void MemberStream::DecryptWith(AesMemberCipher& aes) {
  aes_ = &aes;
  Use(Cipher::Aes);
  raw_.HoldBackTrailer(static_cast<int64_t>(kAesAuthCodeSize));
}

void MemberStream::Decrypt(unsigned char* bytes, size_t count) {
  if (count == 0) return;
  if (cipher_ == Cipher::Aes)
    aes_->Decrypt(bytes, count);
  else if (cipher_ == Cipher::Traditional)
    DecryptBytes(*keys_, bytes, count);
}

int MemberStream::NextByte() {
  if (plain_ > 0) {
    --plain_;
    return raw_.NextByte();
  }
  const int byte = raw_.NextByte();
  if (byte < 0 || cipher_ == Cipher::None) return byte;
  unsigned char one = static_cast<unsigned char>(byte);
  Decrypt(&one, 1);
  return one;
}

size_t MemberStream::InputSpan(const unsigned char** next) {
  unsigned char* span = nullptr;
  const size_t count = raw_.Span(&span);
  *next = span;
  // After a span of 100 and a skip of 30, plain_ is 70; if the next span holds 90, only its last
  // 20 are decrypted.
  if (cipher_ != Cipher::None && count > plain_) {
    // The reader lends its own buffer: the bytes are decrypted where they lie.
    Decrypt(span + plain_, count - plain_);
    plain_ = count;
  }
  return count;
}

void MemberStream::SkipInput(size_t count) {
  raw_.Skip(count);
  plain_ = count < plain_ ? plain_ - count : 0;
}

size_t MemberStream::Read(unsigned char* bytes, size_t count) {
  size_t copied = 0;
  while (copied < count) {
    const unsigned char* next = nullptr;
    size_t step = InputSpan(&next);
    if (step > 0) {
      if (step > count - copied) step = count - copied;
      std::memcpy(bytes + copied, next, step);
      SkipInput(step);
      copied += step;
      continue;
    }
    const int byte = NextByte();
    if (byte < 0) break;
    bytes[copied++] = static_cast<unsigned char>(byte);
  }
  return copied;
}

bool MemberStream::Authenticate() {
  // The decoder may stop short of the last ciphertext bytes (anything after
  // the final Deflate block), but the code covers every one: the rest is
  // read through the cipher.
  for (;;) {
    const unsigned char* next = nullptr;
    SkipInput(InputSpan(&next));
    if (NextByte() < 0) break;
  }
  unsigned char code[kAesAuthCodeSize] = {};
  const bool whole = raw_.ReadTrailer(code, sizeof(code)) == sizeof(code);
  // A short trailer leaves zeros at the end of code, so a match counts only when whole holds too.
  return aes_->Authenticate(code) && whole;
}
