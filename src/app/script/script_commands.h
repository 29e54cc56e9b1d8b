// The script commands that need more than a line of code, each in its own
// file; used only by the stage runner (script_stages.cpp).
#pragma once
#include <windows.h>

#include "formats/script/script_grammar.h"

// What the stage runner read from one line: the name, the value and the
// value's six fields.
struct ScriptLine {
  wchar_t name[kScriptLineChars];
  wchar_t value[kScriptLineChars];
  wchar_t fields[kScriptFieldCount][kScriptLineChars];
  bool hadEquals;
  bool wasCut;
};

// Path: the default destination, shown in the start dialog's path field.
void ApplyPathCommand(HWND window, const wchar_t* value);
// TempMode after the licence: a fresh temporary folder in the path field and
// the optional question; No ends the start dialog.
void AskForTempFolder(HWND window, const ScriptLine& line);
// Delete: the matching entries in the current (destination) folder.
void RunDeleteCommand(const wchar_t* value);
// Shortcut: one link from the six fields.
void RunShortcutCommand(const ScriptLine& line);

// A path from the script that is to be used below a folder: not empty, no
// drive or other colon, and no component that climbs out ("..", or any other
// run of dots and spaces that the system reads as a parent).
bool StaysBelowFolder(const wchar_t* relative);
