// The system's text conversions that member names need: the OEM and ANSI
// code pages of the machine the program runs on, and the precomposition of
// decomposed accents. On Windows they are the system's own; the native build
// (tests, fuzzing) has fixed tables: code page 437 for OEM, Latin-1 for ANSI,
// and no precomposition.
#pragma once
#include <cstddef>

// raw (zero-terminated, changed in place when oem is set) into UTF-16: from
// the OEM code page through the ANSI one when oem is set, else from the ANSI
// code page. out is always terminated (capacity > 0).
void NarrowNameToWide(char* raw, bool oem, wchar_t* out, size_t capacity);

// Turns decomposed accents into precomposed characters where the system can.
void PrecomposeText(wchar_t* text, size_t capacity);
