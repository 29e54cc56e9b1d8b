// Whether the run may write to its destination, and the hand-off to an
// elevated copy of the program when only administrator rights are missing.
#pragma once
#include <windows.h>

enum class Access {
  Granted,      // the destination exists, is the current folder and takes a file
  Denied,       // it cannot be used, and rights would not help
  NeedsRights,  // rights would help, but a hidden run asks for none
  HandedOver,   // an elevated copy was started to do the run
};

// Makes the destination, enters it and writes (and removes) a probe file
// there. A refused destination leaves the current folder where the run
// started. window owns the system's consent prompt.
Access TestDestinationAccess(HWND window, const wchar_t* destination);
