// TempMode after the licence: the run extracts into a fresh folder below the
// user's temporary folder (created by the extraction, removed at the end),
// optionally after a question that the user may answer No to stop the run.
#include <windows.h>

#include <cwchar>

#include "platform/paths.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "app/script/script_commands.h"
#include "app/sfx_state.h"

namespace {

// Shared with the removal at the end of the run, which deletes only a folder
// whose name starts so.
constexpr wchar_t kTempFolderPrefix[] = L"ZeltSFX";

// The first "<temp>ZeltSFX<n>" that does not exist; false when none fits.
bool FindFreeTempFolder(wchar_t* folder) {
  wchar_t temp[kPathBufferChars];
  const DWORD length = GetTempPathW(kPathBufferChars, temp);
  if (length == 0 || length >= kPathBufferChars) temp[0] = 0;
  AddTrailingBackslash(temp, kPathBufferChars);
  for (unsigned n = 0;; ++n) {
    // A name cut to the buffer would be the same for every n: give up then
    // rather than loop for ever on an existing one.
    if (FormatText(folder, kPathBufferChars, L"%s%s%u", temp, kTempFolderPrefix, n) < 0) return false;
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) return true;
  }
}

}  // namespace

void AskForTempFolder(HWND window, const ScriptLine& line) {
  wchar_t folder[kPathBufferChars];
  if (!FindFreeTempFolder(folder)) return;
  SetDlgItemTextW(window, IDC_START_PATH, folder);
  // A silent switch, or a hidden run however it became one, means nobody is
  // there to answer.
  if (line.value[0] == 0 || sfx.silentSwitch || IsHiddenRun()) return;

  wchar_t question[kScriptLineChars];
  wchar_t caption[kScriptLineChars];
  caption[0] = 0;
  const wchar_t* at = std::wcschr(line.value, L'@');
  if (std::wcschr(line.value, L',') == nullptr && at != nullptr) {
    CopyBounded(caption, at + 1, kScriptLineChars);
    const size_t questionLength = static_cast<size_t>(at - line.value);
    std::wmemcpy(question, line.value, questionLength);
    question[questionLength] = 0;
  }
  if (caption[0] == 0) {
    CopyBounded(question, line.fields[0], kScriptLineChars);
    CopyBounded(caption, line.fields[1], kScriptLineChars);
  }
  ExpandBackslashEscapes(question);
  question[kPathBufferChars - 1] = 0;

  if (MessageBoxW(window, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    sfx.script.tempDeclined = true;
    uiState.stopRequested = true;
    EndDialog(window, 1);
  }
}
