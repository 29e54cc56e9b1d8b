// The password step for encrypted members, as far as the program has one:
// without the cipher no header can be checked, so every encrypted member is
// refused as if its password were wrong. Nothing undecrypted is ever written.
#include "extract/member_password.h"

void BeginPasswordRun() {}

int PrepareMemberPassword() { return PASSWORD_WRONG; }
