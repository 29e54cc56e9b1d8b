// The seed of a run's temporary file names. Members are written under a
// temporary name in the folder where they belong; a name somebody can guess
// beforehand lets them plant a link or a file there, so the seed comes from
// the system's cryptographic random generator.
#pragma once
#include <cstdint>

// 32 random bits; when the generator fails, the process id and the tick count
// (unique between processes, not secret).
uint32_t TemporaryNameSeed();
