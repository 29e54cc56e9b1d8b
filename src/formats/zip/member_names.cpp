// Turns a raw member name into the reader's memberName: UTF-8 when flagged or
// recognised (only for Unix-made archives), otherwise OEM text converted to
// the ANSI code page and then to UTF-16. The code pages are those of the
// system the program runs on; nothing in the archive selects them.
#include "formats/zip/member_names.h"
#include "formats/zip/zip_reader.h"
#include "platform/code_pages.h"
#include "platform/paths.h"

bool LooksLikeUtf8(const char* raw, int host) {
  return host == 3 && !IsPlainAscii(raw) && DecodeUtf8(raw, nullptr, 0);
}

void PrecomposeName(wchar_t* name, size_t capacity) { PrecomposeText(name, capacity); }

void ZipReader::DecodeMemberName(char* raw, uint16_t* flags, int host) {
  bool utf8 = flags && (*flags & 0x800);
  if (!utf8 && host != 0 && LooksLikeUtf8(raw, host)) {
    if (flags) *flags |= 0x800;
    utf8 = true;
  }
  if (utf8) {
    DecodeUtf8(raw, memberName, kNameChars);
    PrecomposeName(memberName, kNameChars);
    return;
  }
  int entryHost = currentEntry ? currentEntry->host : 0;
  NarrowNameToWide(raw, NeedsOemConversion(entryHost, central.madeByVersion), memberName,
                   kNameChars);
}
