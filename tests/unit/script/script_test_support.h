// Shared by the script tests: a scratch folder removed at scope end, a start
// dialog created from the module's own STARTDLG template, the reset of the
// process state the script writes, and small file helpers.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "resources/resource_ids.h"
#include "unit_support/module_dialog.h"
#include "app/sfx_state.h"

namespace script_test {

class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    static unsigned counter = 0;
    for (;;) {
      path_ = std::wstring(base) + L"scr" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++counter);
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
  }
  ~ScratchFolder() { RemoveTree(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = folder + L"\\" + name;
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(search, &data));
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

 private:
  std::wstring path_;
};

// Makes folder the current one for the scope (the destination, as during a run).
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    GetCurrentDirectoryW(MAX_PATH, saved_);
    SetCurrentDirectoryW(folder.c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(saved_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  wchar_t saved_[MAX_PATH];
};

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

inline std::string ReadBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(h);
  return bytes;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// A helper program built beside the test program (build/bin).
inline std::wstring ToolPath(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder = self;
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + name;
}

// A dialog built from one of the module's templates (the start dialog unless
// named) by a procedure that handles nothing: the script writes to its
// caption and path field.
class StartDialog {
 public:
  explicit StartDialog(const wchar_t* templateName = L"STARTDLG") {
    LoadLibraryW(L"riched20.dll");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    window_ = CreateModuleDialog(templateName, PassiveProc);
  }
  ~StartDialog() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  StartDialog(const StartDialog&) = delete;
  StartDialog& operator=(const StartDialog&) = delete;

  HWND Window() const { return window_; }
  // Back to a fresh state for the next test: caption, path field and list.
  void Clear() {
    SetWindowTextW(window_, L"");
    SendDlgItemMessageW(window_, IDC_START_PATH, CB_RESETCONTENT, 0, 0);
    SetDlgItemTextW(window_, IDC_START_PATH, L"");
    ShowWindow(window_, SW_SHOWNORMAL);
  }
  std::wstring Caption() const { return TextOf(window_); }
  std::wstring PathText() const { return TextOf(GetDlgItem(window_, IDC_START_PATH)); }
  std::vector<std::wstring> PathList() const {
    std::vector<std::wstring> items;
    const LRESULT count = SendDlgItemMessageW(window_, IDC_START_PATH, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t item[2048];
      SendDlgItemMessageW(window_, IDC_START_PATH, CB_GETLBTEXT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(item));
      items.emplace_back(item);
    }
    return items;
  }

 private:
  static INT_PTR CALLBACK PassiveProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }
  static std::wstring TextOf(HWND w) {
    wchar_t text[2048];
    GetWindowTextW(w, text, 2048);
    return text;
  }
  HWND window_;
};

// Creating a dialog under Wine takes a noticeable moment, so the tests share
// one start dialog, cleared before each use.
inline StartDialog& SharedStartDialog() {
  static StartDialog dialog;
  dialog.Clear();
  return dialog;
}

// Answers the first message box owned by owner (or, with no owner, any box
// of this process but skip) from another thread — the
// box runs its own modal loop on the test's thread — and notes what it showed.
class BoxAnswerer {
 public:
  BoxAnswerer(HWND owner, int answer, HWND skip = nullptr)
      : owner_(owner), skip_(skip), answer_(answer), thread_([this] { Run(); }) {}
  ~BoxAnswerer() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool seen = false;
  std::wstring caption;
  std::wstring text;

 private:
  struct Search {
    HWND owner;
    HWND skip;
    HWND box;
  };
  static BOOL CALLBACK Match(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t className[16];
    GetClassNameW(window, className, 16);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const bool mine = search->owner != nullptr ? GetWindow(window, GW_OWNER) == search->owner
                                               : process == GetCurrentProcessId() && window != search->skip;
    if (std::wstring(className) == L"#32770" && mine) {
      search->box = window;
      return FALSE;
    }
    return TRUE;
  }
  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      Search search{owner_, skip_, nullptr};
      EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
      if (search.box != nullptr && IsWindowVisible(search.box)) {
        wchar_t buffer[4096];
        GetWindowTextW(search.box, buffer, 4096);
        caption = buffer;
        GetDlgItemTextW(search.box, 0xFFFF, buffer, 4096);  // the box's text control
        text = buffer;
        seen = true;
        PostMessageW(search.box, WM_COMMAND, static_cast<WPARAM>(answer_), 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  HWND owner_;
  HWND skip_;  // a dialog of the test itself, never taken for a box
  int answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Names parameterised cases after their label field.
template <typename Case>
std::string LabelOf(const testing::TestParamInfo<Case>& info) {
  return info.param.label;
}

// Puts back everything the script and the command line write in sfx.
inline void ResetScriptState() {
  std::free(sfx.script.dialogText);
  std::free(sfx.script.licenceText);
  std::memset(&sfx.script, 0, sizeof(sfx.script));
  sfx.silentMode = SilentMode::Interactive;
  sfx.silentSwitch = false;
  sfx.elevatedInstance = false;
  sfx.cmdDestPath[0] = 0;
  sfx.cmdSetupParams[0] = 0;
  uiState.stopRequested = false;
  std::memset(&sfx.handoff, 0, sizeof(sfx.handoff));
}

class ScriptStateTest : public testing::Test {
 protected:
  void SetUp() override { ResetScriptState(); }
  void TearDown() override { ResetScriptState(); }
};

}  // namespace script_test
