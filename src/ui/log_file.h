// The run's log kept in a file (the -l switch), for whoever deploys the
// archive without looking at a window: every line the start dialog's log
// shows is appended as UTF-8 and ended with CR LF. The file is opened once,
// for appending, and stays open for the whole run; others may read it
// meanwhile, and an elevated copy of the program started by this one appends
// its lines to the same file.
#pragma once
#include <windows.h>

#include "platform/win_handles.h"

class LogFile {
 public:
  // Opens (creating when missing) the file for appending; an empty name
  // opens nothing. Whether it worked is IsOpen's answer.
  explicit LogFile(const wchar_t* path);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool IsOpen() const { return file_.IsValid(); }
  // The handle, handed to an elevated copy that appends to the same file.
  HANDLE Handle() const { return file_.Get(); }
  // Takes over a handle opened for appending by another instance.
  void Adopt(HANDLE file) { file_.Reset(file); }
  // Appends text and a line end in one write; failures are not reported (the
  // log in the window still has the line). The thread's last error is kept.
  void WriteLine(const wchar_t* text);

 private:
  UniqueFile file_;
};
