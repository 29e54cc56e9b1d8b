// What the start dialog's observer asks, and when it asks nothing: in a hidden
// run (silent mode 1) the questions about a failed write and about too little
// space get "give up" without a window; the overwrite question still comes
// when neither the script nor a switch answered it beforehand, and so does
// the password prompt unless nobody at all may be asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "resources/resource_ids.h"
#include "platform/paths.h"
#include "platform/protected_text.h"
#include "ui/dialog_observer.h"
#include "ui/ui_state.h"
#include "unit_support/own_dialog.h"

namespace {

// Watches for windows of this process from a second thread and presses the
// given button in each; counts them. A question that should not have been
// asked is counted and answered, so the test fails instead of hanging.
class WindowWatcher {
 public:
  explicit WindowWatcher(int button) : button_(button), worker_([this] { Run(); }) {}
  ~WindowWatcher() { Finish(); }
  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;

  // Stops watching; the number of windows seen.
  int Finish() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    return seen_;
  }

 private:
  void Run() {
    HWND last = nullptr;
    while (!stop_) {
      HWND window = FindOwnDialog();
      if (window != nullptr && window != last) {
        last = window;
        ++seen_;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
      }
      Sleep(10);
    }
  }

  int button_;
  std::atomic<bool> stop_{false};
  std::atomic<int> seen_{0};
  std::thread worker_;
};

class DialogObserverTest : public testing::Test {
 protected:
  void SetUp() override {
    uiState.moduleHandle = GetModuleHandleW(nullptr);
    uiState.ownerWindow = nullptr;
  }
};

TEST_F(DialogObserverTest, FailureQuestions) {
  struct Case {
    const char* label;
    RunVisibility visibility;
    int button;   // what the user presses when a box comes
    bool answer;  // true: try again
    int windows;
  } cases[] = {
      {"shown, retry", RunVisibility::Shown, IDRETRY, true, 1},
      {"shown, cancel", RunVisibility::Shown, IDCANCEL, false, 1},
      {"hidden", RunVisibility::Hidden, IDRETRY, false, 0},
      {"unattended", RunVisibility::Unattended, IDRETRY, false, 0},
  };
  for (const Case& c : cases) {
    DialogObserver observer({}, c.visibility);
    {
      WindowWatcher watcher(c.button);
      const bool answer = observer.AskRetryWrite(L"C:\\dest\\~zt0001.tmp");
      EXPECT_EQ(watcher.Finish(), c.windows) << c.label << ", write";
      EXPECT_EQ(answer, c.answer) << c.label << ", write";
    }
    {
      WindowWatcher watcher(c.button);
      const bool answer = observer.AskRetryDiskSpace(L"C:\\dest", 5000000000ull, 1000);
      EXPECT_EQ(watcher.Finish(), c.windows) << c.label << ", space";
      EXPECT_EQ(answer, c.answer) << c.label << ", space";
    }
  }
}

// The dialog is asked about a name that does not exist: only its texts and
// buttons matter here.
TEST_F(DialogObserverTest, OverwriteQuestionInAHiddenRun) {
  struct Case {
    const char* label;
    OverwritePolicy policy;
    OverwriteAnswer answer;
    int windows;
  } cases[] = {
      {"replace beforehand", {true, false}, OverwriteAnswer::Yes, 0},
      {"keep beforehand", {false, true}, OverwriteAnswer::No, 0},
      // Nothing answered it: the dialog comes (and is cancelled here).
      {"ask", {false, false}, OverwriteAnswer::Cancel, 1},
  };
  for (const Case& c : cases) {
    DialogObserver observer(c.policy, RunVisibility::Hidden);
    wchar_t name[kPathBufferChars] = L"Z:\\nowhere\\a.txt";
    WindowWatcher watcher(IDC_REPLACE_CANCEL);
    const OverwriteAnswer answer = observer.AskOverwrite(name, kPathBufferChars, 12, 0);
    EXPECT_EQ(watcher.Finish(), c.windows) << c.label;
    EXPECT_EQ(answer, c.answer) << c.label;
  }
}

// The password prompt is the one question a hidden run still asks; a test
// of the archive with -s1 asks nothing, and its log names the file.
TEST_F(DialogObserverTest, PasswordQuestion) {
  struct Case {
    const char* label;
    RunVisibility visibility;
    int windows;
    int lines;
  } cases[] = {
      {"hidden: the prompt comes (and is cancelled here)", RunVisibility::Hidden, 1, 0},
      {"unattended: a line instead", RunVisibility::Unattended, 0, 1},
  };
  for (const Case& c : cases) {
    DialogObserver observer({}, c.visibility);
    ProtectedText password;
    uiState.stopRequested = false;
    uiState.loggedCount = 0;
    WindowWatcher watcher(IDCANCEL);
    EXPECT_FALSE(observer.AskPassword(L"secret.txt", password)) << c.label;
    EXPECT_EQ(watcher.Finish(), c.windows) << c.label;
    EXPECT_EQ(uiState.loggedCount, c.lines) << c.label;
    EXPECT_FALSE(password.IsPresent()) << c.label;
  }
  uiState.stopRequested = false;
}

}  // namespace
