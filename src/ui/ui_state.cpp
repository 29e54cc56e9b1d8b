// The window side's shared state, zero-initialised before the entry point runs
// (the password store's own initial state is zeros too).
#include "ui/ui_state.h"

UiState uiState;
