/*
 * Draws a throttled status line on stderr; both update calls share one timer, and clearing wipes
 * whatever they drew.
 */
#include "mksfx/progress_line.h"

#include <cstdio>

namespace mksfx {

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled), start_(Clock::now()), last_(start_) {}

ProgressLine::~ProgressLine() { Clear(); }

bool ProgressLine::Due() {
  if (!enabled_) return false;
  const Clock::time_point now = Clock::now();
  // While shown_ is false, at first or after Clear, the 200 ms wait is skipped.
  if (now - start_ < std::chrono::seconds(1) || (shown_ && now - last_ < std::chrono::milliseconds(200))) return false;
  last_ = now;
  shown_ = true;
  return true;
}

void ProgressLine::Update(size_t done, size_t total, uint64_t bytes) {
  if (!Due()) return;
  // Decimal megabytes: 1500000 bytes print as 1.5.
  std::fprintf(stderr, "\rmksfx: %zu/%zu members, %.1f MB ", done, total, static_cast<double>(bytes) / 1e6);
  std::fflush(stderr);
}

void ProgressLine::UpdateBytes(uint64_t done, uint64_t total) {
  if (!Due()) return;
  std::fprintf(stderr, "\rmksfx: tested %.1f of %.1f MB ", static_cast<double>(done) / 1e6,
               static_cast<double>(total) / 1e6);
  std::fflush(stderr);
}

void ProgressLine::Clear() {
  if (!shown_) return;
  // The empty string padded to 60 columns overwrites the line with blanks.
  std::fprintf(stderr, "\r%60s\r", "");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace mksfx
