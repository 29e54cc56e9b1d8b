// What each dialog of the stub must look like: the frame and, in creation
// order, every control. Written out from the layout the dialog code was
// designed against, independently of the .rc file, so a slip in either shows.
#pragma once
#include <windows.h>
#include <ostream>
#include <string>
#include <vector>

struct ExpectedControl {
  int id;
  const wchar_t* className;
  DWORD style;
  const wchar_t* text;
  short x, y, cx, cy;
};

struct ExpectedDialog {
  const wchar_t* name;
  const wchar_t* caption;
  DWORD style;
  short x, y, cx, cy;
  std::vector<ExpectedControl> controls;
};

const std::vector<ExpectedDialog>& ExpectedDialogs();

// A test name for a dialog: its resource name (plain ASCII).
std::string DialogTestName(const ExpectedDialog& dialog);
// How GoogleTest shows a dialog case: by its resource name, not its bytes.
void PrintTo(const ExpectedDialog& dialog, std::ostream* out);
