// The split sets of tests/corpus/split, read from the source tree, and a run
// over one of them as it ships.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_support.h"

#ifndef OSTREL_SOURCE_DIR
#error "OSTREL_SOURCE_DIR must name the source tree"
#endif

struct Volume {
  std::string name;  // setup.z01 ... setup.zip
  Bytes bytes;
};

inline std::vector<Volume> ReadSet(const std::string& set) {
  std::vector<Volume> volumes;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(std::filesystem::path(OSTREL_SOURCE_DIR) / "tests" / "corpus" / "split" / set)) {
    std::ifstream in(entry.path(), std::ios::binary);
    volumes.push_back({entry.path().filename().string(), Bytes(std::istreambuf_iterator<char>(in), {})});
  }
  std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.name < b.name; });
  return volumes;
}

// The set as it ships: the last volume appended to the program, setup.exe,
// with the other volumes beside it.
inline std::vector<Volume> AsProgram(std::vector<Volume> volumes) {
  for (Volume& v : volumes) {
    if (v.name != "setup.zip") continue;
    Bytes program(5000, 0x90);
    program.insert(program.end(), v.bytes.begin(), v.bytes.end());
    v = {"setup.exe", program};
  }
  return volumes;
}

// Runs the set with the last volume as the archive.
inline RunOutcome RunSet(Extraction& x, const std::vector<Volume>& volumes) {
  const wchar_t* archive = L"setup.zip";
  for (const Volume& v : volumes) {
    const std::u16string name = U16(v.name);
    x.archive.AddFile(Wide(name), v.bytes.data(), v.bytes.size());
    if (v.name == "setup.exe") archive = L"setup.exe";
  }
  PrepareExtractOptions(x.options, archive, false, false);
  ExtractionRun run(RunContext{x.out, x.observer, x.options, x.password, 0, &x.archive});
  return run.Execute();
}
