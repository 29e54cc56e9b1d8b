// Status, progress and the message log of the start dialog, and the pumps
// that keep the dialogs answering while the single thread extracts.
#pragma once
#include <cstdarg>
#include <cstdint>

// One line of the log (an error bold, dark red and with the error prefix),
// also written to the log file, as it is, when there is one.
void AppendLog(bool bold, const wchar_t* text);
// Null format: only counts. Empty format: nothing.
void LogMessage(const wchar_t* format, ...);
void ReportMessage(const wchar_t* context, const wchar_t* format, va_list args);
// Shows "Estrazione di <name>"; false when a stop was requested.
bool ShowStatus(const wchar_t* memberName);
void AnnounceArchive(const wchar_t* path);
void ShowProgress(uint32_t done, uint32_t total);
uint32_t ProgressPercent(uint32_t done, uint32_t total);
// One waiting message, through the dialog manager of its dialog. A request
// to end the program (WM_QUIT) is left for the thread's own loop and stops
// the run.
void PumpOneMessage();
// Waiting messages for at most about 20 ms, the same way.
void PumpMessages();
bool IsStopRequested();
