// A modeless dialog made from one of the module's templates, as the program
// keeps them (packed, ui/localized_resources.h): the module has no plain
// dialog resource that CreateDialogParamW could find by name.
#pragma once
#include <windows.h>

#include <cstddef>

#include "ui/localized_resources.h"
#include "ui/ui_language.h"

// Null when the module has no template of that name in that language (by
// default Italian, the original texts).
inline HWND CreateModuleDialog(const wchar_t* name, DLGPROC proc, LANGID language = kOriginalTextLanguage) {
  size_t size = 0;
  const DLGTEMPLATE* data = DialogTemplateIn(GetModuleHandleW(nullptr), name, language, &size);
  return data != nullptr ? CreateDialogIndirectParamW(GetModuleHandleW(nullptr), data, nullptr, proc, 0) : nullptr;
}
