// Member-name conversions through the system's code pages.
#include <windows.h>

#include "platform/code_pages.h"
#include "platform/paths.h"

namespace {

constexpr size_t kWorkChars = 2048;

// major * 256 + minor on NT, else 0x0501; asked once.
unsigned WindowsVersion() {
  static unsigned version = 0;
  // Zero means not asked yet; version 6.1 is kept as 6 * 256 + 1 = 0x0601.
  if (version == 0) {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT)
      version = info.dwMajorVersion * 256 + info.dwMinorVersion;
    else
      version = 0x0501;
#pragma GCC diagnostic pop
  }
  return version;
}

}  // namespace

void NarrowNameToWide(char* raw, bool oem, wchar_t* out, size_t capacity) {
  if (capacity == 0) return;
  // The + 1 takes the terminator through the conversion too, so raw stays terminated for the -1
  // length below.
  if (oem) OemToCharBuffA(raw, raw, static_cast<DWORD>(lstrlenA(raw) + 1));
  out[0] = 0;
  MultiByteToWideChar(CP_ACP, 0, raw, -1, out, static_cast<int>(capacity));
  // A name too long for out can fill it without a terminator; this cuts it there.
  out[capacity - 1] = 0;
}

void PrecomposeText(wchar_t* text, size_t capacity) {
  if (WindowsVersion() < 0x0600) return;
  wchar_t work[kWorkChars];
  // FoldStringW cannot fold in place, hence the second buffer. If the result with its terminator
  // exceeds 2048 characters, it fails and text stays unchanged.
  if (FoldStringW(MAP_PRECOMPOSED, text, -1, work, static_cast<int>(kWorkChars)) != 0) {
    work[kWorkChars - 1] = 0;
    CopyBounded(text, work, capacity);
  }
}
