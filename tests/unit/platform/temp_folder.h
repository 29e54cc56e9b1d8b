// A scratch folder per test under the Wine prefix's temp folder, removed with
// everything in it (also names beyond the plain length limit) at scope end,
// and small helpers to make and inspect files there without DiskFile.
#pragma once
#include <windows.h>

#include <string>

// Makes a new folder on construction and removes it with its contents on destruction. Copying is
// off because two owners would remove the same folder.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    // Shared by all instances in the process, so several folders can exist at once. A name left
    // over from an earlier run with the same process id makes the creation fail, and the loop goes
    // on to the next number.
    static unsigned counter = 0;
    for (;;) {
      path_ = std::wstring(base) + L"plat" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++counter);
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
  }
  // The prefix lifts the path length limit for the whole walk, since each deeper path is built
  // from this one.
  ~TempFolder() { RemoveTree(L"\\\\?\\" + path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& Path() const { return path_; }
  // Joins the names and creates nothing.
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        // Following these two would lead back into the same folder or up out of it.
        if (name == L"." || name == L"..") continue;
        const std::wstring full = folder + L"\\" + name;
        // Clears a read-only attribute, which would block the deletion that follows.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(search, &data));
      // Closed before the folder is removed, because an open search keeps a handle on it.
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

  std::wstring path_;
};

// Replaces a file that exists, and counts a short write as a failure.
inline bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

// A file that cannot be opened gives the text "<missing>", which keeps it apart from an empty
// file. Write sharing allows reading while a writer still has the file open.
inline std::string ReadWholeFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(h);
  return bytes;
}

inline bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
