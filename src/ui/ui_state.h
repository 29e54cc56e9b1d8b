// What the window side of the program shares between its dialogs, its log
// and the program that drives them: the module the resources come from, the
// logo, the text panes, the windows that own prompts and receive the
// log, the file that keeps a copy of the log, the state of the log and of
// the user's stop request, the language and the buffers of the texts, what
// the prompts hand between their procedures and their callers, and the
// taskbar button.
//
// Dialog procedures and the log functions have no other way to find it than
// one place, so this is the window side's one process-wide object; nothing
// below the window side has one.
#pragma once
#include <windows.h>

#include <cstdint>

#include "engine/exit_status.h"
#include "platform/protected_text.h"
#include "ui/message_table.h"

class HtmlPane;
class LogFile;
struct ITaskbarList3;

// Texts fetched by number: valid for this many further fetches.
constexpr unsigned kLoadedTextCount = 8;
constexpr size_t kLoadedTextChars = 512;
constexpr size_t kReportChars = 4096;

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

  // The module's message block (the translations), if it has one.
  MessageTable messageTable;
  // The language of every text and dialog, chosen once for the whole run.
  LANGID language;
  bool languageChosen;
  // LoadText's results, handed out in turn.
  wchar_t loadedTexts[kLoadedTextCount][kLoadedTextChars];
  unsigned lastLoadedText;
  // A reported message, formatted before it goes to the log.
  wchar_t reportText[kReportChars];

  // What was typed at the password prompt, kept in protected form and wiped
  // at process end.
  ProtectedText typedPassword;
  // An abort raised while the password prompt runs (the memory protection
  // failing) may not cross the dialog manager: it is held here and raised
  // again once the prompt has closed.
  bool passwordAbortPending;
  ZELT_EXIT passwordAbort;
  // The buffer of the open rename prompt; prompts are modal and never nested.
  wchar_t* renameBuffer;
  // The member the overwrite prompt asks about, read while it initialises.
  uint64_t askedSize;
  uint64_t askedTime;
  // The user's thousands separator, read once.
  wchar_t thousandsSeparator[2];
  bool separatorRead;

  // The taskbar button: the system's object, made at the first report (once
  // tried, not tried again), and the states both bars show.
  ITaskbarList3* taskbar;
  bool taskbarTried;
  bool runPaused;
  bool runFailed;
};

extern UiState uiState;
