// The password step of the extraction. The plain password exists in three
// places only for as long as it serves: the wide copy taken out of the
// protected store (wiped before AskPassword returns, on every way out), the
// narrow copy the keys are made from (kept for the members that follow,
// wiped when the archive's processing ends), and the cipher's copy of the
// header check (no plain text, only keys).
#include "engine/member_decryption.h"

#include <cstring>
#include <new>

#include "platform/protected_text.h"
#include "formats/crypt/traditional_cipher.h"
#include "ui/dialogs/password_dialog.h"
#include "platform/strings.h"
#include "platform/win_handles.h"
#include "formats/zip/archive_input.h"
#include "formats/zip/zip_reader.h"

namespace {

CipherKeys memberKeys;       // the running keys of the member being read
char* passwordCopy;          // kPasswordBufferBytes, or null
bool firstEncrypted;         // no encrypted member met yet in this run

// NextByte's hook: every block it loads for an encrypted member.
void DecryptBlock(unsigned char* bytes, int64_t count) {
  if (count > 0) DecryptBytes(memberKeys, bytes, static_cast<size_t>(count));
}

// Reads the 12 header bytes without decrypting them; a header cut short by
// the member's end reads as 0xFF and will not pass the check.
void ReadEncryptionHeader(unsigned char (&header)[kEncryptionHeaderSize]) {
  ZipReader& r = zipReader;
  MemberEntry* entry = r.currentEntry;
  if (entry) entry->bits &= ~MEMBER_ENCRYPTED;
  ClampToMember();
  for (unsigned char& byte : header) {
    int got = NextByte();
    byte = got < 0 ? 0xFF : static_cast<unsigned char>(got);
  }
  ReleaseMemberClamp();
  if (entry) entry->bits |= MEMBER_ENCRYPTED;
}

// Checks header with the password copy; on success the member's bytes that
// are already in the buffer are decrypted and the refill hook is set.
bool CheckWithPassword(const unsigned char (&header)[kEncryptionHeaderSize]) {
  ZipReader& r = zipReader;
  bool dataDescriptor = (r.local.flags & 0x0008) != 0;
  unsigned char check = HeaderCheckByte(dataDescriptor, r.local.dosTime, r.local.crc);
  if (!CheckEncryptionHeader(memberKeys, passwordCopy, header, check)) return false;
  int64_t inBuffer = r.available < r.memberRemaining ? r.available : r.memberRemaining;
  if (inBuffer > 0) DecryptBytes(memberKeys, r.readPointer, static_cast<size_t>(inBuffer));
  r.decryptBlock = DecryptBlock;
  return true;
}

}  // namespace

void StartPasswordRun() { firstEncrypted = true; }

void FreePasswordBuffer() {
  if (passwordCopy != nullptr) {
    WipeBuffer(passwordCopy, kPasswordBufferBytes);
    delete[] passwordCopy;
    passwordCopy = nullptr;
  }
  WipeBuffer(&memberKeys, sizeof(memberKeys));
}

int AskPassword(char* buffer, size_t size) {
  if (size == 0) return -2;
  buffer[0] = 0;
  ProtectedText asked;
  if (!PromptForPassword(zipReader.memberName, asked)) return -2;
  wchar_t plain[ProtectedText::kChars];
  // Wiped also when the protection fails and aborts the run.
  ScopeExit wipe([&plain] { WipeBuffer(plain, sizeof(plain)); });
  asked.GetText(plain, ProtectedText::kChars);
  size_t narrowSize = size < ProtectedText::kChars ? size : ProtectedText::kChars;
  // A text that does not fit is cut; what fits is used.
  ToNarrow(plain, buffer, narrowSize);
  return buffer[0] != 0 ? 0 : -2;
}

int PreparePassword() {
  ZipReader& r = zipReader;
  unsigned char header[kEncryptionHeaderSize] = {};
  if (!r.aesMember) ReadEncryptionHeader(header);
  if (firstEncrypted) {
    firstEncrypted = false;
    FreePasswordBuffer();
  }
  if (passwordCopy != nullptr) {
    if (r.aesMember || CheckWithPassword(header)) return PASSWORD_READY;
  } else {
    passwordCopy = new (std::nothrow) char[kPasswordBufferBytes];
    if (passwordCopy == nullptr) return PASSWORD_NO_BUFFER;
    std::memset(passwordCopy, 0, kPasswordBufferBytes);
  }
  if (AskPassword(passwordCopy, kPasswordBufferBytes) == -2) return PASSWORD_NONE_GIVEN;
  if (r.aesMember || CheckWithPassword(header)) return PASSWORD_READY;
  return PASSWORD_MISMATCH;
}
