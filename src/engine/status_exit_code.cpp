// The extraction driver's final status as a process exit code.
#include "engine/exit_status.h"

ExitCode MapStatusToExitCode(ZipStatus status) {
  switch (status) {
    case ZipStatus::Ok: return EXIT_OK;  // nothing to record
    case ZipStatus::Err:
    case ZipStatus::BadErr: return EXIT_DAMAGED;
    case ZipStatus::MemInflate: return EXIT_MEMORY;
    case ZipStatus::NoZip: return EXIT_OPEN;
    case ZipStatus::Create: return EXIT_CREATE;
    // A member skipped, nothing selected, a record cut short, a method or
    // cipher this program lacks, a wrong password, a folder for a name.
    case ZipStatus::Warn:
    case ZipStatus::NoMatch:
    case ZipStatus::Eof:
    case ZipStatus::IsDir:
    case ZipStatus::Unsupported:
    case ZipStatus::BadPassword: return EXIT_WARNING;
  }
  return EXIT_WARNING;
}
