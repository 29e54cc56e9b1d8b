// ExitStatus: the exit code with its precedence rules and the failure
// operations. Each operation logs one localized line through the message
// formatter, moves the code, and either lets the run go on or aborts it with
// ZELT_EXIT, which only the start dialog's extraction step catches.
#include "app/exit_status.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>

#include "resources/resource_ids.h"
#include "app/sfx_state.h"
#include "ui/message_table.h"
#include "ui/reporting.h"

ExitStatus exitStatus;

void ExitStatus::Update(int code) {
  if (code == EXIT_WARNING || code == EXIT_USER_BREAK) {
    if (exitCode == 0) exitCode = code;
  } else if (code == EXIT_FATAL) {
    if (exitCode == 0 || exitCode == EXIT_WARNING) exitCode = code;
  } else {
    exitCode = code;
  }
}

void ExitStatus::Abort(int code) {
  Update(code);
  throw static_cast<ZELT_EXIT>(code);
}

void ExitStatus::Report(int kind, const wchar_t* text1, const wchar_t* text2,
                        const wchar_t* text3) {
  FormatMessageRecord(MessageRecord{kind, text1, text2, text3});
}

void ExitStatus::MemoryError() {
  Report(MSG_MEMORY);
  exitCode = EXIT_MEMORY;
}

void ExitStatus::MemoryErrorAbort() {
  MemoryError();
  throw static_cast<ZELT_EXIT>(EXIT_MEMORY);
}

void ExitStatus::CloseErrorAbort(const wchar_t* file) {
  Report(MSG_CLOSE, file);
  Abort(EXIT_FATAL);
}

void ExitStatus::SeekErrorAbort(const wchar_t* file) {
  Report(MSG_SEEK, file);
  Abort(EXIT_FATAL);
}

void ExitStatus::ReportText(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  // msvcrt's formatter: %s takes a wide string in a wide format.
  int n = _vsnwprintf(text, 1024, format, args);
  va_end(args);
  if (n < 0 || n >= 1024) text[1023] = 0;
  Report(MSG_TEXT, text);
}

void ExitStatus::OpenError(const wchar_t* archive, const wchar_t* file) {
  Report(MSG_OPEN, archive, file);
  exitCode = EXIT_OPEN;
}

void ExitStatus::CreateError(const wchar_t* archive, const wchar_t* file) {
  Report(MSG_CREATE, archive, file);
  exitCode = EXIT_CREATE;
}

void ExitStatus::ReadError(const wchar_t* archive, const wchar_t* file) {
  Report(MSG_READ, archive, file);
  Update(EXIT_FATAL);
}

void ExitStatus::ReadErrorAbort(const wchar_t* file) {
  Report(MSG_READ, nullptr, file);
  Abort(EXIT_FATAL);
}

void ExitStatus::DamagedArchive(const wchar_t* archive) {
  Report(MSG_DAMAGED, archive);
  exitCode = EXIT_DAMAGED;
}

void ExitStatus::UnknownMethod(const wchar_t* archive, const wchar_t* file) {
  Report(MSG_UNKNOWN_METHOD, archive, file);
  Update(EXIT_FATAL);
}

void ExitStatus::WriteErrorAbort(const wchar_t* archive, const wchar_t* file) {
  Report(MSG_WRITE, archive, file);
  exitCode = EXIT_WRITE;
  throw static_cast<ZELT_EXIT>(EXIT_WRITE);
}

bool ExitStatus::AskRetryWrite(const wchar_t* file) {
  DWORD lastError = GetLastError();
  wchar_t text[2304];
  int n = _snwprintf(text, 2304, LoadText(IDS_WRITE_ERROR), file != nullptr ? file : L"");
  if (n < 0 || n >= 2304) text[2303] = 0;
  // The caption is looked up after the text: LoadText's buffers rotate.
  int answer = MessageBoxW(sfx.ownerWindow, text, LoadText(IDS_ERROR), MB_ICONWARNING | MB_RETRYCANCEL);
  SetLastError(lastError);
  return answer == IDRETRY;
}
