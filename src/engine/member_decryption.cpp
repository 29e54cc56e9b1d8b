// The password step for an encrypted member of the archive being extracted:
// its 12-byte encryption header is read, a password is found (the one tried
// last, else the one kept for the process, else one from the observer) and
// checked, and from then on the member's bytes are decrypted in the input
// buffer as they arrive.
//
// The plain password exists in three places only for as long as it serves:
// the wide copy taken out of the protected store (wiped before AskPassword
// returns, on every way out), the narrow copy the keys are made from (kept
// for the members that follow, wiped when the archive's processing ends), and
// the cipher's copy of the header check (no plain text, only keys).
#include <cstring>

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

void ExtractionRun::DecryptBlock(unsigned char* bytes, int64_t count) {
  if (count > 0) DecryptBytes(memberKeys, bytes, static_cast<size_t>(count));
}

// Reads the 12 header bytes without decrypting them; a header cut short by
// the member's end reads as 0xFF and will not pass the check.
void ExtractionRun::ReadEncryptionHeader(unsigned char (&header)[kEncryptionHeaderSize]) {
  ZipReader& r = reader;
  MemberEntry* entry = r.currentEntry;
  if (entry) entry->bits &= ~MEMBER_ENCRYPTED;
  r.ClampToMember();
  for (unsigned char& byte : header) {
    int got = r.NextByte();
    byte = got < 0 ? 0xFF : static_cast<unsigned char>(got);
  }
  r.ReleaseMemberClamp();
  if (entry) entry->bits |= MEMBER_ENCRYPTED;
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
  unsigned char header[kEncryptionHeaderSize] = {};
  if (!r.aesMember) ReadEncryptionHeader(header);
  if (firstEncrypted) {
    firstEncrypted = false;
    FreePasswordBuffer();
  }
  if (passwordCopyHeld) {
    if (r.aesMember || CheckWithPassword(header)) return PasswordResult::Ready;
  } else {
    std::memset(passwordCopy, 0, sizeof(passwordCopy));
    passwordCopyHeld = true;
  }
  if (AskPassword(passwordCopy, sizeof(passwordCopy)) == -2) return PasswordResult::NotGiven;
  if (r.aesMember || CheckWithPassword(header)) return PasswordResult::Ready;
  return PasswordResult::Wrong;
}
