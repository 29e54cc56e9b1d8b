// Taking a path apart and putting it together: name part, extension,
// directory part, joining and separator conversion. Pure text work on the
// caller's buffers, with no system calls, so the portable core shares it.
#include <cstring>

#include "platform/paths.h"
#include "platform/wide_text.h"

const wchar_t* LastCharOf(const wchar_t* path) {
  const size_t length = TextLength(path);
  return length == 0 ? path : path + length - 1;
}

wchar_t* LastCharOf(wchar_t* path) {
  return const_cast<wchar_t*>(LastCharOf(static_cast<const wchar_t*>(path)));
}

bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool HasWildcards(const wchar_t* text) {
  return text != nullptr && FindAnyOf(text, L"*?") != nullptr;
}

const wchar_t* NamePartOf(const wchar_t* path) {
  for (const wchar_t* p = path + TextLength(path); p != path; --p) {
    if (IsPathSeparator(p[-1])) return p;
  }
  if (path[0] != 0 && path[1] == L':') return path + 2;
  return path;
}

wchar_t* NamePartOf(wchar_t* path) {
  return const_cast<wchar_t*>(NamePartOf(static_cast<const wchar_t*>(path)));
}

const wchar_t* ExtensionOf(const wchar_t* path) {
  if (path == nullptr) return nullptr;
  return FindLastChar(NamePartOf(path), L'.');
}

wchar_t* ExtensionOf(wchar_t* path) {
  return const_cast<wchar_t*>(ExtensionOf(static_cast<const wchar_t*>(path)));
}

void CopyDirectoryPart(const wchar_t* path, wchar_t* dest, size_t size) {
  if (size == 0) return;
  size_t length = static_cast<size_t>(NamePartOf(path) - path);
  if (length > size - 1) length = size - 1;
  std::memmove(dest, path, length * sizeof(wchar_t));  // dest may be path
  dest[length] = 0;
}

void CutNamePart(wchar_t* path) {
  wchar_t* name = NamePartOf(path);
  *name = 0;
  if (name == path || !IsPathSeparator(name[-1])) return;  // "a", "C:a"
  wchar_t* separator = name - 1;
  // The separator of "\a" or "C:\a" is the root itself and stays.
  const bool isRoot = separator == path || (separator == path + 2 && path[1] == L':');
  if (!isRoot) *separator = 0;
}

void ReplaceNamePart(wchar_t* path, const wchar_t* newName, size_t size) {
  wchar_t* name = NamePartOf(path);
  const size_t used = static_cast<size_t>(name - path);
  CopyBounded(name, newName, used < size ? size - used : 0);
}

void SetExtension(wchar_t* path, const wchar_t* extension, size_t size) {
  if (path[0] == 0) return;
  if (wchar_t* dot = ExtensionOf(path)) *dot = 0;
  if (extension != nullptr) {
    AppendBounded(path, L".", size);
    AppendBounded(path, extension, size);
  }
}

void AddTrailingBackslash(wchar_t* path, size_t size) {
  const size_t length = TextLength(path);
  if (length > 0 && path[length - 1] != L'\\' && length + 1 < size) {
    path[length] = L'\\';
    path[length + 1] = 0;
  }
}

void JoinPath(const wchar_t* folder, const wchar_t* name, wchar_t* dest, size_t size) {
  // A work buffer, so dest may be the folder or the name.
  wchar_t work[kPathBufferChars];
  CopyBounded(work, folder, kPathBufferChars);
  AddTrailingBackslash(work, kPathBufferChars);
  AppendBounded(work, name, kPathBufferChars);
  CopyBounded(dest, work, size);
}

void CopyWithBackslashes(const wchar_t* src, wchar_t* dest, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  for (; i + 1 < size && src[i] != 0; ++i) dest[i] = src[i] == L'/' ? L'\\' : src[i];
  dest[i] = 0;
}
