// The stage runner: every run reads the whole script again, looks each line's
// name up in the command table and lets the command act when this stage is
// one of its stages. Settings (Silent, Overwrite, Update, SetupCode and the
// marks of Setup and Presetup) apply in every stage, so they hold from the
// first run on and the last line that applies wins; actions happen in exactly
// one stage. The short commands live here, the longer ones in their own files.
#include "app/script/script_stages.h"

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>

#include "platform/strings.h"
#include "app/script/script_commands.h"
#include "app/script/script_reader.h"
#include "app/script/setup_runner.h"
#include "app/exit_status.h"
#include "app/sfx_state.h"

namespace {

// The command table; the index is what the dispatch switches on.
enum Command : int {
  CMD_DELETE,
  CMD_TEXT,
  CMD_TITLE,
  CMD_PATH,
  CMD_SILENT,
  CMD_OVERWRITE,
  CMD_SETUP,
  CMD_TEMP_MODE,
  CMD_LICENSE,
  CMD_PRESETUP,
  CMD_SHORTCUT,
  CMD_SAVE_PATH,
  CMD_UPDATE,
  CMD_SETUP_CODE,
  COMMAND_COUNT,
};

constexpr const wchar_t* kCommandNames[COMMAND_COUNT] = {
    L"Delete",   L"Text",     L"Title",    L"Path",     L"Silent",   L"Overwrite", L"Setup",
    L"TempMode", L"License",  L"Presetup", L"Shortcut", L"SavePath", L"Update",    L"SetupCode",
};

// The whole name must match, case ignored under the user's locale; a name
// with a space before its '=' therefore matches nothing.
int FindCommand(const wchar_t* name) {
  for (int i = 0; i < COMMAND_COUNT; ++i) {
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, name, -1, kCommandNames[i], -1) ==
        CSTR_EQUAL) {
      return i;
    }
  }
  return -1;
}

// Silent=1 (or the switch for it) is final: a hidden run must never turn
// into one that asks questions halfway.
void ApplySilent(const wchar_t* value) {
  if (sfx.silentMode == SilentMode::Hidden) return;
  switch (value[0]) {
    case L'0':
      sfx.silentMode = SilentMode::Interactive;
      return;
    case L'1':
      sfx.silentMode = SilentMode::Hidden;
      return;
    default:
      // No digit (Silent, Silent=yes) is a progress-only run.
      sfx.silentMode = IsDigitChar(value[0]) && value[0] != L'2' ? SilentMode::ProgressUnlocked
                                                                  : SilentMode::ProgressOnly;
  }
}

void ApplyOverwrite(const wchar_t* value) {
  ScriptSettings& s = sfx.script;
  switch (value[0]) {
    case 0:
    case L'1':
      s.overwriteAll = true;
      s.skipExisting = false;
      break;
    case L'0':
      s.overwriteAll = false;
      s.skipExisting = false;
      break;
    case L'2':
      s.overwriteAll = false;
      s.skipExisting = true;
      break;
    default:
      break;  // an unknown policy keeps the previous one
  }
}

void ApplyUpdate(const wchar_t* value) {
  const wchar_t mode = UpperChar(value[0]);
  if (mode == L'U') {
    sfx.script.updateMode = true;
  } else if (mode == L'F') {
    sfx.script.freshenMode = true;
  } else {
    sfx.script.updateMode = false;
    sfx.script.freshenMode = false;
  }
}

// Appends a piece to the pane text, "<br>" between pieces. When the text
// cannot grow the piece is dropped and what was gathered stays.
void AppendDialogText(const wchar_t* piece) {
  wchar_t*& text = sfx.script.dialogText;
  const size_t oldLength = text != nullptr ? std::wcslen(text) : 0;
  const wchar_t* separator = text != nullptr ? L"<br>" : L"";
  const size_t newLength = oldLength + std::wcslen(separator) + std::wcslen(piece);
  auto* grown = static_cast<wchar_t*>(std::realloc(text, (newLength + 1) * sizeof(wchar_t)));
  if (grown == nullptr) return;
  if (text == nullptr) grown[0] = 0;
  text = grown;
  std::wcscat(text, separator);
  std::wcscat(text, piece);
}

