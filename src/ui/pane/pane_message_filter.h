// While it exists, the keys that the system's own dialog loops (the start and
// licence dialogs while nobody runs anything) take from the queue reach a
// text pane that has the focus first, so the pane scrolls from the keyboard
// as a browser does.
#pragma once
#include <windows.h>

class PaneMessageFilter {
 public:
  PaneMessageFilter();
  ~PaneMessageFilter();
  PaneMessageFilter(const PaneMessageFilter&) = delete;
  PaneMessageFilter& operator=(const PaneMessageFilter&) = delete;

 private:
  HHOOK hook;
};
