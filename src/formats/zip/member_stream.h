// The stack a member's bytes climb through on their way to a decoder: the
// reader's bounded member bytes, then an optional cipher that decrypts them
// in place as they are handed out (the traditional cipher, or AES with its
// authentication code held back as the member's trailer). Stored copies and
// the Deflate decoders read from the top of it; neither knows whether a
// cipher is there.
//
// Every byte of the member's data passes the cipher once, in order: a span
// is decrypted when it is first lent, a byte that NextByte takes from beyond
// what was lent is decrypted alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/crypt/aes_member_cipher.h"
#include "formats/crypt/traditional_cipher.h"
#include "formats/zip/zip_reader.h"

class MemberStream {
 public:
  explicit MemberStream(ZipReader& raw) : raw_(raw) {}
  MemberStream(const MemberStream&) = delete;
  MemberStream& operator=(const MemberStream&) = delete;

  // A new member: its bytes are taken as they lie.
  void Plain() { Use(Cipher::None); }
  // The member's bytes after its header are decrypted with keys that the
  // header check has set.
  void DecryptWith(CipherKeys& keys);
  // The member's bytes are decrypted and authenticated by aes; its
  // authentication code, the last bytes, is the stream's trailer.
  void DecryptWith(AesMemberCipher& aes);
  bool IsEncrypted() const { return cipher_ != Cipher::None; }
  bool IsAes() const { return cipher_ == Cipher::Aes; }

  // The bounds of the member's data: Open before a decoder reads, Close after.
  void Open() { raw_.ClampToMember(); }
  void Close() { raw_.ReleaseMemberClamp(); }

  // The decoder's input (see formats/inflate/inflate.h): one byte, or -1 at
  // the member's end; a span of bytes ready in memory, and taking from it.
  int NextByte();
  size_t InputSpan(const unsigned char** next);
  void SkipInput(size_t count);
  // Copies up to count bytes; fewer only at the member's end.
  size_t Read(unsigned char* bytes, size_t count);

  // An AES member, once decoded: the data the decoder left are read through
  // the cipher, then its code is checked against the trailer. False when
  // they differ or the trailer is cut short.
  bool Authenticate();

 private:
  enum class Cipher { None, Traditional, Aes };
  void Use(Cipher cipher);
  void Decrypt(unsigned char* bytes, size_t count);

  ZipReader& raw_;
  Cipher cipher_ = Cipher::None;
  CipherKeys* keys_ = nullptr;
  AesMemberCipher* aes_ = nullptr;
  // Bytes at the front of the reader's span that are decrypted already.
  size_t plain_ = 0;
};
