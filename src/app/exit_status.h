// The outcome of a run: the process exit code with its precedence rules, the
// failure operations that log a localized line and move the code, and the one
// exception of the program, ZELT_EXIT, which aborts an extraction and unwinds
// to the start dialog.
#pragma once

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

// What the message formatter turns into a log line: a kind and up to three
// texts (text1 the archive or subject, text2 a file name, text3 a second name).
struct MessageRecord {
  int kind;
  const wchar_t* text1;
  const wchar_t* text2;
  const wchar_t* text3;
};

// Message kinds the program raises.
enum MessageKind : int {
  MSG_TEXT = 1,
  MSG_COUNT_ONLY = 2,
  MSG_CRC = 3,
  MSG_CRC_ENCRYPTED = 4,
  MSG_CRC_PACKED = 5,
  MSG_BAD_PASSWORD = 6,
  MSG_MEMORY = 7,
  MSG_OPEN = 8,
  MSG_CREATE = 9,
  MSG_CLOSE = 10,
  MSG_SEEK = 11,
  MSG_READ = 12,
  MSG_WRITE = 13,
  MSG_COPY = 17,
  MSG_CREATE_FOLDER = 19,
  MSG_SYMLINK = 20,
  MSG_HARDLINK = 21,
  MSG_NEED_ADMIN = 22,
  MSG_DAMAGED = 23,
  MSG_HEADER_BROKEN = 24,
  MSG_MAIN_HEADER_BROKEN = 25,
  MSG_FILE_HEADER_BROKEN = 26,
  MSG_UNKNOWN_METHOD = 31,
  MSG_UNKNOWN_ENCRYPTION = 32,
  MSG_UNEXPECTED_END = 55,
  MSG_UNKNOWN_FORMAT = 56,
  MSG_COMMENT_BROKEN = 57,
  MSG_VOLUME = 67,
  MSG_MISSING_VOLUME = 68,
};

class ExitStatus {
 public:
  int exitCode = 0;

  // Records code under the precedence rules: 1 and 255 only over 0, 2 only
  // over 0 and 1, anything else unconditionally.
  void Update(int code);
  // Update, then throw ZELT_EXIT carrying code.
  [[noreturn]] void Abort(int code);

  void Report(int kind, const wchar_t* text1 = nullptr, const wchar_t* text2 = nullptr,
              const wchar_t* text3 = nullptr);

  void MemoryError();
  [[noreturn]] void MemoryErrorAbort();
  [[noreturn]] void CloseErrorAbort(const wchar_t* file);
  [[noreturn]] void SeekErrorAbort(const wchar_t* file);
  void ReportText(const wchar_t* format, ...);
  void OpenError(const wchar_t* archive, const wchar_t* file);
  void CreateError(const wchar_t* archive, const wchar_t* file);
  void ReadError(const wchar_t* archive, const wchar_t* file);
  [[noreturn]] void ReadErrorAbort(const wchar_t* file);
  void DamagedArchive(const wchar_t* archive);
  void UnknownMethod(const wchar_t* archive, const wchar_t* file);
  [[noreturn]] void WriteErrorAbort(const wchar_t* archive, const wchar_t* file);
  // Asks whether a failed write is to be tried again (a Retry/Cancel box);
  // the thread's last-error value is kept.
  bool AskRetryWrite(const wchar_t* file);
};

// The one process-wide instance.
extern ExitStatus exitStatus;

// Turns one message record into a localized log line (or only a count).
void FormatMessageRecord(const MessageRecord& record);

// Extraction driver status to exit code; 0 means nothing is to be recorded.
int MapStatusToExitCode(int status);
