// Every user-visible text is fetched by number through LoadText and may be
// replaced by a message block inside the module file (a translation keyed by
// the CRC-32 of the text it replaces).
#pragma once
#include <cstddef>

#include "platform/file_system.h"

enum TranslateType : int { TEXT_STRING = 0, TEXT_DIALOG = 1, TEXT_OTHER = 2 };

struct MessageTable {
  wchar_t* blockText;  // lines separated by runs of form feeds; null without a block
  size_t blockLength;
  bool rtlLayout;
};

// Finds and loads the block in the given file, opened through files, then
// decides the layout direction.
void LoadMessageBlock(FileSystem& files, const wchar_t* path);
// Frees the block (process end; tests).
void FreeMessageBlock();
// Writes the replacement of text into out (or a copy); text and out may be the
// same. A dialog text (context: the dialog's name) of another language is
// looked up through the Italian text at its place in the dialog.
void Translate(const wchar_t* text, wchar_t* out, size_t outSize, int type, const wchar_t* context);
// The text of a string-table number in the user's language (UiLanguage), or
// the block's translation of its Italian text; valid for eight further calls.
const wchar_t* LoadText(unsigned number);
// The flags every message box adds to its own: right-to-left reading and
// right alignment when the block lays the program out right to left, else 0.
unsigned MessageBoxLayoutFlags();
