// The process-wide state that every subsystem reads and writes. One instance,
// zero-initialised before the entry point runs.
#pragma once
#include <windows.h>

#include "engine/extract_options.h"
#include "platform/protected_text.h"
#include "platform/paths.h"
#include "formats/script/script_settings.h"
#include "app/handoff_block.h"
#include "ui/ui_state.h"


// Path buffers, terminator included: the platform's size, as a signed count
// for the Win32 calls that take one.
constexpr int kPathChars = static_cast<int>(kPathBufferChars);

struct SfxState {
  // The module file (the windows and the module handle are in uiState).
  wchar_t modulePath[kPathChars];

  // Command line.
  int silentMode;  // 0 interactive, 1 hidden and no questions, 2 progress and no questions
  bool silentSwitch;
  bool elevatedInstance;
  wchar_t cmdDestPath[kPathChars];
  wchar_t cmdSetupParams[kPathChars];

  // Setup script.
  wchar_t* scriptText;
  size_t scriptLength;
  ScriptSettings script;

  // Run state.
  bool installActive;
  bool extractionActive;
  bool paused;
  bool finished;
  bool fatalAbort;

  // Hand-off to or from an elevated instance.
  HANDLE childProcess;
  HandoffBlock handoff;
};

extern SfxState sfx;

// The extraction settings of the process: each run's archive and masks, and
// the overwrite mode that the user's "to all" answers set for later runs.
extern ExtractOptions extractOptions;

// The password store of the process (-p, the hand-off, or the first answer
// to the prompt); the prompt's own store is the password dialog's.
extern ProtectedText cmdPassword;
