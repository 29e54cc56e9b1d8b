// '*' and '?' matching of one name against one pattern, with the extension
// rules of the command line: "*." matches names without an extension, "*.*"
// everything, and a '.' in the pattern may pass over the end of the name.
// Needs no <windows.h>: the host build folds case with towupper instead.
#pragma once

bool WildcardMatch(const wchar_t* pattern, const wchar_t* name, bool exactCase);
