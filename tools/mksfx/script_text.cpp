// Script conversions. A character the code page lacks would reach the user
// as a question mark, or worse as another command name, so it is refused
// with the place to fix rather than replaced.
#include "mksfx/script_text.h"

#include "mksfx/text_codec.h"

namespace mksfx {
namespace {

// Line and column (1-based, in characters) of a position in the text; a
// surrogate pair counts once, CR LF, LF and CR each end a line.
void Locate(const std::u16string& text, size_t position, size_t& line, size_t& column) {
  line = 1;
  column = 1;
  for (size_t i = 0; i < position && i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
      ++line;
      column = 1;
    } else if (c != u'\r' && !(c >= 0xDC00 && c < 0xE000)) {
      ++column;
    }
  }
}

std::string Place(const std::string& path, size_t line, size_t column) {
  return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

std::u16string DecodeScriptFile(const Bytes& bytes, const std::string& path) {
  std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::u16string out;
  Utf8Error error;
  if (!Utf8ToUtf16(text, out, &error)) {
    size_t line = 0;
    size_t column = 0;
    Locate(out, out.size(), line, column);
    throw ToolError(Place(path, line, column) + ": the script is not UTF-8 here");
  }
  return out;
}

Bytes EncodeScript(const std::u16string& text, const std::string& path) {
  Bytes out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int byte = Cp1252Byte(text[i]);
    if (byte < 0 || byte == 0) {
      size_t line = 0;
      size_t column = 0;
      Locate(text, i, line, column);
      const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
      const std::string shown = Utf16ToUtf8(text.substr(i, pair ? 2 : 1));
      throw ToolError(Place(path, line, column) + ": '" + (byte == 0 ? std::string("\\0") : shown) +
                      "' cannot be written in code page 1252, in which Windows reads the script");
    }
    out.push_back(static_cast<unsigned char>(byte));
  }
  if (out.size() > kLongestComment)
    throw ToolError(path + ": the script has " + std::to_string(out.size()) +
                    " bytes in code page 1252; the stub reads at most " + std::to_string(kLongestComment));
  return out;
}

std::string ScriptBytesToUtf8(const unsigned char* bytes, size_t count) {
  std::u16string units;
  for (size_t i = 0; i < count; ++i) units += Cp1252Char(bytes[i]);
  return Utf16ToUtf8(units);
}

}  // namespace mksfx
