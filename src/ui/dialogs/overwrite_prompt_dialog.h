// The overwrite prompt "REPLACEFILEDLG": the existing file's name, icon, size
// and time beside the size and time of the member, and six answers. Its
// entry point for the extraction, AskOverwrite, is declared with the
// answers in extract/overwrite_prompt.h.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Dialog parameter: the 2048-character path buffer. Result: an OverwriteAnswer.
#include "engine/overwrite_answer.h"

// Asks about the existing file name (a 2048-character buffer; after Rename it
// holds what the user typed), showing the member's size and time (UTC
// FILETIME).
OverwriteAnswer AskOverwrite(wchar_t* name, uint64_t size, uint64_t time);

INT_PTR CALLBACK OverwriteDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// count with the user's thousands separator and no decimals ("1.234.567").
// size counts characters with the terminator (the dialog uses 50).
void FormatGroupedNumber(uint64_t count, wchar_t* out, size_t size);
