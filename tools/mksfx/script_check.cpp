// The script checker reads the script with the stub's own line reader, so a
// line means here exactly what it means to the stub (the name ends at the
// first '=', nothing is trimmed, a long line is cut at 4095 characters).
// It reads the script once, as the stage that shows the dialog does: a Text
// block or a License block belongs to its command, every other line is a
// command or is ignored.
#include "mksfx/script_check.h"

#include <vector>

#include "formats/script/script_grammar.h"
#include "mksfx/text_codec.h"

namespace mksfx {
namespace {

const char* const kCommands[] = {"Delete",   "Text",     "Title",    "Path",     "Silent",
                                 "Overwrite", "Setup",   "TempMode", "License",  "Presetup",
                                 "Shortcut", "SavePath", "Update",   "SetupCode"};

// The stub ignores a destination this long.
constexpr size_t kLongestPath = 2047;

std::u16string Units(const wchar_t* text) {
  std::u16string out;
  for (const wchar_t* p = text; *p != 0; ++p) out += static_cast<char16_t>(*p);
  return out;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameNoCase(const std::u16string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i)
    if (Lower(a[i]) != Lower(static_cast<char16_t>(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

// The command's table name, or null.
const char* FindCommand(const std::u16string& name) {
  for (const char* command : kCommands)
    if (SameNoCase(name, command)) return command;
  return nullptr;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A word that reads as a command an author misspelt, not as a sentence or a
// comment line: a letter, then letters, digits, '_' or '-'.
bool LooksLikeCommand(const std::u16string& name) {
  if (name.empty() || !((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'))) return false;
  for (char16_t c : name) {
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (!letter && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'-') return false;
  }
  return true;
}

std::string Quote(const std::u16string& text) { return "'" + Utf16ToUtf8(text) + "'"; }

// The script as the stub's reader walks it, one physical line at a time.
class LineCursor {
 public:
  explicit LineCursor(const std::u16string& text) : text_(text.begin(), text.end()) {
    text_.push_back(0);
    pos_ = text_.data();
  }

  // The next line into name (and value when withValue); false at the end.
  bool Next(bool withValue) {
    bool cut = false;
    hadEquals = false;
    const wchar_t* next = ReadScriptLine(pos_, name_, withValue ? value_ : nullptr, withValue ? &hadEquals : nullptr,
                                         &cut, kScriptLineChars);
    if (next == nullptr) return false;
    pos_ = next;
    line += previousCut_ ? 0 : 1;
    previousCut_ = cut;
    name = Units(name_);
    value = withValue ? Units(value_) : std::u16string();
    return true;
  }

  size_t line = 0;
  bool hadEquals = false;
  std::u16string name;
  std::u16string value;

 private:
  std::vector<wchar_t> text_;
  const wchar_t* pos_;
  bool previousCut_ = false;
  wchar_t name_[kScriptLineChars] = {};
  wchar_t value_[kScriptLineChars] = {};
};

class Checker {
 public:
  Checker(const std::u16string& text, const PayloadIndex& payload) : cursor_(text), payload_(payload) {}

  std::vector<ScriptWarning> Run() {
    while (cursor_.Next(true)) {
      const size_t line = cursor_.line;
      const std::u16string name = cursor_.name;
      const std::u16string value = cursor_.value;
      const char* command = FindCommand(name);
      if (command == nullptr) {
        Unknown(line, name);
        continue;
      }
      const std::string c = command;
      // A blank in a caption or a text is only a blank; the three settings
      // below say what a blank makes of their value themselves.
      const bool valueChecked = c == "Silent" || c == "Overwrite" || c == "Update";
      if (cursor_.hadEquals && !value.empty() && IsBlank(value[0]) && c != "Text" && c != "Title" &&
          c != "License" && !valueChecked)
        Warn(line, "spaces around '=': the value of " + c + " starts with a blank, which the stub keeps");
      if ((c == "Text" && !cursor_.hadEquals) || c == "License") {
        Block(line, c);
      } else if (c == "Silent") {
        Silent(line, value);
      } else if (c == "Overwrite") {
        Overwrite(line, value);
      } else if (c == "Update") {
        Update(line, value);
      } else if (c == "Path" && value.size() > kLongestPath) {
        Warn(line, "the Path value has " + std::to_string(value.size()) +
                       " characters; the stub ignores a Path of 2048 or more");
      } else if (c == "Setup" || c == "Presetup") {
        Target(line, c, value);
      }
    }
    return warnings_;
  }

 private:
  void Warn(size_t line, const std::string& message) { warnings_.push_back({line, message}); }

  void Unknown(size_t line, const std::u16string& name) {
    const std::u16string trimmed = Trim(name);
    if (const char* command = FindCommand(trimmed)) {
      Warn(line, "spaces around '=': " + Quote(name) + " is not the command " + command +
                     " (nothing is trimmed), so the stub ignores the line");
    } else if (LooksLikeCommand(trimmed)) {
      Warn(line, "unknown command " + Quote(trimmed) + "; the stub ignores the line");
    }
  }

  // A block runs to its closing brace; without one it takes the rest of the
  // script. Its lines are the block's text only for its owner: at every other
  // moment of the run they are read as commands.
  void Block(size_t line, const std::string& owner) {
    bool first = true;
    while (cursor_.Next(false)) {
      const std::u16string& text = cursor_.name;
      if (first && !text.empty() && text[0] == u'{') {
        first = false;
        continue;
      }
      first = false;
      if (!text.empty() && text[0] == u'}') return;
      const size_t equals = text.find(u'=');
      const std::u16string name = equals == std::u16string::npos ? text : text.substr(0, equals);
      if (const char* command = FindCommand(name))
        Warn(cursor_.line, "this line of the " + owner + " block is also read as the command " +
                               std::string(command) + " at the other moments of the run");
    }
    Warn(line, "the " + owner + " block has no closing brace: it runs to the end of the script");
  }

  void Silent(size_t line, const std::u16string& value) {
    if (value.empty() || value == u"0" || value == u"1" || value == u"2") return;
    const bool digit = value[0] >= u'0' && value[0] <= u'9';
    const int mode = digit ? value[0] - u'0' : 2;
    std::string meaning = mode == 2 ? " (progress shown, no questions)"
                                    : mode == 1 ? " (no window)" : mode == 0 ? " (interactive)" : ", which is no mode";
    Warn(line, "Silent=" + Utf16ToUtf8(value) + " is read as Silent=" + std::to_string(mode) + meaning +
                   "; write 0, 1 or 2");
  }

  void Overwrite(size_t line, const std::u16string& value) {
    if (value.empty() || value == u"0" || value == u"1" || value == u"2") return;
    const char16_t first = value[0];
    if (first == u'0' || first == u'1' || first == u'2') {
      Warn(line, "Overwrite=" + Utf16ToUtf8(value) + " is read as Overwrite=" + static_cast<char>(first) +
                     "; write 0, 1 or 2");
    } else {
      Warn(line, "Overwrite=" + Utf16ToUtf8(value) +
                     " is ignored (the earlier setting stays); write 0 (ask), 1 (replace) or 2 (keep)");
    }
  }

  void Update(size_t line, const std::u16string& value) {
    const char16_t first = value.empty() ? 0 : Lower(value[0]);
    if (value.size() == 1 && (first == u'u' || first == u'f')) return;
    if (first == u'u' || first == u'f') {
      Warn(line, "Update=" + Utf16ToUtf8(value) + " is read as Update=" + (first == u'u' ? "U" : "F"));
    } else {
      Warn(line, "Update=" + Utf16ToUtf8(value) +
                     " turns the update modes off; only U (newer files) and F (newer files that exist) are modes");
    }
  }

  // The program of a Setup or Presetup line as the stub takes it apart: a
  // quoted name, else up to the first space, or up to a slash glued to a
  // name with an extension that is no folder.
  std::u16string ProgramOf(const std::u16string& value) const {
    if (!value.empty() && value[0] == u'"') {
      const size_t closing = value.find(u'"', 1);
      return closing == std::u16string::npos ? value.substr(1) : value.substr(1, closing - 1);
    }
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == u' ') return value.substr(0, i);
      if (i + 1 < value.size() && value[i + 1] == u'/') {
        const std::u16string head = value.substr(0, i + 1);
        const size_t dot = head.find_last_of(u'.');
        const size_t slash = head.find_last_of(u"\\/");
        const bool extension = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) &&
                               dot + 1 < head.size();
        if (extension && !payload_.HasFolder(Utf16ToUtf8(head))) return head;
      }
    }
    return value;
  }

  void Target(size_t line, const std::string& command, const std::u16string& value) {
    if (value.empty() || value == u"<>") return;
    const std::u16string program = ProgramOf(value);
    // Expanded at run time, or outside the destination: nothing to compare.
    if (program.find(u'%') != std::u16string::npos) return;
    const bool absolute = program.size() >= 2 && (program[1] == u':' || program[0] == u'\\' || program[0] == u'/');
    if (absolute || program.empty()) return;
    const std::string name = Utf16ToUtf8(program);
    const bool present = payload_.HasFile(name);
    if (command == "Setup" && !present) {
      Warn(line, "the Setup program " + Quote(program) + " is not in the payload");
    } else if (command == "Presetup" && present) {
      Warn(line, "the Presetup program " + Quote(program) +
                     " runs before the payload is extracted, so the payload's copy is not there yet");
    } else if (command == "Presetup") {
      Warn(line, "the Presetup program " + Quote(program) + " is not in the payload (it must exist on the user's system)");
    }
  }

  LineCursor cursor_;
  const PayloadIndex& payload_;
  std::vector<ScriptWarning> warnings_;
};

}  // namespace

std::string PayloadIndex::Key(const std::string& name) {
  std::string key;
  for (char c : name) key += c == '\\' ? '/' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  while (!key.empty() && key.back() == '/') key.pop_back();
  while (key.compare(0, 2, "./") == 0) key.erase(0, 2);
  return key;
}

void PayloadIndex::Add(const std::string& name) {
  if (!name.empty() && name.back() == '/') {
    folders_.insert(Key(name));
  } else {
    files_.insert(Key(name));
    // A .zip payload may leave its folders out; their files still make them.
  }
  for (size_t slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size();
       slash = name.find('/', slash + 1))
    folders_.insert(Key(name.substr(0, slash)));
}

bool PayloadIndex::HasFile(const std::string& name) const { return files_.count(Key(name)) != 0; }
bool PayloadIndex::HasFolder(const std::string& name) const { return folders_.count(Key(name)) != 0; }

std::vector<ScriptWarning> CheckScript(const std::u16string& text, const PayloadIndex& payload) {
  return Checker(text, payload).Run();
}

}  // namespace mksfx
