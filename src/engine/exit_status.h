// The outcome of a run: the process exit code with its precedence rules, the
// failure operations that report one message and move the code, and the one
// exception of the program, ZELT_EXIT, which aborts a run. Only the aborting
// operations here throw it (Abort and the ones named ...Abort); the password
// prompt, which may not let it cross the dialog manager, holds it and throws
// it again once the dialog is closed. ExtractionRun::Execute is the only place
// in the engine that catches it; an abort outside a run reaches the app's
// RunCatchingAbort.
//
// Messages leave through a MessageSink: the window side formats them for the
// log; a test or a fuzz target may only record them.
#pragma once

#include "formats/texts/message_kinds.h"
#include "formats/zip/zip_status.h"

// Exit codes the program records.
enum class ExitCode : int {
  Ok = 0,
  Warning = 1,
  Fatal = 2,
  Damaged = 3,
  Write = 5,
  Open = 6,
  Memory = 8,
  Create = 9,
  UserBreak = 255,
};

// The names the program has always used for them.
inline constexpr ExitCode EXIT_OK = ExitCode::Ok;
inline constexpr ExitCode EXIT_WARNING = ExitCode::Warning;
inline constexpr ExitCode EXIT_FATAL = ExitCode::Fatal;
inline constexpr ExitCode EXIT_DAMAGED = ExitCode::Damaged;
inline constexpr ExitCode EXIT_WRITE = ExitCode::Write;
inline constexpr ExitCode EXIT_OPEN = ExitCode::Open;
inline constexpr ExitCode EXIT_MEMORY = ExitCode::Memory;
inline constexpr ExitCode EXIT_CREATE = ExitCode::Create;
inline constexpr ExitCode EXIT_USER_BREAK = ExitCode::UserBreak;

// The exception thrown to abort a run; it carries the exit code.
enum class ZELT_EXIT : int {};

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

  ExitCode exitCode = EXIT_OK;
  MessageSink* sink;  // null: messages are dropped, the code still moves

  // Records code under the precedence rules: 1 and 255 only over 0, 2 only
  // over 0 and 1, anything else unconditionally.
  void Update(ExitCode code);
  // Update, then throw ZELT_EXIT carrying code.
  [[noreturn]] void Abort(ExitCode code);

  void Report(MessageKind kind, const wchar_t* text1 = nullptr, const wchar_t* text2 = nullptr,
              const wchar_t* text3 = nullptr);

  void MemoryError();
  [[noreturn]] void CloseErrorAbort(const wchar_t* file);
  [[noreturn]] void SeekErrorAbort(const wchar_t* file);
  void OpenError(const wchar_t* archive, const wchar_t* file);
  void CreateError(const wchar_t* archive, const wchar_t* file);
  [[noreturn]] void ReadErrorAbort(const wchar_t* file);
  void DamagedArchive(const wchar_t* archive);
  void UnknownMethod(const wchar_t* archive, const wchar_t* file);
  [[noreturn]] void WriteErrorAbort(const wchar_t* archive, const wchar_t* file);
};

// The exit code a ZELT_EXIT carries.
inline ExitCode CodeOf(ZELT_EXIT abort) { return static_cast<ExitCode>(static_cast<int>(abort)); }

// A run's final status to exit code; EXIT_OK means nothing is to be recorded.
ExitCode MapStatusToExitCode(ZipStatus status);
