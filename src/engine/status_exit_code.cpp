// The extraction driver's final status as a process exit code.
#include "engine/exit_status.h"

ExitCode MapStatusToExitCode(int status) {
  switch (status) {
    case 0: return EXIT_OK;                         // ZR_OK: nothing to record
    case 1: return EXIT_WARNING;                    // ZR_WARN
    case 2: case 3: return EXIT_DAMAGED;            // ZR_ERR, ZR_BADERR
    case 4: case 5: case 6: case 7: case 8:         // ZR_MEM and its kin
      return EXIT_MEMORY;
    case 9: return EXIT_OPEN;                       // ZR_NOZIP
    case 10: return EXIT_DRIVER10;
    case 11: return EXIT_WARNING;                   // ZR_NOMATCH
    case 50: return EXIT_WRITE;
    case 51: return EXIT_WARNING;                   // ZR_EOF
    case 52: return EXIT_CREATE;                    // ZR_CREATE
    case 80: return EXIT_USER_BREAK;
    default: return EXIT_WARNING;                   // ZR_UNSUPPORTED, ZR_BADPASSWORD, ...
  }
}
