// The password step for an encrypted member of the archive being extracted:
// its 12-byte encryption header is read, a password is found (the one tried
// last, else one from the prompt) and checked, and from then on the member's
// bytes are decrypted in the input buffer as they arrive.
#pragma once
#include <cstddef>

enum PasswordStatus : int {
  PASSWORD_READY = 0,       // the keys are set; NextByte hands out plain bytes
  PASSWORD_MISMATCH = 1,    // the header check failed with the password asked for
  PASSWORD_NO_BUFFER = 5,   // no memory for the password copy
  PASSWORD_NONE_GIVEN = 9,  // prompt cancelled or left empty
};

// Capacity of the narrow password copy; at most 127 characters are used.
constexpr size_t kPasswordBufferBytes = 129;

// Start of an extraction run: the first encrypted member drops any password
// copy a previous run left.
void StartPasswordRun();
// Reads and checks the current member's encryption header (zipReader: the
// local header just read, the input on the member's data). PasswordStatus.
int PreparePassword();
// Wipes and frees the narrow password copy (end of the archive's processing).
void FreePasswordBuffer();
// Asks PromptForPassword for the password of the current member and puts it
// into buffer in the ANSI code page (at most 128 bytes with the terminator).
// 0 when a non-empty password came, -2 otherwise (buffer then empty).
int AskPassword(char* buffer, size_t size);
