// The setup script's grammar: the end-record search of the script reader,
// the line reader, the block reader, the field splitter and the backslash
// escapes. Pure text work over wide-character buffers; no Windows header, so
// the same code runs natively under sanitizers and fuzzers.
#include "formats/script/script_grammar.h"

#include <cstdlib>

#include "platform/paths.h"
#include "platform/wide_text.h"

bool FindScriptComment(const uint8_t* data, size_t n, size_t* start, size_t* length) {
  // The archive's own record, as the archive reader chooses it: the script
  // is the comment of the archive that is extracted, never of another one.
  const int64_t p = ChooseEndRecord(data, n);
  if (p < 0) return false;
  const size_t at = static_cast<size_t>(p);
  const size_t commentLength = data[at + 20] | (static_cast<size_t>(data[at + 21]) << 8);
  if (commentLength == 0) return false;
  // A comment cut off by the end of the file before its first byte is no
  // script, the same as an empty one.
  const size_t present = n - at - kEndRecordBytes;
  if (present == 0) return false;
  *start = at + kEndRecordBytes;
  *length = commentLength < present ? commentLength : present;
  return true;
}

const wchar_t* ReadScriptLine(const wchar_t* pos, wchar_t* name, wchar_t* value, bool* hadEquals,
                              bool* wasCut, size_t capacity, ExpandValueFn expand) {
  if (hadEquals != nullptr) *hadEquals = false;
  if (wasCut != nullptr) *wasCut = false;
  name[0] = 0;
  if (value != nullptr) value[0] = 0;
  if (pos == nullptr || *pos == 0) return nullptr;

  size_t taken = 0;      // characters taken from the line, '=' included
  size_t nameLength = 0;
  size_t valueLength = 0;
  bool inValue = false;  // the first '=' has been passed
  const wchar_t* p = pos;
  while (*p != 0) {
    const wchar_t c = *p++;
    if (c == L'\n') break;
    if (c == L'\r') {
      // Meant for the LF of a CR LF pair, but whatever follows goes.
      if (*p != 0) ++p;
      break;
    }
    if (value != nullptr && !inValue && c == L'=') {
      inValue = true;
      if (hadEquals != nullptr) *hadEquals = true;
    } else if (inValue) {
      value[valueLength++] = c;
    } else {
      name[nameLength++] = c;
    }
    // Both buffers hold capacity characters, and neither gets more than
    // taken <= capacity - 1 of them, which leaves room for the terminator.
    if (++taken == capacity - 1) {
      if (wasCut != nullptr) *wasCut = true;
      break;
    }
  }
  name[nameLength] = 0;
  if (value != nullptr) {
    value[valueLength] = 0;
    if (inValue && expand != nullptr) {
      wchar_t expanded[kScriptLineChars];
      if (expand(value, expanded, kScriptLineChars)) CopyBounded(value, expanded, capacity);
    }
  }
  return p;
}

wchar_t* ReadScriptBlock(const wchar_t** pos) {
  auto* text = static_cast<wchar_t*>(std::malloc(kScriptBlockChars * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  text[0] = 0;
  size_t length = 0;  // characters in text
  size_t kept = 0;    // length of the text without the trailing spaces of its last line
  wchar_t line[kScriptLineChars];
  for (;;) {
    bool cut = false;
    const wchar_t* next = ReadScriptLine(*pos, line, nullptr, nullptr, &cut, kScriptLineChars);
    if (next == nullptr) break;
    *pos = next;
    if (length == 0 && line[0] == L'{') continue;
    if (line[0] == L'}') break;
    const size_t lineLength = TextLength(line);
    // kept leaves out the trailing spaces of a cut line, which do stay in the
    // text; a run of cut lines of spaces could then pass the buffer, so the
    // real length is held to the buffer as well (room for CR LF and the zero).
    if (kept + lineLength > kScriptBlockLimit || length + lineLength + 2 > kScriptBlockChars - 1) break;
    CopyChars(text + length, line, lineLength);
    length += lineLength;
    kept = length;
    while (kept > 0 && text[kept - 1] == L' ') --kept;
    if (!cut) {
      text[kept] = L'\r';
      text[kept + 1] = L'\n';
      length = kept + 2;
    }
    text[length] = 0;
  }
  return text;
}

const wchar_t* SplitScriptFields(const wchar_t* pos, wchar_t* field, size_t size) {
  field[0] = 0;
  if (pos == nullptr || *pos == 0) return nullptr;
  size_t out = 0;
  auto put = [&](wchar_t c) {
    if (out + 1 < size) field[out++] = c;
  };
  const wchar_t* p = pos;
  bool quoted = false;
  bool atFieldStart = true;
  for (; *p != 0; atFieldStart = false) {
    const wchar_t c = *p;
    if (c == L',' && !quoted) break;
    if (c == L'"') {
      if (p[1] == L'"') {
        // "" at the very start, alone before a comma or the end, is an empty
        // quoted field; everywhere else it is one literal quote.
        if (!(atFieldStart && !quoted && (p[2] == L',' || p[2] == 0))) put(L'"');
        p += 2;
        continue;
      }
      if (quoted) {
        quoted = false;
      } else if (FindChar(p + 1, L'"') != nullptr) {
        quoted = true;
      } else {
        put(c);  // never closed: an ordinary character
      }
      ++p;
      continue;
    }
    put(c);
    ++p;
  }
  field[out] = 0;
  if (*p == L',') {
    ++p;
    while (*p == L' ' || *p == L'\t') ++p;
  }
  return p;
}

void ExpandBackslashEscapes(wchar_t* text) {
  wchar_t* out = text;
  const wchar_t* in = text;
  while (*in != 0) {
    if (*in != L'\\' || in[1] == 0) {
      *out++ = *in++;
    } else if (in[1] == L'\\') {
      *out++ = L'\\';
      in += 2;
    } else if (in[1] == L'n') {
      *out++ = L'\n';
      in += 2;
    } else {
      *out++ = *in++;
      *out++ = *in++;
    }
  }
  *out = 0;
}
