// The password step for encrypted members, handed to the cipher's side. The
// two sets of result numbers are the same; the asserts keep them so.
#include "engine/member_password.h"

#include "engine/member_decryption.h"

static_assert(int{PASSWORD_OK} == int{PASSWORD_READY} && int{PASSWORD_WRONG} == int{PASSWORD_MISMATCH} &&
              int{PASSWORD_NO_MEMORY} == int{PASSWORD_NO_BUFFER} &&
              int{PASSWORD_NOT_GIVEN} == int{PASSWORD_NONE_GIVEN});

void BeginPasswordRun() { StartPasswordRun(); }

int PrepareMemberPassword() { return PreparePassword(); }
