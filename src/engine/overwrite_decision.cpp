// The overwrite decision. Update and freshen protect an existing file only
// when it is at least as new as the member; an older file is replaced (or
// asked about) whatever they say.
#include "engine/overwrite_decision.h"

#include <cwchar>

#include "platform/file_operations.h"
#include "engine/output_files.h"
#include "platform/dir_scanner.h"
#include "engine/extract_options.h"
#include "platform/paths.h"
#include "app/exit_status.h"
#include "formats/zip/dos_times.h"
#include "formats/zip/zip_reader.h"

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

int ConfirmOverwrite(wchar_t* name, size_t capacity, uint64_t size, uint64_t time,
                     OverwriteAsker ask) {
  // A rename to a name that exists asks again; the loop stands for that.
  for (;;) {
    if (extractOptions.overwriteMode == 2) return 1;
    if (extractOptions.overwriteMode == 1) {
      ClearAttributes(name);
      return 0;
    }
    wchar_t typed[kPathBufferChars];
    CopyBounded(typed, name, kPathBufferChars);
    switch (ask(typed, size, time)) {
      case OverwriteAnswer::YesToAll:
        extractOptions.overwriteMode = 1;
        [[fallthrough]];
      case OverwriteAnswer::Yes:
        ClearAttributes(name);
        return 0;
      case OverwriteAnswer::NoToAll:
        extractOptions.overwriteMode = 2;
        return 1;
      case OverwriteAnswer::No:
        return 1;
      case OverwriteAnswer::Rename:
        // A bare name stays in the same folder; anything with a separator
        // or a drive is taken as the whole new path.
        if (NamePartOf(typed) == typed)
          ReplaceNamePart(name, typed, capacity);
        else
          CopyBounded(name, typed, capacity);
        if (!ExistsByName(name)) return 0;
        continue;
      case OverwriteAnswer::Cancel:
      default:
        return 6;
    }
  }
}

Action ChooseAction() {
  ZipReader& r = zipReader;
  Action action = DecideAction(CompareWithExisting(r.outputPath, r.modified),
                               extractOptions.overwriteMode, extractOptions.updateMode,
                               extractOptions.freshenMode);
  if (action != Action::Ask) return action;
  // The prompt shows the local header's DOS time, not a finer NTFS time.
  uint64_t shown = DosTimeToFileTime(static_cast<uint32_t>(r.local.dosDate) << 16 | r.local.dosTime);
  wchar_t before[kNameChars];
  CopyBounded(before, r.memberName, kNameChars);
  int answer = ConfirmOverwrite(r.memberName, kNameChars, r.memberSize, shown);
  if (answer == 6) return Action::Cancel;
  if (answer == 1) return Action::Skip;
  // A new name: the output goes there (in long-path form where it needs one).
  if (std::wcscmp(before, r.memberName) != 0 && !ChooseOutputPath()) {
    exitStatus.CreateError(extractOptions.archivePath, r.memberName);
    return Action::Skip;
  }
  return Action::Extract;
}
