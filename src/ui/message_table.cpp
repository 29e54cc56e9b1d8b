// Text lookup. LoadMessageBlock finds the message block in the module file
// once at start-up; Translate replaces a text by its entry in the block, the
// key being the CRC-32 of a type letter, an optional context and the text (all
// in code page 1252, whatever the user's ANSI code page, so that one block
// serves every system); LoadText fetches a string-table text in the user's
// language and translates it.
#include "ui/message_table.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "platform/crc32.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "ui/localized_resources.h"
#include "ui/ui_language.h"
#include "ui/ui_state.h"
#include "formats/texts/message_block.h"

namespace {

constexpr uint32_t kBlockBytes = 524288;
constexpr size_t kMaxBlockChars = 262144;
constexpr size_t kTextChars = kLoadedTextChars;
constexpr size_t kAnsiTextBytes = 4096;

// Frees the block at process end.
struct BlockOwner {
  ~BlockOwner() { FreeMessageBlock(); }
} blockOwner;

int ReadModuleAt(void* source, int64_t position, uint8_t* buffer, size_t size) {
  auto& file = *static_cast<FileStream*>(source);
  if (!file.Seek(position)) return -1;
  return static_cast<int>(file.Read(buffer, static_cast<uint32_t>(size)));
}

// Searches the file for the marker (the windowed search the fuzzer checks);
// returns its offset, or -1.
int64_t FindMarkerOffset(FileStream& file, bool* utf16) {
  return FindBlockMarkerInFile(ReadModuleAt, &file, utf16);
}

// Reads the block at offset into a new UTF-16 text; its length goes to *length.
wchar_t* ReadBlockText(FileStream& file, int64_t offset, bool utf16, size_t* length) {
  if (!file.Seek(offset)) return nullptr;
  auto* raw = static_cast<uint8_t*>(std::malloc(kBlockBytes + 2));
  if (raw == nullptr) return nullptr;
  uint32_t n = 0;
  while (n < kBlockBytes) {
    const int64_t got = file.Read(raw + n, kBlockBytes - n);
    if (got <= 0) break;
    n += static_cast<uint32_t>(got);
  }
  if (utf16) {
    *length = n / 2;
    return reinterpret_cast<wchar_t*>(raw);  // malloc alignment suits wchar_t
  }
  raw[n] = 0;
  // Read as 1252 unless the block names its own code page; one the system
  // does not know falls back to 1252 too.
  UINT codePage = BlockCodePage(raw, n);
  if (!IsValidCodePage(codePage)) codePage = kBlockDefaultCodePage;
  auto* wide = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
  if (wide != nullptr) {
    wide[0] = 0;
    MultiByteToWideChar(codePage, 0, reinterpret_cast<char*>(raw), -1, wide, static_cast<int>(n) + 1);
    wide[n] = 0;
    *length = n;
  }
  std::free(raw);
  return wide;
}

// The bytes a key is computed from: the text in code page 1252, where the
// original texts all fit. Characters outside it become '?', as a translator's
// tool does.
void ToKeyBytes(const wchar_t* text, char* out, size_t size) {
  out[0] = 0;
  const int got = WideCharToMultiByte(kBlockDefaultCodePage, 0, text, -1, out, static_cast<int>(size), nullptr, nullptr);
  if (got <= 0) out[size - 1] = 0;  // too long: the key cannot match anyway
}

bool HasRtlDialog() {
  return FindResourceW(uiState.moduleHandle, L"RTL", MAKEINTRESOURCEW(5) /* RT_DIALOG */) != nullptr;
}

}  // namespace

void FreeMessageBlock() {
  std::free(uiState.messageTable.blockText);
  uiState.messageTable.blockText = nullptr;
  uiState.messageTable.blockLength = 0;
  uiState.messageTable.rtlLayout = false;
}

void LoadMessageBlock(FileSystem& files, const wchar_t* path) {
  FreeMessageBlock();
  wchar_t fullName[kPathBufferChars];
  if (std::wcschr(path, L'\\') == nullptr) {
    wchar_t module[kPathBufferChars];
    DWORD got = GetModuleFileNameW(nullptr, module, kPathBufferChars);
    module[got < kPathBufferChars ? got : kPathBufferChars - 1] = 0;
    CopyDirectoryPart(module, fullName, kPathBufferChars);
    AppendBounded(fullName, path, kPathBufferChars);
  } else {
    CopyBounded(fullName, path, kPathBufferChars);
  }

  {
    std::unique_ptr<FileStream> file = files.OpenForReading(fullName);
    if (file) {
      bool utf16 = false;
      int64_t offset = FindMarkerOffset(*file, &utf16);
      size_t length = 0;
      wchar_t* text = offset >= 0 ? ReadBlockText(*file, offset, utf16, &length) : nullptr;
      if (text != nullptr) {
        if (length > kMaxBlockChars) length = kMaxBlockChars;
        text[length] = 0;
        uiState.messageTable.blockLength = UnescapeBlock(text, length);
        uiState.messageTable.blockText = text;
      }
    }
  }

  wchar_t direction[8];
  Translate(L"LTR", direction, 8, TEXT_DIALOG, L"LTR");
  uiState.messageTable.rtlLayout = HasRtlDialog() || std::wcscmp(direction, L"RTL") == 0;
}

