// The runtime's default handler for an uncaught exception prints the
// demangled type name, which pulls a C++ demangler (about 45 KiB) into the
// stub. The stub has no console to print to, so it does without.
//
// The one exception the program throws, ZELT_EXIT, is meant to be caught by
// the run that raised it. One that escapes (thrown before any run exists,
// during start-up) still ends the process with the code it carries, never as
// a crash; anything else aborts.
#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>

#include "app/exit_status.h"

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  // The exception that ended the process is still the current one here:
  // thrown again in place, it is caught below by its type. That needs no
  // std::exception_ptr, whose copying and rethrowing code the stub would
  // carry for this one use.
  if (abi::__cxa_current_exception_type() != nullptr) {
    try {
      throw;
    } catch (ZELT_EXIT abort) {
      exitStatus.Update(CodeOf(abort));
      // Nothing was unwound, so no destructor of the interrupted frames may
      // run now: the process ends at once.
      ExitProcess(static_cast<UINT>(exitStatus.exitCode));
    } catch (...) {
    }
  }
  std::abort();
}
}  // namespace __gnu_cxx
