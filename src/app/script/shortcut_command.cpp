// The Shortcut command, after extraction: one link from the six fields of
// its value — folder kind, target with parameters, subfolder, description,
// link name, icon. The current folder is the destination, so a relative
// target names an extracted file.
#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "platform/file_operations.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "app/script/script_commands.h"
#include "app/script/shortcuts.h"
#include "app/sfx_state.h"

namespace {

enum ShortcutField : int {
  FIELD_KIND,
  FIELD_TARGET,
  FIELD_SUBFOLDER,
  FIELD_DESCRIPTION,
  FIELD_NAME,
  FIELD_ICON,
};

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The special folder of the kind letter, and the path an elevated instance
// was handed for it by the instance that relaunched it (empty otherwise).
int FolderOfKind(wchar_t kind, const wchar_t** handedPath) {
  switch (UpperChar(kind)) {
    case L'P':
      *handedPath = sfx.handoff.programsFolder;
      return CSIDL_PROGRAMS;
    case L'T':
      *handedPath = sfx.handoff.startupFolder;
      return CSIDL_STARTUP;
    default:
      *handedPath = sfx.handoff.desktopFolder;
      return CSIDL_DESKTOPDIRECTORY;
  }
}

// Splits target (changed in place) from its parameters (into parameters).
// A quoted target ends at its closing quote. An unquoted one that does not
// exist as a whole ends at the last space or '/' whose prefix exists: after
// a space the parameters skip the spaces, at a slash they keep it.
void SplitTarget(wchar_t* target, wchar_t* parameters, size_t size) {
  parameters[0] = 0;
  if (target[0] == L'"') {
    std::wmemmove(target, target + 1, std::wcslen(target));
    wchar_t* closing = std::wcschr(target, L'"');
    if (closing != nullptr) {
      *closing = 0;
      CopyBounded(parameters, closing + 1, size);
    }
    return;
  }
  if (Exists(target)) return;
  wchar_t* cutAt = nullptr;
  for (wchar_t* p = target; *p != 0; ++p) {
    if (*p != L' ' && *p != L'/') continue;
    const wchar_t separator = *p;
    *p = 0;
    if (Exists(target)) cutAt = p;
    *p = separator;
  }
  if (cutAt == nullptr) return;
  const wchar_t* rest = cutAt;
  if (*cutAt == L' ') {
    while (*rest == L' ') ++rest;
  }
  CopyBounded(parameters, rest, size);
  *cutAt = 0;
}

const wchar_t* NullIfEmpty(const wchar_t* text) { return text[0] != 0 ? text : nullptr; }

}  // namespace

void RunShortcutCommand(const ScriptLine& line) {
  const wchar_t* subfolder = line.fields[FIELD_SUBFOLDER];
  // The link goes below the special folder, never beside or above it.
  if (subfolder[0] != 0 && !StaysBelowFolder(subfolder)) return;

  const wchar_t* handedPath = nullptr;
  const int csidl = FolderOfKind(line.fields[FIELD_KIND][0], &handedPath);
  wchar_t linkPath[kPathBufferChars];
  CopyBounded(linkPath, handedPath, kPathBufferChars);

  wchar_t target[kScriptLineChars];
  wchar_t parameters[kScriptLineChars];
  CopyBounded(target, line.fields[FIELD_TARGET], kScriptLineChars);
  SplitTarget(target, parameters, kScriptLineChars);

  wchar_t iconPath[kPathBufferChars];
  iconPath[0] = 0;
  if (line.fields[FIELD_ICON][0] != 0) MakeFullPath(line.fields[FIELD_ICON], iconPath, kPathBufferChars);
  wchar_t fullTarget[kPathBufferChars];
  MakeFullPath(target, fullTarget, kPathBufferChars);

  if (linkPath[0] == 0) GetSpecialFolderPath(linkPath, csidl);
  AddTrailingBackslash(linkPath, kPathBufferChars);
  if (subfolder[0] != 0) {
    AppendBounded(linkPath, subfolder, kPathBufferChars);
    AddTrailingBackslash(linkPath, kPathBufferChars);
  }
  wchar_t linkFolder[kPathBufferChars];
  CopyBounded(linkFolder, linkPath, kPathBufferChars);

  // Without a name the target's own name is used, not the field as written:
  // parameters or quotes in a file name would make a link nobody can open.
  const wchar_t* name = line.fields[FIELD_NAME][0] != 0 ? line.fields[FIELD_NAME] : target;
  AppendBounded(linkPath, NamePartOf(name), kPathBufferChars);
  const wchar_t* extension = ExtensionOf(linkPath);
  if (extension == nullptr || CompareNoCase(extension, L".lnk") != 0) {
    AppendBounded(linkPath, L".lnk", kPathBufferChars);
  }
  MakePath(linkPath, true);

  wchar_t workingFolder[kPathBufferChars];
  CopyBounded(workingFolder, fullTarget, kPathBufferChars);
  CutNamePart(workingFolder);

  CreateShortcutFile(fullTarget, linkPath, NullIfEmpty(workingFolder), NullIfEmpty(line.fields[FIELD_DESCRIPTION]),
                     NullIfEmpty(iconPath), NullIfEmpty(parameters));
  if (linkFolder[0] != 0) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, linkFolder, nullptr);
}
