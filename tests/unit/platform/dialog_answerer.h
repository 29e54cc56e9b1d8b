// Answers the message boxes this process raises, from a second thread, with
// the given buttons in order; counts the boxes it answered. Used where the
// code under test asks the user (the write-retry question).
#pragma once
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "unit_support/own_dialog.h"

class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::vector<int> buttons)
      : buttons_(std::move(buttons)), worker_([this] { Run(); }) {}
  ~DialogAnswerer() {
    stop_ = true;
    worker_.join();
  }
  int Answered() const { return answered_; }

 private:
  void Run() {
    for (int button : buttons_) {
      HWND box = nullptr;
      // Up to 20 s for the box to appear; the test fails on its own if it never does.
      for (int i = 0; i < 2000 && box == nullptr && !stop_; ++i) {
        box = FindOwnDialog();
        if (box == nullptr) Sleep(10);
      }
      if (box == nullptr) return;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      for (int i = 0; i < 2000 && IsWindow(box); ++i) Sleep(10);
      ++answered_;
    }
  }

  std::vector<int> buttons_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread worker_;
};
