// The setup script as the author writes it (a UTF-8 file) and as the stub
// reads it (the archive comment, in the ANSI code page: 1252 on a Western
// Windows, the code page the tool writes).
#pragma once
#include <string>

#include "formats/script/script_grammar.h"
#include "mksfx/host_files.h"

namespace mksfx {

// What the stub reads of the comment: a longer script would be cut short
// without a word, so it is refused. (A ZIP comment could hold 65,535 bytes.)
constexpr size_t kLongestComment = kLongestScriptBytes;

// The script file's text as UTF-16, a byte-order mark dropped. Throws
// ToolError naming the file, the line and the column of the first byte that
// is not UTF-8.
std::u16string DecodeScriptFile(const Bytes& bytes, const std::string& path);

// The text in code page 1252. Throws ToolError naming the file, the line and
// the column (in characters) of the first character the code page lacks,
// and when the result is longer than a comment can be.
Bytes EncodeScript(const std::u16string& text, const std::string& path);

// The comment's bytes back as UTF-8 (for --list).
std::string ScriptBytesToUtf8(const unsigned char* bytes, size_t count);

}  // namespace mksfx
