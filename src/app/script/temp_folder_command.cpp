// TempMode after the licence: the run extracts into a fresh folder below the
// user's temporary folder (made here, removed at the end), optionally after a
// question that the user may answer No to stop the run.
#include "app/script/temp_folder.h"

#include <windows.h>

#include <cwchar>

#include "platform/paths.h"
#include "platform/private_folder.h"
#include "platform/strings.h"
#include "platform/system_library.h"
#include "platform/tree_removal.h"
#include "resources/resource_ids.h"
#include "app/destination_field.h"
#include "app/script/script_commands.h"
#include "app/sfx_state.h"
#include "app/temporary_seed.h"
#include "ui/message_table.h"

namespace {

constexpr wchar_t kTempFolderPrefix[] = L"ZeltSFX";
constexpr DWORD kRemovalPauseMs = 100;

// The folder this run made: the only one the removal may delete. A name
// alone proves nothing, since another run or the user may own a folder
// called so.
wchar_t createdFolder[kPathBufferChars];

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Names tried before giving up: with 32 random bits a taken name is already
// rare; many in a row mean something else is wrong.
constexpr unsigned kFolderAttempts = 64;

// The user's temporary folder, with a trailing backslash, or an empty text.
// GetTempPath2W, where the system has it, gives a process that runs as
// SYSTEM the system's own protected folder rather than one every user may
// write to; older systems have only GetTempPathW.
void TempParent(wchar_t* temp) {
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  TempPathFn tempPath = nullptr;
  if (!FindFunction(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W", tempPath)) tempPath = GetTempPathW;
  const DWORD length = tempPath(kPathBufferChars, temp);
  if (length == 0 || length >= kPathBufferChars) temp[0] = 0;
  AddTrailingBackslash(temp, kPathBufferChars);
}

// Makes a new "<temp>ZeltSFX<random number>" that only this run's user (and
// SYSTEM and the Administrators) may use; false when none could be made.
// The number is not guessable, so nobody can prepare the folder beforehand,
// and making it (rather than finding a free name) never takes over one that
// exists, whoever made it.
bool MakeFreeTempFolder(wchar_t* folder) {
  wchar_t temp[kPathBufferChars];
  TempParent(temp);
  for (unsigned attempt = 0; attempt < kFolderAttempts; ++attempt) {
    // Adding the attempt keeps the names apart even when the random source
    // failed and the seed is only the process id and the time.
    const unsigned number = tempFolderNumber() + attempt;
    if (FormatText(folder, kPathBufferChars, L"%s%s%u", temp, kTempFolderPrefix, number) < 0) return false;
    if (CreatePrivateFolder(folder)) return true;
    // Taken (a folder being deleted answers "access denied"): try another
    // number. Any other failure would repeat for every number.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && !(error == ERROR_ACCESS_DENIED && Exists(folder))) return false;
  }
  return false;
}

// True when path is folder or lies inside it.
bool IsInside(const wchar_t* path, const wchar_t* folder) {
  const size_t length = std::wcslen(folder);
  if (CompareNoCaseN(path, folder, length) != 0) return false;
  return path[length] == 0 || path[length] == L'\\';
}

}  // namespace

uint32_t (*tempFolderNumber)() = TemporaryNameSeed;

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
    // A link that a program of the run left inside goes, not what it points to.
    RemoveFolderTree(createdFolder);
    if (!Exists(createdFolder) || GetTickCount64() - start >= retryMs) break;
    Sleep(kRemovalPauseMs);
  }
  createdFolder[0] = 0;
}
