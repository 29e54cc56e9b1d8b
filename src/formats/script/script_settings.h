// The settings that the setup script's commands fill for the rest of the
// program. All start false, empty or 0 and are never reset during a run.
#pragma once
#include <cstdint>

struct ScriptSettings {
  bool setupPresent;     // a Setup or Presetup line exists
  bool tempMode;         // extract into a new temporary folder
  bool tempDeclined;     // the temporary-folder question was answered No
  bool savePathEnabled;  // remember destination paths in the registry
  bool returnSetupCode;  // wait for setup programs and return their exit code
  bool overwriteAll;     // Overwrite=1: replace without asking
  bool skipExisting;     // Overwrite=2: keep existing files without asking
  bool updateMode;       // extract only members newer than existing files
  bool freshenMode;      // ... and only over files that already exist
  bool setupStartFailed;  // a Setup or Presetup program could not be started
  wchar_t* dialogText;   // heap text for the start dialog's pane, or null
  wchar_t* licenceText;  // heap text for the licence dialog, or null
  wchar_t defaultDestination[2048];
  uint32_t setupExitCode;  // 1000 + the setup program's exit code, or 0 (also after a failed start)
  uint32_t exitDelayMs;    // pause before the process ends
};

// Stage numbers, in the order the start dialog runs them: 7, 0, 3, 1, 5, 2, 6, 4.
enum ScriptStage : int {
  STAGE_DIALOG_INIT = 0,
  STAGE_AFTER_LICENCE = 1,
  STAGE_CLEANUP = 2,
  STAGE_LICENCE = 3,
  STAGE_FINISH = 4,
  STAGE_BEFORE_EXTRACT = 5,
  STAGE_AFTER_EXTRACT = 6,
  STAGE_PREPARE = 7,
};
