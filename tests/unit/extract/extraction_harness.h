// Runs the extraction engine in-process on a fixture archive, into a fresh
// folder, with a hidden stand-in for the start dialog's log so that the lines
// the engine reports can be read back. Fixtures live in fixtures\zip below the
// build folder, which is the tests' working folder.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/sfx_state.h"
#include "engine/extraction_run.h"
#include "platform/win32_file_system.h"
#include "resources/resource_ids.h"
#include "ui/dialog_observer.h"
#include "unit_support/own_dialog.h"

namespace fs = std::filesystem;

inline fs::path FixtureRoot() { return fs::absolute(fs::path(L"fixtures") / L"zip"); }
inline fs::path Fixture(const std::wstring& name) { return FixtureRoot() / name; }

// Removes a tree through long-path names only: an earlier run may have left
// files named like devices (con.txt), which a plain name would open.
inline void RemoveTreeLiterally(const std::wstring& longPath) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((longPath + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = longPath + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTreeLiterally(child);
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(longPath.c_str());
}

// An empty folder of its own for one test.
inline fs::path FreshFolder(const std::wstring& name) {
  fs::path folder = FixtureRoot() / L"out" / name;
  RemoveTreeLiterally(L"\\\\?\\" + folder.wstring());
  fs::create_directories(folder);
  return folder;
}

inline std::string ReadBytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytesTo(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// The stand-in for the start dialog: a hidden window whose child 104 collects
// the log lines.
class LogWindow {
 public:
  LogWindow() {
    parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    log = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 90, 90,
                          parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_START_TEXT)),
                          GetModuleHandleW(nullptr), nullptr);
    SendMessageW(log, EM_SETLIMITTEXT, 0, 0);
  }
  ~LogWindow() { DestroyWindow(parent); }
  void Clear() { SetWindowTextW(log, L""); }
  std::wstring Text() const {
    int length = GetWindowTextLengthW(log);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(log, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
  }
  HWND parent;
  HWND log;
};

inline std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// No run of these tests should ever ask the user anything: the script keeps
// existing files and no fixture needs a password. A box that appears anyway
// (a write that failed, a prompt nobody expected) would wait for a click
// forever; this watch records its text and cancels it, so the test fails
// with the question instead of hanging.
class UnexpectedBoxWatch {
 public:
  UnexpectedBoxWatch() : worker_([this] { Run(); }) {}
  ~UnexpectedBoxWatch() {
    stop_ = true;
    worker_.join();
  }
  std::wstring Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Run() {
    while (!stop_) {
      HWND box = FindOwnDialog();
      if (box != nullptr) {
        wchar_t caption[512] = L"";
        wchar_t text[2048] = L"";
        GetWindowTextW(box, caption, 512);
        GetDlgItemTextW(box, 0xFFFF, text, 2048);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_ += std::wstring(caption) + L": " + text + L"\n";
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(10);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::wstring seen_;
  std::thread worker_;
};

struct RunResult {
  ZipStatus status = ZR_OK;
  int exitCode = 0;     // what the run's exit status recorded
  bool aborted = false; // ZELT_EXIT came out
  std::wstring log;
};

inline LogWindow& TheLog() {
  static LogWindow window;
  return window;
}

// One run, as the start dialog makes it: options prepared, the Win32 file
// system, the start dialog's observer (the log above), the process's
// password store, the destination as the current folder.
inline RunResult RunExtraction(const fs::path& archive, const fs::path& destination,
                               OverwriteMode overwriteMode = OverwriteMode::Ask) {
  RunResult result;
  LogWindow& window = TheLog();
  window.Clear();
  uiState.progressWindow = window.parent;
  uiState.stopRequested = false;
  uiState.logShown = false;
  // The script's "keep existing files" answers the overwrite prompt without
  // a dialog; OverwriteMode::ReplaceAll replaces without asking.
  sfx.script.skipExisting = true;
  sfx.script.overwriteAll = false;
  ExtractOptions options;
  options.overwriteMode = overwriteMode;
  PrepareExtractOptions(options, archive.c_str(), false, false);
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(destination.c_str());
  {
    UnexpectedBoxWatch watch;
    DialogObserver observer({sfx.script.overwriteAll, sfx.script.skipExisting});
    Win32FileSystem files;
    auto run = std::make_unique<ExtractionRun>(RunContext{files, observer, options, cmdPassword, 0});
    // The run's status before it becomes an exit code: the tests read both.
    try {
      result.status = run->ExtractArchive();
    } catch (ZELT_EXIT code) {
      result.aborted = true;
      result.exitCode = static_cast<int>(CodeOf(code));
    }
    if (!result.aborted) result.exitCode = static_cast<int>(run->status.exitCode);
    std::wstring boxes = watch.Seen();
    if (!boxes.empty())
      ADD_FAILURE() << Utf8(archive.filename().wstring()) << " asked: " << Utf8(boxes);
  }
  SetCurrentDirectoryW(saved);
  result.log = window.Text();
  uiState.progressWindow = nullptr;
  return result;
}

// Up to four names; the rest stay null. (Plain arrays: an initializer list in
// a table entry would point at a temporary.)
using Names = std::array<const wchar_t*, 4>;

// Every name of present came out as a regular file below out; no name of
// absent exists there.
inline void ExpectFiles(const fs::path& out, const Names& present, const Names& absent) {
  for (const wchar_t* name : present)
    if (name) {
      EXPECT_TRUE(fs::is_regular_file(out / name)) << Utf8(name);
    }
  for (const wchar_t* name : absent)
    if (name) {
      EXPECT_FALSE(fs::exists(out / name)) << Utf8(name);
    }
}

// Relative paths (with a trailing '\' for folders) of everything below root.
inline std::vector<std::wstring> ListTree(const fs::path& root) {
  std::vector<std::wstring> names;
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    std::wstring name = fs::relative(entry.path(), root).wstring();
    if (entry.is_directory()) name += L"\\";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}
