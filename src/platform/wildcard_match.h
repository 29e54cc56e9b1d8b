// '*' and '?' matching of one name against one pattern, with the extension
// rules of the command line: "*." matches names without an extension, "*.*"
// everything, and a '.' in the pattern may pass over the end of the name.
// Case is folded one character at a time with UpperChar.
#pragma once

bool WildcardMatch(const wchar_t* pattern, const wchar_t* name, bool exactCase);
