// Folder and attribute operations by name, each retried once with the
// long-path form of the name when the plain call fails. Also used by the
// start dialog (the destination folder) and the setup script.
#pragma once
#include <cstdint>

// 0 created; 2 a parent is missing; 1 any other failure. A name ending in
// '.' or ' ' is created through its long-path form, which keeps that character.
int MakeDirectory(const wchar_t* path, bool setAttributes, uint32_t attributes);
// Creates every folder on the way to path (and path itself unless parentsOnly).
// Returns whether the last folder tried was created.
bool MakePath(const wchar_t* path, bool parentsOnly);
// Stamps a folder's times (a null pointer or a 0 value leaves that time);
// a read-only folder is opened writable for the moment and restored.
void SetDirectoryTimes(const wchar_t* path, const uint64_t* modified, const uint64_t* created,
                       const uint64_t* accessed);
// INVALID_FILE_ATTRIBUTES (0xFFFFFFFF) when the name does not exist.
uint32_t AttributesOf(const wchar_t* path);
bool SetAttributes(const wchar_t* path, uint32_t attributes);
bool ClearAttributes(const wchar_t* path);
bool DeleteByName(const wchar_t* path);
bool ExistsByName(const wchar_t* path);
// Renames from over to, replacing an existing file (not a folder).
bool ReplaceByName(const wchar_t* from, const wchar_t* to);
// Renames a file or a folder from to a free name to (same volume); never replaces.
bool MoveByName(const wchar_t* from, const wchar_t* to);

// A component of path (before its first '.') is CON, PRN, AUX, NUL, COM1-COM9
// or LPT1-LPT9, in any case. Such names must only be used in long-path form.
bool HasDeviceComponent(const wchar_t* path);
