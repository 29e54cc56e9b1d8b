// ExitStatus: the exit code with its precedence rules and the failure
// operations. Each operation reports one message, moves the code, and either
// lets the run go on or aborts it with ZELT_EXIT.
#include "engine/exit_status.h"

// The order of calls matters: Warning then Fatal ends at 2, and a later Warning leaves it there.
// Fatal after Damaged stays 3, while Damaged after Fatal becomes 3.
void ExitStatus::Update(ExitCode code) {
  if (code == EXIT_WARNING || code == EXIT_USER_BREAK) {
    if (exitCode == EXIT_OK) exitCode = code;
  } else if (code == EXIT_FATAL) {
    if (exitCode == EXIT_OK || exitCode == EXIT_WARNING) exitCode = code;
  } else {
    exitCode = code;
  }
}

void ExitStatus::Abort(ExitCode code) {
  Update(code);
  // Throws the code passed in, not the one recorded: with 3 already held, Abort(EXIT_FATAL) keeps
  // exitCode at 3 but throws 2.
  throw static_cast<ZELT_EXIT>(static_cast<int>(code));
}

void ExitStatus::Report(MessageKind kind, const wchar_t* text1, const wchar_t* text2,
                        const wchar_t* text3) {
  if (sink != nullptr) sink->Log(kind, text1, text2, text3);
}

void ExitStatus::MemoryError() {
  Report(MessageKind::Memory);
  // Replaces whatever code was held, and returns, so stopping is left to the caller.
  exitCode = EXIT_MEMORY;
}

void ExitStatus::CloseErrorAbort(const wchar_t* file) {
  Report(MessageKind::Close, file);
  Abort(EXIT_FATAL);
}

void ExitStatus::SeekErrorAbort(const wchar_t* file) {
  Report(MessageKind::Seek, file);
  Abort(EXIT_FATAL);
}

void ExitStatus::OpenError(const wchar_t* archive, const wchar_t* file) {
  Report(MessageKind::Open, archive, file);
  exitCode = EXIT_OPEN;
}

void ExitStatus::CreateError(const wchar_t* archive, const wchar_t* file) {
  Report(MessageKind::Create, archive, file);
  exitCode = EXIT_CREATE;
}

void ExitStatus::ReadErrorAbort(const wchar_t* file) {
  // The name goes in the second text, with no archive in the first.
  Report(MessageKind::Read, nullptr, file);
  Abort(EXIT_FATAL);
}

void ExitStatus::DamagedArchive(const wchar_t* archive) {
  Report(MessageKind::Damaged, archive);
  exitCode = EXIT_DAMAGED;
}

void ExitStatus::UnknownMethod(const wchar_t* archive, const wchar_t* file) {
  Report(MessageKind::UnknownMethod, archive, file);
  // Goes through Update, so a more specific code such as Damaged survives.
  Update(EXIT_FATAL);
}

void ExitStatus::WriteErrorAbort(const wchar_t* archive, const wchar_t* file) {
  Report(MessageKind::Write, archive, file);
  // Set unconditionally, so the recorded and thrown codes are both 5, whatever came before.
  exitCode = EXIT_WRITE;
  throw static_cast<ZELT_EXIT>(static_cast<int>(EXIT_WRITE));
}
