// Member names: raw bytes in UTF-8 (flag 0x800, or recognised) or in the OEM
// or ANSI code page become the UTF-16 member name that every later step uses.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes zero-terminated UTF-8 into at most capacity units (terminator
// included); destination may be null to only validate. False on an invalid
// sequence (decoding stops there) or a code above U+10FFFF (skipped).
bool DecodeUtf8(const char* source, wchar_t* destination, size_t capacity);
bool IsPlainAscii(const char* raw);
bool LooksLikeUtf8(const char* raw, int host);
// False only for hosts 3, 10 and 11 with version 21..27.
bool NeedsOemConversion(int host, int version);
// Turns decomposed accents into precomposed characters (Windows 6.0 on).
void PrecomposeName(wchar_t* name, size_t capacity);
