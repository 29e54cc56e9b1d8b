// What the mksfx tests share: a scratch folder that goes away, files made in
// it with given content, mode and time, a build through the tool's own entry
// points with a small stand-in stub, and an extraction of the result by the
// stub's engine into memory.
#pragma once
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/extraction_run.h"
#include "mksfx/archive_readback.h"
#include "mksfx/arguments.h"
#include "mksfx/build_archive.h"
#include "mksfx/host_files.h"
#include "mksfx/text_codec.h"
#include "platform/memory_file_system.h"
#include "platform/protected_text.h"
#include "unit_support/recording_observer.h"

namespace mksfx_test {

using mksfx::Bytes;

class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/mksfx-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    root_ = made;
  }
  ~ScratchFolder() {
    const std::string command = "chmod -R u+w '" + root_ + "' && rm -rf '" + root_ + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // A file with this content (folders made as needed) and modified time.
  void File(const std::string& relative, const std::string& content, time_t modified = 1591012800) const {
    MakeParents(relative);
    std::ofstream(Path(relative), std::ios::binary) << content;
    const struct timeval times[2] = {{modified, 0}, {modified, 0}};
    utimes(Path(relative).c_str(), times);
  }
  void Folder(const std::string& relative) const {
    MakeParents(relative + "/x");
  }
  void ReadOnly(const std::string& relative) const { chmod(Path(relative).c_str(), 0444); }

 private:
  void MakeParents(const std::string& relative) const {
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
      mkdir(Path(relative.substr(0, slash)).c_str(), 0755);
  }
  std::string root_;
};

inline Bytes ReadBytes(const std::string& path) { return mksfx::ReadWholeFile(path); }

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Whether a program is on the PATH (other ZIP tools, as independent readers).
inline bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's exit status, its output dropped.
inline int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A stand-in for the stub: the engine finds the archive behind any bytes.
inline std::string FakeStub(const ScratchFolder& scratch) {
  std::string stub = "MZ";
  stub.resize(3000, '\x90');
  scratch.File("stub.exe", stub);
  return scratch.Path("stub.exe");
}

struct ToolRun {
  int code = 0;
  std::string out;
  std::string err;
};

// Builds as `mksfx` would with these options (the stub filled in).
inline ToolRun Build(mksfx::Options options, const ScratchFolder& scratch) {
  if (options.stub.empty()) options.stub = FakeStub(scratch);
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  try {
    run.code = mksfx::BuildArchive(options, out, err);
  } catch (const mksfx::ToolError& e) {
    err << e.what();
    run.code = 1;
  }
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline ToolRun Test(const std::string& path, const std::string& password = "") {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.code = mksfx::TestArchive(path, password, false, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline std::u16string U16(const std::string& utf8) {
  std::u16string out;
  mksfx::Utf8ToUtf16(utf8, out);
  return out;
}
inline const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The stub's engine extracts the whole setup.exe into files.
struct Extracted {
  MemoryFileSystem archive;
  MemoryFileSystem files;
  RecordingObserver observer;
  ExtractOptions options;
  ProtectedText password;
  RunOutcome outcome;

  explicit Extracted(const std::string& exe, const char16_t* secret = nullptr) {
    const Bytes bytes = ReadBytes(exe);
    archive.AddFile(L"setup.exe", bytes.data(), bytes.size());
    if (secret != nullptr) observer.passwordAnswer = reinterpret_cast<const wchar_t*>(secret);
    PrepareExtractOptions(options, L"setup.exe", false, false);
    auto run = std::make_unique<ExtractionRun>(RunContext{files, observer, options, password, 0, &archive});
    outcome = run->Execute();
  }

  std::string Content(const std::string& name) {
    Bytes out;
    if (!files.ReadWhole(W(U16(name)), out)) return "<missing>";
    return std::string(out.begin(), out.end());
  }
  bool Facts(const std::string& name, FileFacts& facts) { return files.Lookup(W(U16(name)), facts); }
};

}  // namespace mksfx_test
