// Strings and dialog templates of one given resource language, found
// explicitly rather than through the loaders' own choice, which follows the
// system's settings in ways that differ between Windows versions. They come
// from the module's packed texts (RCDATA IDR_TEXTS, ui/resource_table.h),
// unpacked on first use: the module has no plain string table or dialog.
#pragma once
#include <windows.h>

#include <cstddef>

// Copies string-table text `number` of the given language into buffer (size
// characters, terminated); returns its length, 0 when there is none.
int LoadStringIn(HMODULE module, unsigned number, LANGID language, wchar_t* buffer, int size);
// The dialog template `name` of the given language and its size in bytes;
// null when the module has none.
const DLGTEMPLATE* DialogTemplateIn(HMODULE module, const wchar_t* name, LANGID language, size_t* size);
// Runs the dialog `name` of the process's language, modally; -1, as for a
// missing template, when that language has none.
INT_PTR LocalizedDialogBox(const wchar_t* name, HWND owner, DLGPROC proc, LPARAM param);
// The Italian text that stands where `shown` stands in the process's
// language's template of dialog `name` (its caption or a control's text);
// false when shown is not in that template. Message blocks are keyed on the
// Italian texts, whatever language a dialog is shown in.
bool OriginalDialogText(const wchar_t* name, const wchar_t* shown, wchar_t* out, size_t outSize);
