// The DIALOGEX layout: a 26-byte header (version 1, signature 0xFFFF, help
// id, extended style, style, item count, position and size), the menu and
// the window class (each a string, an ordinal 0xFFFF n, or an empty 0), the
// caption, then with DS_SETFONT the point size, weight, italic flag,
// character set and face name. Each item starts on a 4-byte boundary counted
// from the template's start, so the copy pads its new font to such a
// boundary and the items keep their own alignment when moved as a block.
#include "ui/dialog_font_template.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 26;
constexpr size_t kStyleOffset = 12;
constexpr size_t kFontFixedBytes = 6;  // point size, weight, italic, charset
constexpr int kMinPoints = 8;
constexpr int kMaxPoints = 16;

size_t AlignUp(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

WORD WordAt(const uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// The offset just after the string or ordinal at `at`; 0 when it runs past size.
size_t SkipStringOrOrdinal(const uint8_t* base, size_t size, size_t at) {
  if (size - at < 2) return 0;
  const WORD first = WordAt(base + at);
  if (first == 0xFFFF) return size - at >= 4 ? at + 4 : 0;
  for (; size - at >= 2; at += 2) {
    if (WordAt(base + at) == 0) return at + 2;
  }
  return 0;
}

size_t FaceLength(const wchar_t* face) {
  size_t length = 0;
  while (length < LF_FACESIZE - 1 && face[length] != 0) length++;
  return length;
}

}  // namespace

DLGTEMPLATE* TemplateWithFont(const void* data, size_t size, const DialogFont& font, size_t* copySize) {
  const auto* base = static_cast<const uint8_t*>(data);
  if (base == nullptr || size < kHeaderBytes || font.face == nullptr) return nullptr;
  if (WordAt(base) != 1 || WordAt(base + 2) != 0xFFFF) return nullptr;
  DWORD style = 0;
  std::memcpy(&style, base + kStyleOffset, sizeof(style));
  if ((style & DS_SETFONT) == 0) return nullptr;

  // Menu, class and caption.
  size_t at = kHeaderBytes;
  for (int i = 0; i < 3 && at != 0; i++) at = SkipStringOrOrdinal(base, size, at);
  if (at == 0 || size - at < kFontFixedBytes) return nullptr;
  const size_t fontAt = at;
  const size_t faceEnd = SkipStringOrOrdinal(base, size, fontAt + kFontFixedBytes);
  if (faceEnd == 0) return nullptr;
  const size_t itemsAt = AlignUp(faceEnd) <= size ? AlignUp(faceEnd) : size;

  const size_t faceBytes = (FaceLength(font.face) + 1) * sizeof(wchar_t);
  const size_t newItemsAt = AlignUp(fontAt + kFontFixedBytes + faceBytes);
  const size_t newSize = newItemsAt + (size - itemsAt);
  auto* copy = static_cast<uint8_t*>(std::calloc(1, newSize));
  if (copy == nullptr) return nullptr;

  std::memcpy(copy, base, fontAt);
  // The face is named exactly: the shell-font flag, which asks the system to
  // pick one, would overrule it.
  if ((style & DS_SHELLFONT) == DS_SHELLFONT) style &= ~static_cast<DWORD>(DS_FIXEDSYS);
  std::memcpy(copy + kStyleOffset, &style, sizeof(style));
  uint8_t* out = copy + fontAt;
  out[0] = static_cast<uint8_t>(font.pointSize);
  out[1] = static_cast<uint8_t>(font.pointSize >> 8);
  out[2] = static_cast<uint8_t>(font.weight);
  out[3] = static_cast<uint8_t>(font.weight >> 8);
  out[4] = font.italic;
  out[5] = font.charset;
  std::memcpy(out + kFontFixedBytes, font.face, faceBytes - sizeof(wchar_t));  // the zeros of calloc end it
  std::memcpy(copy + newItemsAt, base + itemsAt, size - itemsAt);
  *copySize = newSize;
  return reinterpret_cast<DLGTEMPLATE*>(copy);
}

bool MessageDialogFont(DialogFont* font, wchar_t* face) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return false;
  const LOGFONTW& message = metrics.lfMessageFont;
  if (message.lfFaceName[0] == 0) return false;
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // A negative height is the character height, a positive one the cell
  // height, which includes the internal leading: either gives the size.
  const int pixels = message.lfHeight < 0 ? -message.lfHeight : message.lfHeight;
  int points = dpi > 0 ? MulDiv(pixels, 72, dpi) : kMinPoints;
  if (points < kMinPoints) points = kMinPoints;
  if (points > kMaxPoints) points = kMaxPoints;
  const size_t length = FaceLength(message.lfFaceName);
  std::memcpy(face, message.lfFaceName, length * sizeof(wchar_t));
  face[length] = 0;
  font->pointSize = static_cast<WORD>(points);
  font->weight = static_cast<WORD>(message.lfWeight > 0 ? message.lfWeight : FW_NORMAL);
  font->italic = message.lfItalic != 0 ? 1 : 0;
  font->charset = message.lfCharSet;
  font->face = face;
  return true;
}
