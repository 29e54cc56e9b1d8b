// The process's exit status, reporting into the start dialog's log.
#include "app/exit_status.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>

#include "ui/message_formatter.h"

ExitStatus exitStatus(&WindowLog());

void ReportText(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(text, 1024, format, args);
  va_end(args);
  // A full buffer gets no terminator: exactly 1024 characters return 1024, more return a negative
  // count; either way 1023 are kept.
  if (n < 0 || n >= 1024) text[1023] = 0;
  exitStatus.Report(MessageKind::Text, text);
}

int RunCatchingAbort(int (*body)()) {
  try {
    return body();
  } catch (ZELT_EXIT abort) {
    exitStatus.Update(CodeOf(abort));
    // The code comes from exitStatus after the update, not straight from abort.
    return static_cast<int>(exitStatus.exitCode);
  }
}
