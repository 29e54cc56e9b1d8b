// Reads an extended dialog template (DLGTEMPLATEEX) out of this module's
// resources into plain values, so tests can compare every field of the
// dialog and of each control with what the dialog code expects.
#pragma once
#include <windows.h>
#include <optional>
#include <string>
#include <vector>

struct TemplateControl {
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::wstring className;  // predefined ordinal classes are given their names
  std::wstring text;       // an ordinal text (an image id) reads "#<n>"
};

struct DialogTemplate {
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring menu;
  std::wstring windowClass;
  std::wstring caption;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::wstring typeface;
  std::vector<TemplateControl> controls;
};

// Finds the dialog template of that name and language (by default Italian,
// the original texts) among the running module's packed texts. Empty when it is
// missing, not an extended template, or its data ends before a field.
std::optional<DialogTemplate> ReadDialogTemplate(const wchar_t* name,
                                                 LANGID language = MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL));
// The same from template bytes anywhere in memory (size bytes).
std::optional<DialogTemplate> ParseDialogTemplate(const void* data, size_t size);
