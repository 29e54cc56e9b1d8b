// Linked into every unit test program. A test that stops making progress (a
// dialog nobody answers, a loop that never ends) would otherwise only show up
// as the whole program's timeout, with no word on which test it was. This
// guard names the test, lists the windows the process has open (a question
// waiting for an answer is the usual cause), and ends the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Well beyond the slowest test's run on a loaded machine.
constexpr ULONGLONG kLimitMs = 120000;

std::string Utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.resize(bytes.size() - 1);
  return bytes;
}

BOOL CALLBACK PrintOurWindow(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  wchar_t className[64] = L"", caption[512] = L"", text[2048] = L"";
  GetClassNameW(window, className, 64);
  GetWindowTextW(window, caption, 512);
  GetDlgItemTextW(window, 0xFFFF, text, 2048);  // a message box's text
  std::fprintf(stderr, "  open window %s \"%s\" %s\n", Utf8(className).c_str(), Utf8(caption).c_str(),
               Utf8(text).c_str());
  return TRUE;
}

class HangGuard : public testing::EmptyTestEventListener {
 public:
  HangGuard() : watcher_([this] { Watch(); }) { watcher_.detach(); }

  void OnTestStart(const testing::TestInfo& test) override {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::string(test.test_suite_name()) + "." + test.name();
    started_ = GetTickCount64();
  }
  void OnTestEnd(const testing::TestInfo&) override { started_ = 0; }
  // Once the last test has run the program has nothing left but to end;
  // the same limit covers that.
  void OnTestProgramEnd(const testing::UnitTest&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = "(end of the test program)";
    started_ = GetTickCount64();
  }

 private:
  void Watch() {
    for (;;) {
      Sleep(1000);
      ULONGLONG started = started_;
      if (started == 0 || GetTickCount64() - started < kLimitMs) continue;
      std::string name;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        name = name_;
      }
      std::fprintf(stderr, "[  FAILED  ] %s (no progress for %llu s)\n", name.c_str(), kLimitMs / 1000);
      EnumWindows(PrintOurWindow, 0);
      std::fflush(stderr);
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }

  std::mutex mutex_;
  std::string name_;
  std::atomic<ULONGLONG> started_{0};
  std::thread watcher_;
};

// Registered before main: the listener list belongs to the one UnitTest
// instance and outlives every test.
[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new HangGuard);
  return true;
}();

}  // namespace
