// The runtime's default handler for an uncaught exception prints the
// demangled type name, which pulls a C++ demangler (about 45 KiB) into the
// stub. No exception is meant to escape, and the stub has no console to print
// to, so a plain abort serves.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
