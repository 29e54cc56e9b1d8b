// A test of the archive (-t): every member is read and checked as an
// extraction checks it (its CRC, an AES member's authentication code, the
// sizes the archive declares), and nothing else happens. No script stage,
// licence, destination folder, elevation or setup program; nothing is
// written but the -l log, where each file that passed has a line.
#pragma once

// Runs the test without the start dialog and records its outcome in
// exitStatus, with the code an extraction would have ended with. Without
// -s1 a box tells the result at the end. With -s1 no window at all appears:
// an encrypted member that -p gave no password for is not asked about, the
// log names it, and the run ends as an empty password entry ends an
// extraction (exit code 1).
void RunArchiveTest();
