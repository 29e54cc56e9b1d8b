// The process-wide state, the two password stores and the program's own
// file. Both stores wipe themselves when the process ends.
#include "app/sfx_state.h"

SfxState sfx;
ExtractOptions extractOptions;
ProtectedText cmdPassword;
ModuleImage moduleImage;
Win32FileSystem runFileSystem(&moduleImage);
