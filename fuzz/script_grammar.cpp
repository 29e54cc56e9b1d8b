// Fuzz target for the setup script's grammar: any comment bytes, read as the
// program reads them (stage runs over lines, blocks where a line says Text,
// fields of every value, the question escapes), never read or write out of
// bounds and always end. Lines and fields also go into buffers of exactly a
// small size, and the results keep their rules: a line's name, '=' and value
// are the line's own text and fit their buffers; every call moves on; a
// field fits its buffer; a block holds only whole CR LF line ends with no
// blank before them, also when it runs into its limit; the escapes never
// lengthen a text; a comment found lies inside the data behind an end record.
//
// Input: 1 byte of line capacity, 1 byte of field size, 1 byte of switches,
// then the script (the whole input also serves as the module's bytes).
#include <cstdint>
#include <cstdlib>

#include "formats/script/script_grammar.h"
#include "platform/wide_text.h"

namespace {

// Expansion that lengthens the value to the size of the expansion buffer,
// as a long environment variable would.
bool ExpandLong(const wchar_t* text, wchar_t* out, size_t outSize) {
  size_t n = 0;
  for (; text[n] != 0 && n + 1 < outSize; ++n) out[n] = text[n];
  for (; n + 1 < outSize; ++n) out[n] = L'%';
  out[n] = 0;
  return true;
}

bool ExpandNever(const wchar_t*, wchar_t*, size_t) { return false; }

// Heap buffers of exactly count characters, so a write past them is caught.
wchar_t* Chars(size_t count) { return static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t))); }

size_t BoundedLength(const wchar_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  if (n == capacity) std::abort();  // not terminated within its buffer
  return n;
}

// Reads every line of script into buffers of capacity characters and checks
// that each one is the line's own text.
void CheckLines(const wchar_t* script, size_t capacity, ExpandValueFn expand) {
  wchar_t* name = Chars(capacity);
  wchar_t* value = Chars(capacity);
  const wchar_t* end = script + TextLength(script);
  const wchar_t* pos = script;
  bool hadEquals = false;
  bool wasCut = false;
  for (;;) {
    const wchar_t* next = ReadScriptLine(pos, name, value, &hadEquals, &wasCut, capacity, expand);
    if (next == nullptr) break;
    if (next <= pos || next > end) std::abort();
    const size_t nameLength = BoundedLength(name, capacity);
    const size_t valueLength = BoundedLength(value, capacity);
    if (expand == nullptr || !hadEquals) {
      // name, then '=' and value when there was one, is how the line begins,
      // and fits the buffers.
      const size_t taken = nameLength + (hadEquals ? 1 + valueLength : 0);
      if (taken > capacity - 1) std::abort();
      if (CompareChars(pos, name, nameLength) != 0) std::abort();
      if (hadEquals && (pos[nameLength] != L'=' ||
                        CompareChars(pos + nameLength + 1, value, valueLength) != 0)) {
        std::abort();
      }
      if (!hadEquals && valueLength != 0) std::abort();
      // Then the line ends, or was cut there.
      const wchar_t after = pos[taken];
      if (wasCut ? taken != capacity - 1 : (after != 0 && after != L'\n' && after != L'\r')) {
        std::abort();
      }
    }
    pos = next;
  }
  // Without a value buffer, the whole line is the name.
  pos = script;
  while ((pos = ReadScriptLine(pos, name, nullptr, &hadEquals, nullptr, capacity)) != nullptr) {
    BoundedLength(name, capacity);
    if (hadEquals) std::abort();
  }
  std::free(name);
  std::free(value);
}

void CheckFields(const wchar_t* value, size_t size) {
  wchar_t* field = Chars(size);
  const wchar_t* end = value + TextLength(value);
  const wchar_t* pos = value;
  // Each call moves on, so a value of n characters has at most n + 1 fields.
  for (size_t count = 0;; ++count) {
    const wchar_t* next = SplitScriptFields(pos, field, size);
    BoundedLength(field, size);
    if (next == nullptr) break;
    if (next <= pos || next > end || count > TextLength(value)) std::abort();
    pos = next;
  }
  if (field[0] != 0) std::abort();
  std::free(field);
}

