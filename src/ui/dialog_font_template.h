// Dialogs in the user's message font. The templates name a fixed font (8 pt
// "MS Shell Dlg 2"); a user who chose a larger or different font for the
// system's messages gets it in the program's dialogs too, and since dialog
// units are a fraction of the font's size the whole layout grows with it.
#pragma once
#include <windows.h>

#include <cstddef>

struct DialogFont {
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charset;
  const wchar_t* face;  // at most LF_FACESIZE - 1 characters are used
};

// A copy of the DIALOGEX template (size bytes) with its font replaced and
// everything else byte for byte: the header, menu, class, caption and every
// item. Null when the template is not a well-formed DIALOGEX with a font or
// there is no memory for the copy. *copySize is the copy's size; the caller
// frees it with std::free.
DLGTEMPLATE* TemplateWithFont(const void* data, size_t size, const DialogFont& font, size_t* copySize);

// The font of the system's message boxes as a dialog font, its face copied
// into face (LF_FACESIZE characters). The size is rounded to whole points and
// kept between the templates' own 8 pt, below which the layout would cut
// texts that were fitted at 8 pt, and 16 pt, at which the largest dialog
// still fits a 1024 x 768 screen. False when the system does not say.
bool MessageDialogFont(DialogFont* font, wchar_t* face);
