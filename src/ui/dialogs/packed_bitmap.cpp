// Reads a packed bitmap resource, unpacks and checks it (packed_dib.cpp)
// and hands the checked rows to GDI.
#include "ui/dialogs/packed_bitmap.h"

#include "platform/win_handles.h"
#include "ui/dialogs/packed_dib.h"

HBITMAP LoadPackedBitmap(HINSTANCE module, const wchar_t* name) {
  HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* packed = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (packed == nullptr) return nullptr;
  UnpackedDib dib;
  if (!UnpackDib(static_cast<const unsigned char*>(packed), SizeofResource(module, found), dib)) return nullptr;

  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  ScopeExit releaseScreen([screen] { ReleaseDC(nullptr, screen); });
  // The header and colour table are the BITMAPINFO; the buffer comes from
  // new[], aligned for it.
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.bytes.get());
  return CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, dib.bytes.get() + dib.bitsOffset, info,
                        DIB_RGB_COLORS);
}
