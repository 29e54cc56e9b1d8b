// COM on the program's thread, a single-threaded apartment. A run with
// windows starts it with OLE before its first window (text panes, the
// folder picker). A run without one starts it, without OLE, only when it
// first calls COM or the shell (a shortcut, a program started through the
// shell): making the apartment makes a hidden window, which brings up the
// display driver and the theme, and most such runs never need it.
#pragma once

class ComApartment {
 public:
  ComApartment() = default;
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // With OLE for a run with windows; COM only otherwise.
  void Start(bool withOle);
};

// Starts COM on this thread for the rest of the run unless it is started:
// called before a call into COM or the shell that a run without windows
// makes. Nothing is ended early: the apartment ends with the run's
// ComApartment.
void NeedCom();
