// The program's life: start-up before the start dialog, the dialog itself,
// and shut-down with the choice of the exit code.
#pragma once

// Runs the whole program and returns the process exit code.
int RunProgram();
