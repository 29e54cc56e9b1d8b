// The destination as the start dialog's field holds it. A hidden run has no
// window: the text is then kept here alone, and what sets or reads the field
// works the same with a window or without.
#pragma once
#include <windows.h>

// Sets the field of window (when there is one) and the kept text.
void SetDestinationField(HWND window, const wchar_t* text);
// The field of window, which the user may have changed; the kept text
// without a window. out holds kPathChars characters.
void ReadDestinationField(HWND window, wchar_t* out);
