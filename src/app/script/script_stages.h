// Running the setup script's commands in one of its eight stages.
#pragma once
#include <windows.h>

// Reads every line of the script again and lets each command act if this
// stage is one of its stages. Does nothing without a script text.
void RunScriptStage(HWND window, const wchar_t* scriptText, int stage);
