// Choosing a destination folder: the system's folder picker, opened near
// the folder already typed, and file-system completion in the typed field.
#pragma once
#include <windows.h>

// Folder picker, opened at start (when not empty); true when a folder was
// chosen (path: 2048 characters).
bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* start, wchar_t* path);
// Cuts path back to the nearest folder that exists, itself included; empty
// when none does (a destination is often a folder still to be made).
void NearestExistingFolder(wchar_t* path);
// File-system autocomplete for the combo's edit field.
void EnablePathAutoComplete(HWND combo);
