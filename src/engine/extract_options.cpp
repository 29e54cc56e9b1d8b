// The extraction option record and member selection by the name masks.
#include "engine/extract_options.h"

#include "platform/name_mask.h"
#include "platform/wide_text.h"

void PrepareExtractOptions(ExtractOptions& options, const wchar_t* archive, bool updateMode,
                           bool freshenMode) {
  CopyBounded(options.archivePath, archive, kPathBufferChars);
  options.names.Add(L"*");
  options.updateMode = updateMode;
  options.freshenMode = freshenMode;
  if (options.destinationShown[0] == 0) CopyBounded(options.destinationShown, L".", kPathBufferChars);
}

int IsMemberSelected(ExtractOptions& options, const wchar_t* memberName) {
  if (TextLength(memberName) >= kPathBufferChars) return 0;
  // The list keeps its own reading position, and an earlier call may have returned at a match
  // midway; without this, masks before that point would be missed.
  options.names.Rewind();
  int index = 0;
  while (const wchar_t* mask = options.names.Next()) {
    // Counted before the test, leaving 0 free for no match: with masks *.txt and *, a.bin gives 2.
    ++index;
    if (MatchMask(mask, memberName, false)) return index;
  }
  return 0;
}
