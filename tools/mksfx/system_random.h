// Unpredictable bytes from the operating system, for the salts of AES
// members: a salt that repeats with the same password repeats the keystream,
// so it must not come from a seeded generator. One implementation per host
// (system_random_posix.cpp, system_random_win32.cpp).
#pragma once
#include <cstddef>

namespace mksfx {

// Fills bytes with count random bytes; throws ToolError when the system
// gives none (a build must not go on with a guessable salt).
void FillSystemRandom(unsigned char* bytes, size_t count);

}  // namespace mksfx
