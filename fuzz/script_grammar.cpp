// Fuzz target for the setup script's grammar: any comment bytes, read as the
// program reads them (stage runs over lines, blocks where a line says Text,
// fields of every value, the question escapes), never read or write out of
// bounds and always end.
#include <cstdint>
#include <cstdlib>

#include "formats/script/script_grammar.h"
#include "platform/wide_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The end-record search over the raw bytes.
  size_t start = 0;
  size_t length = 0;
  FindScriptComment(data, size, &start, &length);

  // The text as the script: bytes widened, a few picked from the characters
  // the grammar looks at so that short inputs reach every branch.
  static const wchar_t kAlphabet[] = L"=\r\n{}\",\\ \tTextn";
  constexpr size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(wchar_t) - 1;
  auto* script = static_cast<wchar_t*>(std::malloc((size + 1) * sizeof(wchar_t)));
  if (script == nullptr) return 0;
  for (size_t i = 0; i < size; ++i) {
    script[i] = data[i] < 160 ? kAlphabet[data[i] % kAlphabetSize] : static_cast<wchar_t>(data[i]);
  }
  script[size] = 0;

  static wchar_t name[kScriptLineChars];
  static wchar_t value[kScriptLineChars];
  static wchar_t field[kScriptLineChars];
  const wchar_t* pos = script;
  bool hadEquals = false;
  bool wasCut = false;
  while ((pos = ReadScriptLine(pos, name, value, &hadEquals, &wasCut, kScriptLineChars)) != nullptr) {
    const wchar_t* f = value;
    for (int i = 0; i < 6; ++i) f = SplitScriptFields(f, field);
    ExpandBackslashEscapes(value);
    if (CompareText(name, L"Text") == 0) {
      wchar_t* block = ReadScriptBlock(&pos);
      if (block != nullptr && TextLength(block) >= kScriptBlockChars) std::abort();
      std::free(block);
    }
  }
  std::free(script);
  return 0;
}
