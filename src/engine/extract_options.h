// The extraction settings a run reads: the archive to read, the name masks
// that select members, and the overwrite, update and freshen modes. The
// program keeps one record for the whole process (the overwrite mode the
// user's "to all" answers set lasts beyond one run) and lends it to each run.
#pragma once

#include "platform/paths.h"
#include "platform/text_list.h"

// What to do about a file that exists already under a member's name.
enum class OverwriteMode : int {
  Ask = 0,         // ask about each one
  ReplaceAll = 1,  // replace every one without asking
  SkipAll = 2,     // keep every one without asking
};

// Every field starts at zero, so the program's one record takes no room in
// the executable file; PrepareExtractOptions sets the rest.
struct ExtractOptions {
  wchar_t archivePath[kPathBufferChars] = {};  // the archive (the current volume of a split one)
  // The destination as messages show it ("." until the program says).
  wchar_t destinationShown[kPathBufferChars] = {};
  TextList names;                              // masks; "*" selects everything
  OverwriteMode overwriteMode = OverwriteMode::Ask;
  bool updateMode = false;                     // keep existing files as new as the member
  bool freshenMode = false;                    // only replace files that already exist
  // All or nothing (engine/staged_run.h): the destination held something
  // before the run, and must hold it still unless the whole run went well.
  bool stageOutput = false;
};

// Fills the record for one extraction of archive: the archive path, one more
// "*" mask, the update and freshen modes copied, "." as the destination shown
// unless one was set. overwriteMode is left as the user's earlier answers
// made it.
void PrepareExtractOptions(ExtractOptions& options, const wchar_t* archive, bool updateMode,
                           bool freshenMode);

// 0 when the name is 2048 characters or longer or no mask matches; else the
// 1-based position of the first mask that matches.
int IsMemberSelected(ExtractOptions& options, const wchar_t* memberName);
