// The overwrite prompt, a dialog that is not part of the program yet: until
// it is, ChooseAction treats "ask" as "skip", so no existing file is replaced
// without an answer. When it lands, ChooseAction calls ConfirmOverwrite,
// which calls AskOverwrite and applies the answer (including a rename).
#pragma once
#include <cstdint>

enum class OverwriteAnswer { Yes, No, YesToAll, NoToAll, Rename, Cancel };

// Shows the prompt for name (a 2048-character buffer the Rename answer
// rewrites), with the member's size and time. To be provided by the dialogs.
OverwriteAnswer AskOverwrite(wchar_t* name, uint64_t size, uint64_t time);