namespace {

// The block's replacement of keyText into out; false when it has none (or one
// that would read other arguments).
bool FindExactTranslation(const wchar_t* keyText, int type, const wchar_t* context, wchar_t* out, size_t outSize) {
  static constexpr uint8_t kTypeLetters[] = {'s', '$', '@'};
  uint8_t typeByte = type >= 0 && type <= 2 ? kTypeLetters[type] : 0;
  uint32_t crc = UpdateCrc32(0xFFFFFFFFu, &typeByte, 1);
  char ansi[kAnsiTextBytes];
  if (context != nullptr) {
    ToKeyBytes(context, ansi, kAnsiTextBytes);
    crc = UpdateCrc32(crc, ansi, std::strlen(ansi));
  }
  ToKeyBytes(keyText, ansi, kAnsiTextBytes);
  crc = UpdateCrc32(crc, ansi, std::strlen(ansi));
  wchar_t key[9];
  FormatText(key, 9, L"%08x", ~crc);

  // The replacement goes through a separate buffer: out may be the text itself.
  std::unique_ptr<wchar_t[]> found(new (std::nothrow) wchar_t[outSize]);
  // A translation whose conversions differ would read arguments the program
  // never passes: the original is kept for that text.
  if (found && FindBlockEntry(uiState.messageTable.blockText, uiState.messageTable.blockLength, key, found.get(), outSize) &&
      SameConversions(keyText, found.get())) {
    CopyBounded(out, found.get(), outSize);
    return true;
  }
  return false;
}

// As FindExactTranslation, and for a text with an access key also under the
// same text without it: blocks written before the key was given keep
// working (their translation then simply has no key).
bool FindTranslation(const wchar_t* keyText, int type, const wchar_t* context, wchar_t* out, size_t outSize) {
  if (FindExactTranslation(keyText, type, context, out, outSize)) return true;
  if (std::wcschr(keyText, L'&') == nullptr) return false;
  wchar_t plain[kTextChars];
  size_t n = 0;
  for (const wchar_t* p = keyText; *p != 0 && n + 1 < kTextChars; ++p) {
    if (*p != L'&') plain[n++] = *p;
  }
  plain[n] = 0;
  return FindExactTranslation(plain, type, context, out, outSize);
}

}  // namespace

void Translate(const wchar_t* text, wchar_t* out, size_t outSize, int type, const wchar_t* context) {
  if (outSize == 0) return;
  if (uiState.messageTable.blockText != nullptr) {
    // A dialog shown in another language is translated through its Italian
    // text, on which the block's keys are computed.
    wchar_t original[kTextChars];
    const wchar_t* keyText = text;
    if (type == TEXT_DIALOG && context != nullptr && OriginalDialogText(context, text, original, kTextChars)) {
      keyText = original;
    }
    if (FindTranslation(keyText, type, context, out, outSize)) return;
  }
  if (out != text) CopyBounded(out, text, outSize);
}

const wchar_t* LoadText(unsigned number) {
  uiState.lastLoadedText = (uiState.lastLoadedText + 1) % kLoadedTextCount;
  wchar_t* buffer = uiState.loadedTexts[uiState.lastLoadedText];
  const LANGID language = UiLanguage();
  LoadStringIn(uiState.moduleHandle, number, language, buffer, kTextChars);
  if (uiState.messageTable.blockText != nullptr) {
    // The block's keys are computed on the Italian text whatever language
    // the program shows, so that one block serves every system.
    wchar_t original[kTextChars];
    const wchar_t* keyText = buffer;
    if (language != kOriginalTextLanguage) {
      LoadStringIn(uiState.moduleHandle, number, kOriginalTextLanguage, original, kTextChars);
      keyText = original;
    }
    FindTranslation(keyText, TEXT_STRING, nullptr, buffer, kTextChars);
  }
  return buffer;
}

unsigned MessageBoxLayoutFlags() { return uiState.messageTable.rtlLayout ? MB_RTLREADING | MB_RIGHT : 0u; }
