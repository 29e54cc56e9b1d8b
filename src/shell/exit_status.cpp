/*
 * Folds reported codes into one: a warning or user break replaces only 0, EXIT_FATAL also a
 * warning, any other code whatever is there.
 */
#include "shell/exit_status.h"

ExitStatus exitStatus;

void ExitStatus::Update(int code) {
  if (code == EXIT_WARNING || code == EXIT_USER_BREAK) {
    if (exitCode == 0) exitCode = code;
  } else if (code == EXIT_FATAL) {
    if (exitCode == 0 || exitCode == EXIT_WARNING) exitCode = code;
  } else {
    exitCode = code;
  }
}
