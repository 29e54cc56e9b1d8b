// The progress line of a build: shown on a terminal only, only once the work
// has taken more than a second, rewritten in place at most a few times a
// second, and cleared at the end.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace mksfx {

class ProgressLine {
 public:
  explicit ProgressLine(bool enabled);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Members done of a build.
  void Update(size_t done, size_t total, uint64_t bytes);
  // Bytes done of a test.
  void UpdateBytes(uint64_t done, uint64_t total);
  // Clears the line (before anything else is printed).
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  // Whether the line is due now (after a second, then five times a second).
  bool Due();
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_;
};

}  // namespace mksfx
