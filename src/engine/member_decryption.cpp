// The password step for an encrypted member of the archive being extracted:
// its encryption header is read (12 bytes for the traditional cipher, the
// salt and verifier for AES), a password is found (the one tried last, else
// the one kept for the process, else one from the observer) and checked, and
// from then on the member's bytes are decrypted in the input buffer as they
// arrive. An AES member ends with its authentication code, which the input
// never hands to the decoder: it is read and compared once the member has
// been decoded, before anything is put in place.
//
// The plain password exists in three places only for as long as it serves:
// the wide copy taken out of the protected store (wiped before AskPassword
// returns, on every way out), the narrow copy the keys are made from (kept
// for the members that follow, wiped when the archive's processing ends), and
// the cipher's copy of the header check (no plain text, only keys). AES
// keys exist in plain only inside AesMemberCipher::Start.
#include <cstring>
#include <memory>

#include "engine/extraction_run.h"
#include "platform/strings.h"

namespace {

// Wipes a buffer when the scope ends, however it ends.
class WipeOnExit {
 public:
  WipeOnExit(void* data, size_t bytes) : data_(data), bytes_(bytes) {}
  ~WipeOnExit() { WipeBuffer(data_, bytes_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* data_;
  size_t bytes_;
};

}  // namespace

bool ExtractionRun::IsAesMember() const {
  return reader.currentEntry && (reader.currentEntry->bits & MEMBER_AES);
}

void ExtractionRun::DecryptBlock(unsigned char* bytes, int64_t count) {
  if (count <= 0) return;
  if (IsAesMember() && aesCipher)
    aesCipher->Decrypt(bytes, static_cast<size_t>(count));
  else
    DecryptBytes(memberKeys, bytes, static_cast<size_t>(count));
}

// The refill decrypts only members marked encrypted, so the mark is lifted
// while bytes that are not ciphertext are read.
size_t ExtractionRun::ReadRawMemberBytes(unsigned char* bytes, size_t count) {
  ZipReader& r = reader;
  MemberEntry* entry = r.currentEntry;
  const uint32_t bits = entry ? entry->bits : 0;
  if (entry) entry->bits &= ~MEMBER_ENCRYPTED;
  size_t got = 0;
  for (; got < count; ++got) {
    const int byte = r.NextByte();
    if (byte < 0) break;
    bytes[got] = static_cast<unsigned char>(byte);
  }
  if (entry) entry->bits = bits;
  return got;
}

// Reads the 12 header bytes without decrypting them; a header cut short by
// the member's end reads as 0xFF and will not pass the check.
void ExtractionRun::ReadEncryptionHeader(unsigned char (&header)[kEncryptionHeaderSize]) {
  ZipReader& r = reader;
  std::memset(header, 0xFF, sizeof(header));
  r.ClampToMember();
  ReadRawMemberBytes(header, sizeof(header));
  r.ReleaseMemberClamp();
}

// On success the authentication code is taken out of what the input hands
// to the decoder, the ciphertext already in the buffer is decrypted and the
// refill hook is set.
PasswordResult ExtractionRun::CheckAesPassword(const unsigned char* salt,
                                               const unsigned char (&verifier)[kAesVerifierSize]) {
  ZipReader& r = reader;
  if (!aesCipher) aesCipher = std::make_unique<AesMemberCipher>();
  const AesKeyResult keys =
      aesCipher->Start(r.aesStrength, reinterpret_cast<const unsigned char*>(passwordCopy),
                       std::strlen(passwordCopy), salt, verifier);
  if (keys == AesKeyResult::WrongPassword) return PasswordResult::Wrong;
  if (keys != AesKeyResult::Ready) return PasswordResult::NoCipher;
  r.memberRemaining -= static_cast<int64_t>(kAesAuthCodeSize);
  const int64_t inBuffer = r.available < r.memberRemaining ? r.available : r.memberRemaining;
  if (inBuffer > 0) aesCipher->Decrypt(r.readPointer, static_cast<size_t>(inBuffer));
  r.decryptor = this;
  return PasswordResult::Ready;
}

bool ExtractionRun::AuthenticateAesMember() {
  ZipReader& r = reader;
  // The decoder may stop short of the last ciphertext bytes (anything after
  // the final Deflate block), but the code covers every one: the rest is
  // read through, and the refill authenticates it on the way.
  for (;;) {
    if (r.available > 0) {
      r.readPointer += r.available;
      r.available = 0;
    }
    if (r.NextByte() < 0) break;
  }
  // The code follows the ciphertext; it is read under a clamp of its own,
  // which the member's end releases as it would the data's.
  r.ReleaseMemberClamp();
  r.memberRemaining = static_cast<int64_t>(kAesAuthCodeSize);
  r.ClampToMember();
  unsigned char code[kAesAuthCodeSize] = {};
  const bool whole = ReadRawMemberBytes(code, sizeof(code)) == sizeof(code);
  return aesCipher->Authenticate(code) && whole;
}

bool ExtractionRun::MemberCheckFailed(uint32_t crc) {
  ZipReader& r = reader;
  const bool crcFailed = crc != r.local.crc;
  if (!IsAesMember() || !aesCipher) return crcFailed;
  // A stopped run throws the member away anyway; reading the rest of its
  // ciphertext would only delay the stop.
  if (observer.StopRequested()) {
    aesCipher->Clear();
    return true;
  }
  const bool authentic = AuthenticateAesMember();
  return !authentic || (r.aesVersion1 && crcFailed);
}

// Checks header with the password copy; on success the member's bytes that
// are already in the buffer are decrypted and the refill hook is set.
bool ExtractionRun::CheckWithPassword(const unsigned char (&header)[kEncryptionHeaderSize]) {
  ZipReader& r = reader;
  bool dataDescriptor = (r.local.flags & 0x0008) != 0;
  unsigned char check = HeaderCheckByte(dataDescriptor, r.local.dosTime, r.local.crc);
  // Writers of streamed members differ on the check byte: the time's high
  // byte or the CRC's. Either is accepted; the CRC still catches a wrong
  // password that passes by chance.
  const uint32_t crc = r.currentEntry ? r.currentEntry->crc : r.local.crc;
  if (!CheckEncryptionHeader(memberKeys, passwordCopy, header, check) &&
      !(dataDescriptor && CheckEncryptionHeader(memberKeys, passwordCopy, header,
                                                HeaderCheckByte(false, r.local.dosTime, crc))))
    return false;
  int64_t inBuffer = r.available < r.memberRemaining ? r.available : r.memberRemaining;
  if (inBuffer > 0) DecryptBytes(memberKeys, r.readPointer, static_cast<size_t>(inBuffer));
  r.decryptor = this;
  return true;
}

void ExtractionRun::StartPasswordRun() { firstEncrypted = true; }

void ExtractionRun::FreePasswordBuffer() {
  WipeBuffer(passwordCopy, sizeof(passwordCopy));
  passwordCopyHeld = false;
  WipeBuffer(&memberKeys, sizeof(memberKeys));
  if (aesCipher) aesCipher->Clear();
}

int ExtractionRun::AskPassword(char* buffer, size_t size) {
  if (size == 0) return -2;
  buffer[0] = 0;
  // The password kept for the process (given beforehand or typed at an
  // earlier prompt) answers without a question.
  if (!password.IsPresent()) {
    ProtectedText typed;
    if (!observer.AskPassword(reader.memberName, typed) || !typed.IsPresent()) return -2;
    password = typed;
  }
  wchar_t plain[ProtectedText::kChars];
  // Wiped also when the protection fails and aborts the run.
  WipeOnExit wipe(plain, sizeof(plain));
  password.GetText(plain, ProtectedText::kChars);
  size_t narrowSize = size < ProtectedText::kChars ? size : ProtectedText::kChars;
  // A text that does not fit is cut; what fits is used.
  ToNarrow(plain, buffer, narrowSize);
  return buffer[0] != 0 ? 0 : -2;
}

PasswordResult ExtractionRun::PreparePassword() {
  ZipReader& r = reader;
  const bool aes = IsAesMember();
  unsigned char header[kEncryptionHeaderSize] = {};
  // An AES member's salt, then its verifier.
  unsigned char salt[kAesMaxSaltSize] = {};
  unsigned char verifier[kAesVerifierSize] = {};
  if (aes) {
    const size_t saltSize = AesSaltSize(r.aesStrength);
    if (saltSize == 0 || r.memberRemaining < static_cast<int64_t>(AesOverhead(r.aesStrength)))
      return PasswordResult::Damaged;
    r.ClampToMember();
    ReadRawMemberBytes(salt, saltSize);
    ReadRawMemberBytes(verifier, sizeof(verifier));
    r.ReleaseMemberClamp();
  } else {
    ReadEncryptionHeader(header);
  }
  if (firstEncrypted) {
    firstEncrypted = false;
    FreePasswordBuffer();
  }
  PasswordResult outcome = PasswordResult::Wrong;
  auto tryPassword = [&] {
    if (aes)
      outcome = CheckAesPassword(salt, verifier);
    else
      outcome = CheckWithPassword(header) ? PasswordResult::Ready : PasswordResult::Wrong;
    return outcome != PasswordResult::Wrong;
  };
  if (passwordCopyHeld) {
    if (tryPassword()) return outcome;
  } else {
    std::memset(passwordCopy, 0, sizeof(passwordCopy));
    passwordCopyHeld = true;
  }
  if (AskPassword(passwordCopy, sizeof(passwordCopy)) == -2) return PasswordResult::NotGiven;
  tryPassword();
  return outcome;
}
