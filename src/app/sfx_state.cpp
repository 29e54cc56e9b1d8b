// The process-wide state and the two password stores. Both stores wipe
// themselves when the process ends.
#include "app/sfx_state.h"

SfxState sfx;
ExtractOptions extractOptions;
ProtectedText cmdPassword;
