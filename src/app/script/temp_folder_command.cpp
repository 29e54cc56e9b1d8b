// TempMode after the licence: the run extracts into a fresh folder below the
// user's temporary folder (made here, removed at the end), optionally after a
// question that the user may answer No to stop the run.
#include "app/script/temp_folder.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "platform/paths.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "app/destination_field.h"
#include "app/script/script_commands.h"
#include "app/sfx_state.h"
#include "ui/message_table.h"

namespace {

constexpr wchar_t kTempFolderPrefix[] = L"ZeltSFX";
constexpr DWORD kRemovalPauseMs = 100;

// The folder this run made: the only one the removal may delete. A name
// alone proves nothing, since another run or the user may own a folder
// called so.
wchar_t createdFolder[kPathBufferChars];

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Makes the first "<temp>ZeltSFX<n>" that does not exist yet; false when none
// fits. Making it (rather than finding a free name) leaves no moment in which
// another run could pick the same folder.
bool MakeFreeTempFolder(wchar_t* folder) {
  wchar_t temp[kPathBufferChars];
  const DWORD length = GetTempPathW(kPathBufferChars, temp);
  if (length == 0 || length >= kPathBufferChars) temp[0] = 0;
  AddTrailingBackslash(temp, kPathBufferChars);
  for (unsigned n = 0;; ++n) {
    // A name cut to the buffer would be the same for every n: give up then
    // rather than loop for ever on an existing one.
    if (FormatText(folder, kPathBufferChars, L"%s%s%u", temp, kTempFolderPrefix, n) < 0) return false;
    if (CreateDirectoryW(folder, nullptr)) return true;
    // Taken (a folder being deleted answers "access denied"): try the next
    // number. Any other failure would repeat for every number.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && !(error == ERROR_ACCESS_DENIED && Exists(folder))) return false;
  }
}

// True when path is folder or lies inside it.
bool IsInside(const wchar_t* path, const wchar_t* folder) {
  const size_t length = std::wcslen(folder);
  if (CompareNoCaseN(path, folder, length) != 0) return false;
  return path[length] == 0 || path[length] == L'\\';
}

void DeleteTree(const wchar_t* folder) {
  // The source list ends with two zeros; no undo, so the Recycle Bin is not used.
  wchar_t source[kPathBufferChars + 1] = {};
  CopyBounded(source, folder, kPathBufferChars);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = source;
  // The shell's error box would stop the retries, and in a hidden run
  // nobody would close it.
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&operation);
}

}  // namespace

void AskForTempFolder(HWND window, const ScriptLine& line) {
  wchar_t folder[kPathBufferChars];
  RemoveRunTempFolder(0);  // one folder per run
  if (!MakeFreeTempFolder(folder)) return;
  CopyBounded(createdFolder, folder, kPathBufferChars);
  SetDestinationField(window, folder);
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

  if (MessageBoxW(window, question, caption, MB_YESNO | MB_ICONQUESTION | MessageBoxLayoutFlags()) != IDYES) {
    sfx.script.tempDeclined = true;
    RemoveRunTempFolder(0);
    uiState.stopRequested = true;
    EndDialog(window, 1);
  }
}

const wchar_t* RunTempFolder() { return createdFolder; }

void RemoveRunTempFolder(uint32_t retryMs) {
  if (createdFolder[0] == 0) return;
  // A document handed to another program from this folder is read by that
  // program after the hand-over: its pause comes before the folder goes,
  // and is then spent.
  if (sfx.script.exitDelayMs != 0) {
    Sleep(sfx.script.exitDelayMs);
    sfx.script.exitDelayMs = 0;
  }
  wchar_t current[kPathBufferChars];
  const DWORD got = GetCurrentDirectoryW(kPathBufferChars, current);
  if (got != 0 && got < kPathBufferChars && IsInside(current, createdFolder)) {
    // The process's own current folder would keep the folder from going.
    wchar_t parent[kPathBufferChars];
    CopyDirectoryPart(createdFolder, parent, kPathBufferChars);
    SetCurrentDirectoryW(parent);
  }
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DeleteTree(createdFolder);
    if (!Exists(createdFolder) || GetTickCount64() - start >= retryMs) break;
    Sleep(kRemovalPauseMs);
  }
  createdFolder[0] = 0;
}
