// The functions of Windows CNG (bcrypt.dll) that this program uses, loaded at
// run time from the system folder. bcrypt.dll is not one of the DLLs the
// system always takes from its own folder: imported by name, it would be
// looked for first beside setup.exe, in a download folder where anyone may
// have dropped one.
#pragma once
#include <windows.h>
#include <bcrypt.h>

struct BcryptLibrary {
  // decltype keeps each pointer's type that of the system's declaration,
  // without importing the function.
  decltype(&::BCryptOpenAlgorithmProvider) openAlgorithmProvider;
  decltype(&::BCryptCloseAlgorithmProvider) closeAlgorithmProvider;
  decltype(&::BCryptCreateHash) createHash;
  decltype(&::BCryptHashData) hashData;
  decltype(&::BCryptFinishHash) finishHash;
  decltype(&::BCryptDestroyHash) destroyHash;
  decltype(&::BCryptDeriveKeyPBKDF2) deriveKeyPbkdf2;
  decltype(&::BCryptGenRandom) genRandom;
};

// The functions, loaded on the first call; null when the library or any of
// them is missing (the callers then act as when the system refuses). The
// library stays loaded until the process ends.
const BcryptLibrary* Bcrypt();
