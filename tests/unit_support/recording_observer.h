// An observer for tests of the extraction run: it records every log line and
// progress report and answers the questions from a script of answers given
// beforehand, so a run needs no window and never waits for anybody.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "engine/extraction_observer.h"
#include "platform/paths.h"
#include "platform/protected_text.h"

class RecordingObserver : public ExtractionObserver {
 public:
  struct Line {
    MessageKind kind;
    std::u16string text1, text2, text3;
  };

  std::vector<Line> lines;
  std::vector<std::u16string> members;  // MemberStarting, in order
  std::vector<std::u16string> archives;  // ArchiveOpened, in order
  uint64_t lastDone = 0;
  uint64_t lastTotal = 0;
  bool progressWentBack = false;
  std::vector<std::pair<uint64_t, uint64_t>> progress;  // every report: done, total
  bool stop = false;  // StopRequested's answer

  virtual ~RecordingObserver() = default;

  // Answers. The overwrite question takes the next of overwriteAnswers
  // (Cancel, and a recorded surprise, when they run out); a Rename answer
  // writes renameTo into the buffer.
  std::vector<OverwriteAnswer> overwriteAnswers;
  std::u16string renameTo;
  std::vector<std::u16string> askedOverwrite;
  const wchar_t* passwordAnswer = nullptr;  // null: no password is given
  int passwordQuestions = 0;
  int retryAnswers = 0;  // how many failed writes are retried
  int writeQuestions = 0;
  int spaceRetryAnswers = 0;  // how many disk-space questions are answered Retry
  int spaceQuestions = 0;
  // Called before a disk-space question is answered (a test may free room).
  std::function<void()> onSpaceQuestion;
  int unexpectedQuestions = 0;

  static std::u16string Text(const wchar_t* text) {
    std::u16string out;
    if (text)
      for (const wchar_t* p = text; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
  }

  void Log(MessageKind kind, const wchar_t* text1, const wchar_t* text2, const wchar_t* text3) override {
    lines.push_back({kind, Text(text1), Text(text2), Text(text3)});
  }
  void Progress(uint64_t done, uint64_t total) override {
    if (done < lastDone && total == lastTotal) progressWentBack = true;
    progress.emplace_back(done, total);
    lastDone = done;
    lastTotal = total;
  }
  bool MemberStarting(const wchar_t* name) override {
    members.push_back(Text(name));
    return !stop;
  }
  void ArchiveOpened(const wchar_t* path) override { archives.push_back(Text(path)); }
  bool StopRequested() override { return stop; }
  OverwriteAnswer AskOverwrite(wchar_t* name, size_t capacity, uint64_t, uint64_t) override {
    askedOverwrite.push_back(Text(name));
    if (overwriteAnswers.empty()) {
      ++unexpectedQuestions;
      return OverwriteAnswer::Cancel;
    }
    OverwriteAnswer answer = overwriteAnswers.front();
    overwriteAnswers.erase(overwriteAnswers.begin());
    if (answer == OverwriteAnswer::Rename && capacity > 0) {
      size_t n = 0;
      for (; n < renameTo.size() && n + 1 < capacity; ++n) name[n] = static_cast<wchar_t>(renameTo[n]);
      name[n] = 0;
    }
    return answer;
  }
  bool AskPassword(const wchar_t*, ProtectedText& password) override {
    ++passwordQuestions;
    if (!passwordAnswer) return false;
    password.SetText(passwordAnswer);
    return true;
  }
  bool AskRetryWrite(const wchar_t*) override {
    ++writeQuestions;
    if (retryAnswers <= 0) return false;
    --retryAnswers;
    return true;
  }
  bool AskRetryDiskSpace(const wchar_t*, uint64_t, uint64_t) override {
    ++spaceQuestions;
    if (onSpaceQuestion) onSpaceQuestion();
    if (spaceRetryAnswers <= 0) return false;
    --spaceRetryAnswers;
    return true;
  }

  // How many lines of this kind were logged.
  size_t Count(MessageKind kind) const {
    size_t n = 0;
    for (const Line& line : lines) n += line.kind == kind;
    return n;
  }
};