// The block after a Text or License line. Without memory the run cannot go
// on; the failure is recorded without an exception, since stages run inside
// dialog procedures.
wchar_t* ReadBlockOrStop(const wchar_t** pos) {
  wchar_t* block = ReadScriptBlock(pos);
  if (block == nullptr) {
    exitStatus.MemoryError();
    uiState.stopRequested = true;
  }
  return block;
}

// Lets one command act; false ends the stage run.
bool RunCommand(HWND window, int command, int stage, ScriptLine& line, const wchar_t** pos) {
  ScriptSettings& s = sfx.script;
  switch (command) {
    case CMD_DELETE:
      if (stage == STAGE_CLEANUP) RunDeleteCommand(line.value);
      break;
    case CMD_TEXT:
      if (stage != STAGE_DIALOG_INIT) break;
      if (line.hadEquals) {
        AppendDialogText(line.value);
      } else {
        wchar_t* block = ReadBlockOrStop(pos);
        if (block == nullptr) return false;
        AppendDialogText(block);
        std::free(block);
      }
      break;
    case CMD_TITLE:
      if (stage == STAGE_DIALOG_INIT) SetWindowTextW(window, line.value);
      break;
    case CMD_PATH:
      if (stage == STAGE_DIALOG_INIT) ApplyPathCommand(window, line.value);
      break;
    case CMD_SILENT:
      ApplySilent(line.value);
      break;
    case CMD_OVERWRITE:
      ApplyOverwrite(line.value);
      break;
    case CMD_SETUP:
      s.setupPresent = true;
      // "<>" only gives the dialog its installation wording.
      if (stage == STAGE_FINISH && std::wcscmp(line.value, L"<>") != 0) {
        RunSetupProgram(window, line.value, false);
      }
      break;
    case CMD_TEMP_MODE:
      if (stage == STAGE_PREPARE) {
        s.tempMode = true;
        // Nobody is to pick a folder, so the extraction starts by itself.
        if (sfx.silentMode == SilentMode::Interactive) sfx.silentMode = SilentMode::ProgressOnly;
      } else if (stage == STAGE_AFTER_LICENCE) {
        AskForTempFolder(window, line);
      }
      break;
    case CMD_LICENSE: {
      if (stage != STAGE_LICENCE) break;
      if (line.value[0] != 0) SetWindowTextW(window, line.value);
      wchar_t* block = ReadBlockOrStop(pos);
      if (block == nullptr) return false;
      std::free(s.licenceText);
      s.licenceText = block;
      break;
    }
    case CMD_PRESETUP:
      s.setupPresent = true;
      if (stage == STAGE_BEFORE_EXTRACT) RunSetupProgram(window, line.value, true);
      break;
    case CMD_SHORTCUT:
      if (stage == STAGE_AFTER_EXTRACT) RunShortcutCommand(line);
      break;
    case CMD_SAVE_PATH:
      if (stage == STAGE_PREPARE) s.savePathEnabled = true;
      break;
    case CMD_UPDATE:
      ApplyUpdate(line.value);
      break;
    case CMD_SETUP_CODE:
      s.returnSetupCode = true;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void RunScriptStage(HWND window, const wchar_t* scriptText, int stage) {
  if (scriptText == nullptr) return;
  // Eight buffers of a script line: too much for the stack of a dialog procedure.
  std::unique_ptr<ScriptLine> line(new (std::nothrow) ScriptLine);
  if (!line) return;
  const wchar_t* pos = scriptText;
  for (;;) {
    pos = ReadScriptLine(pos, line->name, line->value, &line->hadEquals, &line->wasCut, kScriptLineChars,
                         ExpandWithEnvironment);
    if (pos == nullptr) break;
    const wchar_t* field = line->value;
    for (auto& buffer : line->fields) field = SplitScriptFields(field, buffer, kScriptLineChars);
    const int command = FindCommand(line->name);
    if (command < 0) continue;
    if (!RunCommand(window, command, stage, *line, &pos)) break;
  }
}
