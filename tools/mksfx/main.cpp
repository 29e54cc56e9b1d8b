// mksfx: builds a self-extracting setup.exe, or reads one back (--list,
// --test, --identify). Exit codes: 0 done, 1 failed, 2 a command line that
// cannot be followed.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "mksfx/archive_readback.h"
#include "mksfx/arguments.h"
#include "mksfx/build_archive.h"
#include "mksfx/host_files.h"
#include "mksfx/password_file.h"
#include "mksfx/stub_identity.h"
#include "mksfx/text_codec.h"

namespace {

int Run(const std::vector<std::string>& arguments) {
  using namespace mksfx;
  try {
    Options options = ParseArguments(arguments, std::getenv(kPasswordVariable));
    if (!options.passwordFile.empty()) ReadPasswordFile(options);
    switch (options.mode) {
      case Mode::Help:
        std::cout << HelpText();
        return 0;
      case Mode::Version:
        std::cout << VersionText();
        return 0;
      case Mode::List:
        return ListArchive(options.payload, std::cout, std::cerr);
      case Mode::Test:
        return TestArchive(options.payload, options.password, options.quiet, std::cout, std::cerr);
      case Mode::Identify:
        return IdentifySetup(options.payload, options.stub, std::cout);
      case Mode::Build:
        return BuildArchive(options, std::cout, std::cerr);
    }
  } catch (const UsageError& e) {
    std::cerr << "mksfx: " << e.what() << "\n";
    return 2;
  } catch (const ToolError& e) {
    std::cerr << "mksfx: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "mksfx: out of memory\n";
    return 1;
  }
  return 1;
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; the tool works in UTF-8, and
// so does its console, so that names print as they are.
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(mksfx::WideToUtf8(argv[i]));
  return Run(arguments);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
