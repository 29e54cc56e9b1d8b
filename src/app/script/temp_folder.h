// The temporary folder of a TempMode run: made by the run itself, so that the
// removal at the end deletes that folder and no other.
#pragma once
#include <cstdint>

// How long the removal keeps trying while something still holds the folder.
inline constexpr uint32_t kTempRemovalRetryMs = 5000;

// Where the folder's number comes from: the system's random generator
// (TemporaryNameSeed). Tests replace it to make names collide.
extern uint32_t (*tempFolderNumber)();

// The folder this run made, or an empty text when it made none.
const wchar_t* RunTempFolder();

// Deletes the folder this run made, with everything in it, and forgets it.
// A junction or symbolic link inside is removed itself, never followed.
// The pause left by a document handed to another program
// (sfx.script.exitDelayMs) is waited out first and set to 0.
// A process that holds it open (a setup program's console host that outlives
// the program for a moment, a scanner) is waited for: the deletion is tried
// again until the folder is gone or retryMs have passed. When the current
// folder lies inside it, the current folder becomes its parent first. Does
// nothing when the run made no folder; a name that merely looks like one of
// ours is never touched.
void RemoveRunTempFolder(uint32_t retryMs = kTempRemovalRetryMs);
