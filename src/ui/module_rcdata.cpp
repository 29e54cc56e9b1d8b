/*
 * Finds, loads and locks an RCDATA resource, each step running only if the previous one succeeded;
 * on failure *size is left untouched.
 */
#include "ui/module_rcdata.h"

const unsigned char* ModuleRcData(HMODULE module, const wchar_t* name, size_t* size) {
  HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return nullptr;
  *size = SizeofResource(module, found);
  return static_cast<const unsigned char*>(data);
}
