// Matching member names against the masks of the extraction options.
#pragma once

// The mask names the member or one of its folders, or matches it by the
// wildcard rules (folder parts compared separately unless the mask's folder
// part holds a wildcard). A name part beginning with "__zelt_" never matches.
bool MatchMask(const wchar_t* mask, const wchar_t* name, bool exactCase);
