// What the window side of the program shares between its dialogs, its log
// and the program that drives them: the module the resources come from, the
// logo, the text panes, the windows that own prompts and receive the
// log, the file that keeps a copy of the log, and the state of the log and of
// the user's stop request.
//
// Dialog procedures and the log functions have no other way to find it than
// one place, so this is the window side's one process-wide object; nothing
// below the window side has one.
#pragma once
#include <windows.h>

class HtmlPane;
class LogFile;

struct UiState {
  HMODULE moduleHandle;
  HBITMAP logoBitmap;
  HtmlPane* startPane;
  HtmlPane* licencePane;
  HWND ownerWindow;     // owner of message boxes and prompts
  HWND progressWindow;  // receives status (101), log (104) and progress (106)
  LogFile* logFile;     // gets a copy of every log line (-l); null without the switch

  bool stopRequested;   // the user asked to stop the run
  bool logShown;        // the log has replaced the text pane
  int loggedCount;      // messages reported so far (counted ones included)
};

extern UiState uiState;
