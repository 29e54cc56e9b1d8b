// The process-wide state that every subsystem reads and writes. One instance,
// zero-initialised before the entry point runs.
#pragma once
#include <windows.h>

#include "engine/extract_options.h"
#include "platform/module_image.h"
#include "platform/win32_file_system.h"
#include "platform/protected_text.h"
#include "platform/paths.h"
#include "formats/script/script_settings.h"
#include "app/handoff_block.h"
#include "ui/ui_state.h"


// Path buffers, terminator included: the platform's size, as a signed count
// for the Win32 calls that take one.
constexpr int kPathChars = static_cast<int>(kPathBufferChars);
static_assert(kHandoffPathChars == kPathBufferChars, "the hand-off carries whole paths");
static_assert(kHandoffPasswordChars == ProtectedText::kChars, "the hand-off carries the whole password");

// The command line as programs started by the archive see it (sfxcmd).
constexpr size_t kCommandLineChars = 8192;

// What the -o switches say about files that already exist. A switch that was
// given wins over the script's Overwrite setting.
enum class OverwriteSwitch : int {
  NotGiven = 0,  // the script decides
  Ask,           // -o: ask about each file (a script's Overwrite=0)
  Replace,       // -o+: replace every one (Overwrite=1)
  Keep,          // -o-: keep every one (Overwrite=2)
};

// How much of a run the user sees: the -s switches and the script's Silent.
enum class SilentMode : int {
  Interactive = 0,   // the start dialog waits for the user
  Hidden = 1,        // no start dialog at all, and no question about a failure
  ProgressOnly = 2,  // the start dialog shows the progress and starts by itself; its destination is locked
  // Silent=3 to 9: as ProgressOnly, but the destination field is left as it is.
  ProgressUnlocked = 3,
};

struct SfxState {
  // The module file (the windows and the module handle are in uiState).
  wchar_t modulePath[kPathChars];

  // Command line.
  SilentMode silentMode;
  bool silentSwitch;
  bool testOnly;  // -t: every member is read and checked, nothing is written or run
  bool elevatedInstance;
  wchar_t handoffReference[64];  // "<pid>:<handle>" of -el:<pid>:<handle>
  // A -d or -p value too long to be held whole: the run is refused rather
  // than carried out with a cut value.
  bool destinationTooLong;
  bool passwordTooLong;
  bool helpRequested;  // -? or /?: the help is shown and nothing else happens
  wchar_t cmdDestPath[kPathChars];
  wchar_t cmdSetupParams[kPathChars];
  OverwriteSwitch cmdOverwrite;
  wchar_t cmdLogPath[kPathChars];  // -l<file> as a full path; empty without the switch
  wchar_t publicCommandLine[kCommandLineChars];  // the command line without its -p switch
  wchar_t startFolder[kPathChars];  // the current folder at start-up
  wchar_t destinationField[kPathChars];  // the start dialog's field, or its stand-in
  // The destination was there before this run made it: its files are
  // somebody's, and the run's output is all or nothing (engine/staged_run.h).
  bool destinationExisted;

  // Setup script.
  wchar_t* scriptText;
  size_t scriptLength;
  ScriptSettings script;

  // Hand-off to or from an elevated instance. The block's password field is
  // wiped as soon as the password is in cmdPassword.
  HANDLE childProcess;
  HANDLE handoffMapping;  // the block given to childProcess, kept until it has ended
  HandoffBlock handoff;
};

extern SfxState sfx;

// Silent mode 1 (the switch or the script's Silent=1): the start dialog is
// never shown and nobody is there to answer a window. Only the overwrite and
// password questions that nothing answered beforehand may still appear; every
// other ending is told by the exit code alone.
inline bool IsHiddenRun() { return sfx.silentMode == SilentMode::Hidden; }

// The extraction settings of the process: each run's archive and masks, and
// the overwrite mode that the user's "to all" answers set for later runs.
extern ExtractOptions extractOptions;

// The password store of the process (-p, the hand-off, or the first answer
// to the prompt); the prompt's own store is the password dialog's.
extern ProtectedText cmdPassword;

// The program's own file, open from start-up to the end of the run: the
// script, the message block and the archive are read through it.
extern ModuleImage moduleImage;
// The disk as the run sees it: the program's own path is served from
// moduleImage.
extern Win32FileSystem runFileSystem;
