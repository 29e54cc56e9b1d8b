// The outcome of a run: the process exit code with its precedence rules, the
// failure operations that report one message and move the code, and the one
// exception of the program, ZELT_EXIT, which aborts a run. Abort is the only
// place that throws it; ExtractionRun::Execute is the only place in the
// engine that catches it.
//
// Messages leave through a MessageSink: the window side formats them for the
// log; a test or a fuzz target may only record them.
#pragma once

#include "formats/texts/message_kinds.h"

// The exception thrown to abort a run; its value is the exit code.
enum ZELT_EXIT : int {};

// Exit codes the program records.
enum : int {
  EXIT_OK = 0,
  EXIT_WARNING = 1,
  EXIT_FATAL = 2,
  EXIT_DAMAGED = 3,
  EXIT_WRITE = 5,
  EXIT_OPEN = 6,
  EXIT_DRIVER10 = 7,
  EXIT_MEMORY = 8,
  EXIT_CREATE = 9,
  EXIT_USER_BREAK = 255,
};

// Where reported messages go: a kind and up to three texts (text1 the archive
// or subject, text2 a file name, text3 a second name).
class MessageSink {
 public:
  virtual void Log(MessageKind kind, const wchar_t* text1, const wchar_t* text2,
                   const wchar_t* text3) = 0;

 protected:
  ~MessageSink() = default;
};

class ExitStatus {
 public:
  explicit ExitStatus(MessageSink* messages = nullptr) : sink(messages) {}

  int exitCode = 0;
  MessageSink* sink;  // null: messages are dropped, the code still moves

  // Records code under the precedence rules: 1 and 255 only over 0, 2 only
  // over 0 and 1, anything else unconditionally.
  void Update(int code);
  // Update, then throw ZELT_EXIT carrying code.
  [[noreturn]] void Abort(int code);

  void Report(MessageKind kind, const wchar_t* text1 = nullptr, const wchar_t* text2 = nullptr,
              const wchar_t* text3 = nullptr);

  void MemoryError();
  [[noreturn]] void MemoryErrorAbort();
  [[noreturn]] void CloseErrorAbort(const wchar_t* file);
  [[noreturn]] void SeekErrorAbort(const wchar_t* file);
  void OpenError(const wchar_t* archive, const wchar_t* file);
  void CreateError(const wchar_t* archive, const wchar_t* file);
  void ReadError(const wchar_t* archive, const wchar_t* file);
  [[noreturn]] void ReadErrorAbort(const wchar_t* file);
  void DamagedArchive(const wchar_t* archive);
  void UnknownMethod(const wchar_t* archive, const wchar_t* file);
  [[noreturn]] void WriteErrorAbort(const wchar_t* archive, const wchar_t* file);
};

// Extraction driver status to exit code; 0 means nothing is to be recorded.
int MapStatusToExitCode(int status);
