// Status, progress and the message log of the start dialog. Each call pumps at
// most one window message, which keeps the dialog's buttons alive while the
// single thread extracts.
#pragma once
#include <cstdarg>
#include <cstdint>

// One line of the log (bold and dark red for an error), also written to the
// log file when there is one.
void AppendLog(bool bold, const wchar_t* text);
// Null format: only counts. Empty format: nothing.
void LogMessage(const wchar_t* format, ...);
void ReportMessage(const wchar_t* context, const wchar_t* format, va_list args);
// Shows "Estrazione di <name>"; false when a stop was requested.
bool ShowStatus(const wchar_t* memberName);
void AnnounceArchive(const wchar_t* path);
void ShowProgress(uint32_t done, uint32_t total);
uint32_t ProgressPercent(uint32_t done, uint32_t total);
void PumpOneMessage();
bool IsStopRequested();
