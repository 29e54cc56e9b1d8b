// Split archives: the end records and the central directory come from the
// file the run started with; members are read from the volumes beside it,
// name.z01, name.z02, ... and name.zip for the last. Reads that run over the
// end of a volume continue at the start of the next one.
#pragma once
#include <cstddef>
#include <cstdint>

// The extension is ".zipx" or begins with ".zx" (case ignored).
bool IsZipxName(const wchar_t* path);
// Gives path (in place) the extension of volume n below the last: z01..z99, z100...
void MakeVolumeName(wchar_t* path, size_t capacity, int n);
