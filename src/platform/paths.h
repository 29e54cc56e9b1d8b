// Path names held in fixed wide-character buffers: bounded copies, taking a
// path apart and putting it together, absolute and long-path forms, and the
// safe part of an archive member's stored name. Nothing here allocates; every
// size is a count of characters including the terminating zero, and every
// function that writes into a buffer leaves it terminated (unless the size is 0).
//
// Both '\' and '/' are read as separators; paths built here use '\'.
// This header needs no <windows.h>: the portable core uses the pure functions.
#pragma once
#include <cstddef>

// The usual path buffer: 2047 usable characters and the terminator.
constexpr size_t kPathBufferChars = 2048;

// --- Bounded copies -------------------------------------------------------

// Copies at most size - 1 characters, zero-fills the rest of those size - 1
// characters and terminates. Size 0 writes nothing. Returns dest.
wchar_t* CopyBounded(wchar_t* dest, const wchar_t* src, size_t size);
// Appends at most size - 1 - wcslen(dest) characters and terminates; appends
// nothing when there is no room. Returns dest.
wchar_t* AppendBounded(wchar_t* dest, const wchar_t* src, size_t size);
// Appends the whole of src with no bound: only where the caller made room.
wchar_t* AppendText(wchar_t* dest, const wchar_t* src);

// --- Path pieces (portable) -----------------------------------------------

// The last character, or the terminator of an empty path.
const wchar_t* LastCharOf(const wchar_t* path);
wchar_t* LastCharOf(wchar_t* path);
// '\' or '/'.
bool IsPathSeparator(wchar_t c);
// Not null and holds '*' or '?'.
bool HasWildcards(const wchar_t* text);
// What follows the last separator; without one, what follows "X:" ; else the
// whole path. Never null for a non-null path.
const wchar_t* NamePartOf(const wchar_t* path);
wchar_t* NamePartOf(wchar_t* path);
// The last '.' of the name part, or null (null path, or no dot in the name part).
const wchar_t* ExtensionOf(const wchar_t* path);
wchar_t* ExtensionOf(wchar_t* path);
// Everything before the name part (its separator or drive prefix included),
// cut to size - 1 characters.
void CopyDirectoryPart(const wchar_t* path, wchar_t* dest, size_t size);
// Ends the path before its name part and drops the separator in front of it
// unless that separator is the root: a\b -> a, C:\a -> C:\, \a -> \, C:a -> C:,
// a -> "".
void CutNamePart(wchar_t* path);
// Writes newName over the name part; size is that of the whole path buffer.
void ReplaceNamePart(wchar_t* path, const wchar_t* newName, size_t size);
// Removes the extension (dot included), then appends "." and extension when
// one is given (not null). An empty path is left alone.
void SetExtension(wchar_t* path, const wchar_t* extension, size_t size);
// Appends '\' unless the path is empty, already ends in '\', or there is no
// room (length + 1 must be below size). A path ending in '/' gets a '\' too.
void AddTrailingBackslash(wchar_t* path, size_t size);
// folder + '\' (when needed) + name, cut to size. dest may be folder or name.
void JoinPath(const wchar_t* folder, const wchar_t* name, wchar_t* dest, size_t size);
// Copies at most size - 1 characters, turning '/' into '\'.
void CopyWithBackslashes(const wchar_t* src, wchar_t* dest, size_t size);

// Turns a member's stored name into the part that may be used below the
// destination folder: drops everything up to the last "\..\" (either
// separator), then repeatedly skips drive prefixes, \\server\share\ prefixes
// and leading runs of separators and dots; a bare ".." becomes empty.
// Returns a pointer into storedName; when dest is given (a buffer of
// kPathBufferChars), the result is also copied there, cut to fit; dest may
// overlap storedName, which the returned pointer then no longer describes.
const wchar_t* SafeRelativePart(const wchar_t* storedName, wchar_t* dest = nullptr);

// The name a member is written under, in place (a buffer of kPathBufferChars;
// the result is cut to kPathBufferChars - 1). Trailing separators go, then
// SafeRelativePart does its part; after that each component has its trailing
// dots and spaces removed and every character Windows forbids in a name
// (control characters 1-31 and <>:"|?*) turned into '_'; components left
// empty, "." or ".." are dropped; a device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, COM and LPT with a superscript 1-3, CONIN$, CONOUT$, in any case and
// with any extension) gets a '_' in front. The components are joined by '\',
// with none at either end. The result is relative, never climbs, and names
// the same thing for a file and a folder. True when a forbidden character
// was replaced (the run says so: the member is written under another name).
bool MakeSafeMemberName(wchar_t* name);

// --- Drives, roots, full and long paths (Win32) ---------------------------

// First character upper-cased (UpperChar) is 'A'..'Z' and the second is ':'.
bool HasDriveLetter(const wchar_t* path);
// Begins with two '\', or a drive prefix followed by '\' or '/'.
bool IsFullPath(const wchar_t* path);
// "d:\" (case kept) for a drive path, "\\server\share\" (or the whole path when
// nothing follows the share) for a network path, else empty.
void RootOfPath(const wchar_t* path, wchar_t* dest, size_t size);
// GetFullPathNameW, retried with the long-path form; on failure dest gets the
// path unchanged. A null or empty path gives an empty dest. dest may be path.
void MakeFullPath(const wchar_t* path, wchar_t* dest, size_t size);
// Builds "\\?\" + full path ("\\?\UNC\..." for network paths), resolving a
// relative path against the current folder (a leading ".\" skipped, nothing
// else resolved). False, with dest not to be used, when the path is empty,
// the current folder cannot be read, or the result does not fit. dest must not
// overlap path.
bool ToLongPath(const wchar_t* path, wchar_t* dest, size_t size);
// Whether a call on path that failed with error (its GetLastError) may pass
// in the long-path form: the name was too long for the plain form, or the
// system found it malformed. An absent name fails the same way in both
// forms, so it is not asked about twice. Windows only.
bool LongFormMayHelp(const wchar_t* path, unsigned long error);
