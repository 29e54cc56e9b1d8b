// bcrypt.dll's functions, looked up once. All or nothing: a table with a gap
// would fail somewhere in the middle of a member instead of at its start.
#include "platform/bcrypt_library.h"

#include "platform/system_library.h"

namespace {

BcryptLibrary functions;
bool loadTried = false;
bool complete = false;

bool Load() {
  const HMODULE module = LoadSystemLibrary(L"bcrypt.dll");
  return FindFunction(module, "BCryptOpenAlgorithmProvider", functions.openAlgorithmProvider) &&
         FindFunction(module, "BCryptCloseAlgorithmProvider", functions.closeAlgorithmProvider) &&
         FindFunction(module, "BCryptCreateHash", functions.createHash) &&
         FindFunction(module, "BCryptHashData", functions.hashData) &&
         FindFunction(module, "BCryptFinishHash", functions.finishHash) &&
         FindFunction(module, "BCryptDestroyHash", functions.destroyHash) &&
         FindFunction(module, "BCryptDeriveKeyPBKDF2", functions.deriveKeyPbkdf2) &&
         FindFunction(module, "BCryptGenRandom", functions.genRandom);
}

}  // namespace

const BcryptLibrary* Bcrypt() {
  if (!loadTried) {
    loadTried = true;
    complete = Load();
  }
  return complete ? &functions : nullptr;
}
