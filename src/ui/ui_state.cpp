// The window side's shared state, zero-initialised before the entry point runs.
#include "ui/ui_state.h"

UiState uiState;