void CheckBlock(const wchar_t* block) {
  const size_t length = BoundedLength(block, kScriptBlockChars);
  for (size_t i = 0; i < length; ++i) {
    if (block[i] == L'\r' && (block[i + 1] != L'\n' || (i > 0 && block[i - 1] == L' '))) std::abort();
    if (block[i] == L'\n' && (i == 0 || block[i - 1] != L'\r')) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The end-record search over the raw bytes.
  size_t start = 0;
  size_t length = 0;
  if (FindScriptComment(data, size, &start, &length)) {
    // A record at the very start of the input puts its comment at 22.
    if (start < 22 || length == 0 || start + length > size) std::abort();
    const uint8_t* record = data + start - 22;
    if (record[0] != 0x50 || record[1] != 0x4B || record[2] != 0x05 || record[3] != 0x06) std::abort();
  }
  if (size < 3) return 0;
  const size_t lineCapacity = 2 + data[0] % 64;
  const size_t fieldSize = 1 + data[1] % 16;
  const uint8_t switches = data[2];
  data += 3;
  size -= 3;

  // The text as the script: bytes widened, a few picked from the characters
  // the grammar looks at so that short inputs reach every branch.
  static const wchar_t kAlphabet[] = L"=\r\n{}\",\\ \tTextn";
  constexpr size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(wchar_t) - 1;
  wchar_t* script = Chars(size + 1);
  for (size_t i = 0; i < size; ++i) {
    script[i] = data[i] < 160 ? kAlphabet[data[i] % kAlphabetSize] : static_cast<wchar_t>(data[i]);
  }
  script[size] = 0;

  // Small buffers, where the cuts happen.
  const ExpandValueFn expand = (switches & 1) ? ExpandLong : (switches & 2) ? ExpandNever : nullptr;
  CheckLines(script, lineCapacity, expand);
  CheckFields(script, fieldSize);

  // The stage run as the program does it, with its own buffer sizes.
  static wchar_t name[kScriptLineChars];
  static wchar_t value[kScriptLineChars];
  static wchar_t field[kScriptLineChars];
  const wchar_t* pos = script;
  bool hadEquals = false;
  bool wasCut = false;
  while ((pos = ReadScriptLine(pos, name, value, &hadEquals, &wasCut, kScriptLineChars, expand)) != nullptr) {
    const wchar_t* f = value;
    for (int i = 0; i < kScriptFieldCount; ++i) f = SplitScriptFields(f, field);
    CheckFields(value, kScriptLineChars);
    const size_t before = TextLength(value);
    ExpandBackslashEscapes(value);
    if (TextLength(value) > before) std::abort();
    if (CompareText(name, L"Text") == 0) {
      const wchar_t* blockStart = pos;
      wchar_t* block = ReadScriptBlock(&pos);
      if (block != nullptr) {
        CheckBlock(block);
        if (pos < blockStart || pos > script + size) std::abort();
      }
      std::free(block);
    }
  }

  // A block longer than its limit, from the script repeated: a fuzzer input
  // alone is too short to reach it. Slow, so for a quarter of the inputs.
  if ((switches & 0x0C) == 0x0C && size > 0) {
    const size_t longSize = kScriptBlockChars + size;
    wchar_t* longScript = Chars(longSize + 1);
    for (size_t i = 0; i < longSize; ++i) longScript[i] = script[i % size];
    longScript[longSize] = 0;
    const wchar_t* longPos = longScript;
    wchar_t* block = ReadScriptBlock(&longPos);
    if (block != nullptr) {
      CheckBlock(block);
      if (longPos < longScript || longPos > longScript + longSize) std::abort();
    }
    std::free(block);
    std::free(longScript);
  }
  std::free(script);
  return 0;
}
