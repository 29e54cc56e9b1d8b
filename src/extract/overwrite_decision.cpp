// The overwrite decision. Update and freshen protect an existing file only
// when it is at least as new as the member; an older file is replaced (or
// asked about) whatever they say.
#include "extract/overwrite_decision.h"

#include "platform/dir_scanner.h"
#include "platform/extract_options.h"
#include "platform/paths.h"
#include "zip/zip_reader.h"

int CompareWithExisting(const wchar_t* name, uint64_t memberModified) {
  wchar_t path[kPathBufferChars];
  CopyWithBackslashes(name, path, kPathBufferChars);
  FoundFile found;
  if (!QueryFile(path, found)) return -1;
  return found.modified >= memberModified ? 1 : 0;
}

Action DecideAction(int comparison, int overwriteMode, bool updateMode, bool freshenMode) {
  if (comparison < 0) return freshenMode ? Action::Skip : Action::Extract;
  if (overwriteMode == 2) return Action::Skip;
  if (comparison > 0 && (updateMode || freshenMode)) return Action::Skip;
  return overwriteMode == 1 ? Action::Extract : Action::Ask;
}

Action ChooseAction() {
  const ZipReader& r = zipReader;
  Action action = DecideAction(CompareWithExisting(r.outputPath, r.modified),
                               extractOptions.overwriteMode, extractOptions.updateMode,
                               extractOptions.freshenMode);
  return action == Action::Ask ? Action::Skip : action;
}
