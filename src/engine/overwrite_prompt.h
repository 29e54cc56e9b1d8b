// The overwrite prompt as the extraction sees it: the question and its
// answers. The dialog behind it lives with the other dialogs; the script's
// Overwrite setting answers without one.
#pragma once
#include <cstdint>

// The numbers are the dialog's results; there is no 5.
enum class OverwriteAnswer : int { Yes = 0, No = 1, YesToAll = 2, NoToAll = 3, Rename = 4, Cancel = 6 };

// Asks about the existing file name (a 2048-character buffer; after Rename it
// holds what the user typed), showing the member's size and time (UTC FILETIME).
OverwriteAnswer AskOverwrite(wchar_t* name, uint64_t size, uint64_t time);
