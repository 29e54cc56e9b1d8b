// Text conversions of the tool: UTF-8 (what the tool reads and prints) to
// UTF-16 (what the stub's code takes) and back, and UTF-16 to code page 1252,
// the code page a Western Windows reads the setup script in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace mksfx {

// Where a UTF-8 text is not valid: the byte offset of the bad sequence.
struct Utf8Error {
  size_t offset = 0;
};

// False (with *error set) on an invalid sequence, an overlong form or a
// surrogate; the output then holds what came before it.
bool Utf8ToUtf16(const std::string& text, std::u16string& out, Utf8Error* error = nullptr);
std::string Utf16ToUtf8(const std::u16string& text);
// The same from a terminated wide text of the stub's code.
std::string WideToUtf8(const wchar_t* text);

// The byte of code page 1252 for one UTF-16 code unit, or -1 when the code
// page has none (which includes every surrogate).
int Cp1252Byte(char16_t c);
// One byte of code page 1252 as UTF-16 (the five undefined bytes map to
// themselves, as the system's conversion maps them).
char16_t Cp1252Char(uint8_t byte);

}  // namespace mksfx
