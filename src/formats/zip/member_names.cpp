// Turns a raw member name into zipReader.memberName: UTF-8 when flagged or
// recognised (only for Unix-made archives), otherwise OEM text converted to
// the ANSI code page and then to UTF-16. The code pages are those of the
// system the program runs on; nothing in the archive selects them.
#include <windows.h>

#include "platform/paths.h"
#include "formats/zip/member_names.h"
#include "formats/zip/zip_reader.h"

namespace {

// major * 256 + minor on NT, else 0x0501; asked once.
unsigned WindowsVersion() {
  static unsigned version = 0;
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

bool LooksLikeUtf8(const char* raw, int host) {
  return host == 3 && !IsPlainAscii(raw) && DecodeUtf8(raw, nullptr, 0);
}

void PrecomposeName(wchar_t* name, size_t capacity) {
  if (WindowsVersion() < 0x0600) return;
  wchar_t work[kNameChars];
  if (FoldStringW(MAP_PRECOMPOSED, name, -1, work, kNameChars) != 0) {
    work[kNameChars - 1] = 0;
    CopyBounded(name, work, capacity);
  }
}

void DecodeMemberName(char* raw, uint16_t* flags, int host) {
  ZipReader& r = zipReader;
  bool utf8 = flags && (*flags & 0x800);
  if (!utf8 && host != 0 && LooksLikeUtf8(raw, host)) {
    if (flags) *flags |= 0x800;
    utf8 = true;
  }
  if (utf8) {
    DecodeUtf8(raw, r.memberName, kNameChars);
    PrecomposeName(r.memberName, kNameChars);
    return;
  }
  int entryHost = r.currentEntry ? r.currentEntry->host : 0;
  if (NeedsOemConversion(entryHost, r.central.madeByVersion)) {
    OemToCharBuffA(raw, raw, kNameChars);
    raw[kNameChars - 1] = 0;
  }
  r.memberName[0] = 0;
  MultiByteToWideChar(CP_ACP, 0, raw, -1, r.memberName, kNameChars);
  r.memberName[kNameChars - 1] = 0;
}
