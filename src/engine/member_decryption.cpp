// The password step for an encrypted member of the archive being extracted:
// its encryption header is read (12 bytes for the traditional cipher, the
// salt and verifier for AES) through the reader as it lies in the archive, a
// password is found (the one tried last, else the one kept for the process,
// else one from the observer) and checked, and the member's stream is given
// the cipher that decrypts the rest. An AES member ends with its
// authentication code, the stream's trailer, which the decoder never sees:
// it is checked once the member has been decoded, before anything is put in
// place.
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

// On success the stream decrypts the member's data with the keys, and holds
// its authentication code back as the trailer.
PasswordResult ExtractionRun::CheckAesPassword(const unsigned char* salt,
                                               const unsigned char (&verifier)[kAesVerifierSize]) {
  if (!aesCipher) aesCipher = std::make_unique<AesMemberCipher>();
  const AesKeyResult keys =
      aesCipher->Start(reader.AesStrength(), reinterpret_cast<const unsigned char*>(passwordCopy),
                       std::strlen(passwordCopy), salt, verifier);
  if (keys == AesKeyResult::WrongPassword) return PasswordResult::Wrong;
  if (keys != AesKeyResult::Ready) return PasswordResult::NoCipher;
  stream.DecryptWith(*aesCipher);
  return PasswordResult::Ready;
}

bool ExtractionRun::MemberCheckFailed(uint32_t crc) {
  const bool crcFailed = crc != reader.Local().crc;
  if (!stream.IsAes()) return crcFailed;
  // A stopped run throws the member away anyway; reading the rest of its
  // ciphertext would only delay the stop.
  if (observer.StopRequested()) {
    aesCipher->Clear();
    return true;
  }
  const bool authentic = stream.Authenticate();
  TakeVolumeEvents();
  return !authentic || (reader.AesVersion1() && crcFailed);
}

// Checks header with the password copy; on success the stream decrypts the
// member's data with the keys the check left.
bool ExtractionRun::CheckWithPassword(const unsigned char (&header)[kEncryptionHeaderSize], uint32_t crc) {
  const LocalHeader& local = reader.Local();
  bool dataDescriptor = (local.flags & 0x0008) != 0;
  unsigned char check = HeaderCheckByte(dataDescriptor, local.dosTime, local.crc);
  // Writers of streamed members differ on the check byte: the time's high
  // byte or the CRC's. Either is accepted; the CRC still catches a wrong
  // password that passes by chance.
  if (!CheckEncryptionHeader(memberKeys, passwordCopy, header, check) &&
      !(dataDescriptor && CheckEncryptionHeader(memberKeys, passwordCopy, header,
                                                HeaderCheckByte(false, local.dosTime, crc))))
    return false;
  stream.DecryptWith(memberKeys);
  return true;
}

void ExtractionRun::StartPasswordRun() { firstEncrypted = true; }

void ExtractionRun::FreePasswordBuffer() {
  WipeBuffer(passwordCopy, sizeof(passwordCopy));
  passwordCopyHeld = false;
  WipeBuffer(&memberKeys, sizeof(memberKeys));
  if (aesCipher) aesCipher->Clear();
}

bool ExtractionRun::AskPassword(char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  // The password kept for the process (given beforehand or typed at an
  // earlier prompt) answers without a question.
  if (!password.IsPresent()) {
    ProtectedText typed;
    if (!observer.AskPassword(memberName, typed) || !typed.IsPresent()) return false;
    password = typed;
  }
  wchar_t plain[ProtectedText::kChars];
  // Wiped also when the protection fails and aborts the run.
  WipeOnExit wipe(plain, sizeof(plain));
  password.GetText(plain, ProtectedText::kChars);
  size_t narrowSize = size < ProtectedText::kChars ? size : ProtectedText::kChars;
  // A text that does not fit is cut; what fits is used.
  ToNarrow(plain, buffer, narrowSize);
  return buffer[0] != 0;
}

PasswordResult ExtractionRun::PreparePassword(const MemberEntry& entry) {
  const bool aes = (entry.bits & MEMBER_AES) != 0;
  // The traditional header, or an AES member's salt and then its verifier,
  // as they lie in the archive. A header cut short by the member's end reads
  // as 0xFF and will not pass the check.
  unsigned char header[kEncryptionHeaderSize];
  std::memset(header, 0xFF, sizeof(header));
  unsigned char salt[kAesMaxSaltSize] = {};
  unsigned char verifier[kAesVerifierSize] = {};
  if (aes) {
    const int strength = reader.AesStrength();
    const size_t saltSize = AesSaltSize(strength);
    if (saltSize == 0 || reader.MemberBytesLeft() < static_cast<int64_t>(AesOverhead(strength)))
      return PasswordResult::Damaged;
    unsigned char head[kAesMaxSaltSize + kAesVerifierSize] = {};
    reader.ReadMemberHead(head, saltSize + kAesVerifierSize);
    TakeVolumeEvents();
    std::memcpy(salt, head, saltSize);
    std::memcpy(verifier, head + saltSize, kAesVerifierSize);
  } else {
    reader.ReadMemberHead(header, sizeof(header));
    TakeVolumeEvents();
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
      outcome = CheckWithPassword(header, entry.crc) ? PasswordResult::Ready : PasswordResult::Wrong;
    return outcome != PasswordResult::Wrong;
  };
  if (passwordCopyHeld) {
    if (tryPassword()) return outcome;
  } else {
    std::memset(passwordCopy, 0, sizeof(passwordCopy));
    passwordCopyHeld = true;
  }
  if (!AskPassword(passwordCopy, sizeof(passwordCopy))) return PasswordResult::NotGiven;
  tryPassword();
  return outcome;
}
