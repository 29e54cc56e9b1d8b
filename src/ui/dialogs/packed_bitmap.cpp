// Reads a packed bitmap resource, unpacks and checks it (packed_dib.cpp)
// and hands the checked rows to GDI.
#include "ui/dialogs/packed_bitmap.h"

#include "platform/win_handles.h"
#include "ui/dialogs/packed_dib.h"
#include "ui/module_rcdata.h"

HBITMAP LoadPackedBitmap(HINSTANCE module, const wchar_t* name) {
  size_t packedSize = 0;
  const unsigned char* packed = ModuleRcData(module, name, &packedSize);
  UnpackedDib dib;
  if (packed == nullptr || !UnpackDib(packed, packedSize, dib)) return nullptr;

  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  ScopeExit releaseScreen([screen] { ReleaseDC(nullptr, screen); });
  // The header and colour table are the BITMAPINFO; the buffer comes from
  // new[], aligned for it.
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.bytes.get());
  return CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, dib.bytes.get() + dib.bitsOffset, info,
                        DIB_RGB_COLORS);
}
