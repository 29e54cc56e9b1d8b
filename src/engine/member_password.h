// Where encrypted members meet the password step of the cipher: the loop
// starts each run with BeginPasswordRun and asks PrepareMemberPassword before
// an encrypted member is written.
#pragma once

enum PasswordResult : int {
  PASSWORD_OK = 0,          // the member's keys are ready; NextByte decrypts
  PASSWORD_WRONG = 1,
  PASSWORD_NO_MEMORY = 5,
  PASSWORD_NOT_GIVEN = 9,   // prompt cancelled or left empty: the run ends
};

// Start of a run: the next encrypted member starts without a password copy.
void BeginPasswordRun();
// Reads and checks the current member's encryption header.
int PrepareMemberPassword();
