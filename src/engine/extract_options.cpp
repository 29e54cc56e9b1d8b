// The extraction option record and member selection by the name masks.
#include "engine/extract_options.h"

#include "platform/name_mask.h"
#include "platform/wide_text.h"

void PrepareExtractOptions(ExtractOptions& extractOptions, const wchar_t* archive, bool updateMode,
                           bool freshenMode) {
  CopyBounded(extractOptions.command, L"X", 8);
  CopyBounded(extractOptions.archivePath, archive, kPathBufferChars);
  extractOptions.names.Add(L"*");
  extractOptions.updateMode = updateMode;
  extractOptions.freshenMode = freshenMode;
  extractOptions.stampModified = 4;
  extractOptions.stampCreated = 4;
  extractOptions.stampAccessed = 4;
}

int IsMemberSelected(ExtractOptions& extractOptions, const wchar_t* memberName) {
  if (TextLength(memberName) >= kPathBufferChars) return 0;
  extractOptions.names.Rewind();
  int index = 0;
  while (const wchar_t* mask = extractOptions.names.Next()) {
    ++index;
    if (MatchMask(mask, memberName, false)) return index;
  }
  return 0;
}
