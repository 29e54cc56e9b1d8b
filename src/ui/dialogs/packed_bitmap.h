// The logo and any other bitmap the program keeps packed (packed_dib.h) as
// an RCDATA resource, turned into the same bitmap LoadBitmapW makes of a
// BITMAP resource: one compatible with the screen, so the dialogs show and
// scale it exactly as before.
#pragma once
#include <windows.h>

// Null when the resource is missing or damaged, memory is short or GDI
// fails; the caller owns the bitmap (DeleteObject).
HBITMAP LoadPackedBitmap(HINSTANCE module, const wchar_t* name);
