// The start dialog "STARTDLG": the program's only main window, which shows
// the run's flow (app/run_flow.h) and lets the user steer it.
#pragma once

// Runs the whole run inside the modal start dialog; returns once it has closed.
void RunStartDialog();
