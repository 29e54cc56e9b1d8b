// One extraction of the program's own archive into the current folder, with
// the Win32 file system and the dialogs answering the run's questions.
#pragma once

// Prepares the extraction options, runs the extraction and records its exit
// code in exitStatus. False when an exception escaped the extraction: the
// run cannot go on, and the caller ends it as after a fatal error.
bool RunExtraction(const wchar_t* archivePath);
