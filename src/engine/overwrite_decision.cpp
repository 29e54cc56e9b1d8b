// The overwrite decision. Update and freshen protect an existing file only
// when it is at least as new as the member; an older file is replaced (or
// asked about) whatever they say.
#include "engine/directory_entry.h"
#include "engine/extraction_run.h"
#include "formats/zip/dos_times.h"
#include "platform/paths.h"
#include "platform/wide_text.h"

int ExtractionRun::CompareWithExisting(const wchar_t* name, uint64_t memberModified) {
  wchar_t path[kPathBufferChars];
  CopyWithBackslashes(name, path, kPathBufferChars);
  FileFacts found;
  if (!files.Lookup(path, found)) return -1;
  return found.modified >= memberModified ? 1 : 0;
}

Action ExtractionRun::DecideAction(int comparison, OverwriteMode overwriteMode, bool updateMode, bool freshenMode) {
  if (comparison < 0) return freshenMode ? Action::Skip : Action::Extract;
  if (overwriteMode == OverwriteMode::SkipAll) return Action::Skip;
  if (comparison > 0 && (updateMode || freshenMode)) return Action::Skip;
  return overwriteMode == OverwriteMode::ReplaceAll ? Action::Extract : Action::Ask;
}

Action ExtractionRun::ConfirmOverwrite(wchar_t* name, size_t capacity, uint64_t size, uint64_t time) {
  // A rename to a name that exists asks again; the loop stands for that.
  for (;;) {
    if (options.overwriteMode == OverwriteMode::SkipAll) return Action::Skip;
    // The existing file keeps its attributes until the member replaces it:
    // a member that then fails must leave it as it was.
    if (options.overwriteMode == OverwriteMode::ReplaceAll) return Action::Extract;
    wchar_t typed[kPathBufferChars];
    CopyBounded(typed, name, kPathBufferChars);
    switch (observer.AskOverwrite(typed, kPathBufferChars, size, time)) {
      case OverwriteAnswer::YesToAll:
        options.overwriteMode = OverwriteMode::ReplaceAll;
        [[fallthrough]];
      case OverwriteAnswer::Yes:
        return Action::Extract;
      case OverwriteAnswer::NoToAll:
        options.overwriteMode = OverwriteMode::SkipAll;
        return Action::Skip;
      case OverwriteAnswer::No:
        return Action::Skip;
      case OverwriteAnswer::Rename: {
        // A bare name stays in the same folder; anything with a separator
        // or a drive is taken as the whole new path.
        if (NamePartOf(typed) == typed)
          ReplaceNamePart(name, typed, capacity);
        else
          CopyBounded(name, typed, capacity);
        FileFacts existing;
        // A new name behind a link is not looked up there; its creation
        // is refused.
        if (!FoldersAreReal(name) || !files.Lookup(name, existing)) return Action::Extract;
        continue;
      }
      case OverwriteAnswer::Cancel:
      default:
        return Action::Cancel;
    }
  }
}

Action ExtractionRun::ChooseAction(bool createFirst) {
  // Freshen writes only over a file that is there: it must look first.
  createFirst = createFirst && !options.freshenMode && !outputFile;
  if (createFirst && CreateInPlace()) return Action::Extract;
  const int comparison = CompareWithExisting(outputPath, modified);
  outputAbsent = comparison < 0;
  // Not taken, and yet not made: the first member of a new folder.
  if (createFirst && outputAbsent && MakeFolders(outputPath, true) && CreateInPlace()) return Action::Extract;
  Action action = DecideAction(comparison, options.overwriteMode, options.updateMode, options.freshenMode);
  if (action != Action::Ask) return action;
  // The prompt shows the local header's DOS time, not a finer NTFS time.
  uint64_t shown = DosTimeToFileTime(memberDosTime);
  const Action answer = ConfirmOverwrite(memberName, kNameChars, memberSize, shown);
  // Written: under the name the answer may have changed.
  if (answer == Action::Extract) CopyBounded(outputPath, memberName, kNameChars);
  return answer;
}

void ExtractionRun::CountSpace(SpaceNeeded& space, const wchar_t* storedName, int host, uint32_t attributes,
                               uint64_t size, uint64_t memberModified) {
  // The output name as the member loop will make it.
  wchar_t name[kNameChars];
  CopyBounded(name, storedName, kNameChars);
  if (IsDirectoryEntry(name, host, static_cast<int64_t>(size), attributes)) return;
  MakeSafeMemberName(name);
  if (name[0] == 0) return;
  wchar_t path[kPathBufferChars];
  CopyWithBackslashes(name, path, kPathBufferChars);
  // A member behind a link is refused when its turn comes and writes
  // nothing; its name is not looked up through the link either.
  if (!FoldersAreReal(path)) return;
  FileFacts existing;
  // Below a folder that is not there (a new destination, a new folder in an
  // old one) nothing is to be replaced: no look-up per member.
  const bool found = realFolderThere && files.Lookup(path, existing);
  const int comparison = !found ? -1 : existing.modified >= memberModified ? 1 : 0;
  switch (DecideAction(comparison, options.overwriteMode, options.updateMode, options.freshenMode)) {
    case Action::Skip:
    case Action::Cancel:
      return;
    case Action::Extract:
      // Staged output keeps every old file until the commit: old plus new.
      if (found && !existing.isDirectory && !options.stageOutput) {
        space.AddReplacing(size, existing.size);
        return;
      }
      break;
    case Action::Ask:
      break;
  }
  space.AddNew(size);
}
