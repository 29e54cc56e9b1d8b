// Split archives written by Info-ZIP (tests/corpus/split, see its MANIFEST):
// every member of every set comes out whole, and a volume that is missing or
// cut short fails only the members that need it, with one report naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_support.h"
#include "split_sets.h"

namespace {

size_t SizeOf(MemoryFileSystem& files, const std::string& name) {
  std::optional<Bytes> content = ContentOf(files, name);
  return content ? content->size() : static_cast<size_t>(-1);
}

std::string Lines(const RecordingObserver& observer) {
  std::string out;
  for (const RecordingObserver::Line& line : observer.lines)
    out += std::to_string(static_cast<int>(line.kind)) + " " + Utf8(line.text1) + " " + Utf8(line.text2) + "\n";
  return out;
}

const std::vector<std::pair<std::string, size_t>> kTextFolder = {
    {"folder\\a_first.txt", 7000}, {"folder\\big.txt", 1100000}, {"folder\\sub\\mid.txt", 70000},
    {"folder\\empty1.txt", 0},     {"folder\\sub\\empty2.txt", 0},
};

TEST(SplitVolumes, EverySetComesOutWhole) {
  struct Case {
    const char* set;
    std::vector<std::pair<std::string, size_t>> files;
  };
  std::vector<std::pair<std::string, size_t>> many;
  for (int i = 0; i < 700; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "many\\entry_%03d_with_a_longer_name_than_usual.txt", i);
    many.push_back({name, 10});
  }
  const Case cases[] = {
      {"spanning64k", kTextFolder},
      {"spanning128k", kTextFolder},
      {"header_straddle", {{"st\\one.bin", 65456}, {"st\\two.bin", 3000}}},
      {"central_earlier", many},
  };
  for (const Case& c : cases) {
    for (bool program : {false, true}) {
      SCOPED_TRACE(std::string(c.set) + (program ? " as setup.exe" : " as setup.zip"));
      Extraction x;
      const RunOutcome outcome = RunSet(x, program ? AsProgram(ReadSet(c.set)) : ReadSet(c.set));
      EXPECT_EQ(outcome.exitCode, EXIT_OK) << Lines(x.observer);
      EXPECT_TRUE(x.observer.lines.empty()) << Lines(x.observer);
      for (const auto& [name, size] : c.files) EXPECT_EQ(SizeOf(x.out, name), size) << name;
      EXPECT_TRUE(TemporaryFiles(x.out).empty());
      EXPECT_EQ(x.out.EscapeAttempts(), 0u);
    }
  }
}

// Volumes of spanning64k: z01 holds a_first.txt and the start of big.txt,
// z02 the middle of big.txt, z03 its end and the start of mid.txt, the last
// volume the rest of mid.txt, the empty members and the central directory.
TEST(SplitVolumes, AMissingOrShortVolumeFailsOnlyTheMembersOnIt) {
  struct Case {
    const char* what;
    std::string volume;  // the volume taken away or cut
    size_t keep;         // bytes of it kept; npos: missing
    std::vector<std::string> good;
    std::vector<std::string> lost;
    // A volume that is not there is to be put beside the program (the open
    // error); one cut short is damage.
    ExitCode exitCode;
  };
  const size_t kMissing = std::string::npos;
  const Case cases[] = {
      {"middle volume missing", "setup.z02", kMissing,
       {"folder\\a_first.txt", "folder\\sub\\mid.txt", "folder\\empty1.txt"}, {"folder\\big.txt"}, EXIT_OPEN},
      {"middle volume short", "setup.z02", 40000,
       {"folder\\a_first.txt", "folder\\sub\\mid.txt", "folder\\empty1.txt"}, {"folder\\big.txt"}, EXIT_DAMAGED},
      {"first volume missing", "setup.z01", kMissing,
       {"folder\\sub\\mid.txt", "folder\\sub\\empty2.txt"}, {"folder\\a_first.txt", "folder\\big.txt"},
       EXIT_OPEN},
      {"third volume missing", "setup.z03", kMissing, {"folder\\a_first.txt", "folder\\empty1.txt"},
       {"folder\\big.txt", "folder\\sub\\mid.txt"}, EXIT_OPEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Volume> volumes = AsProgram(ReadSet("spanning64k"));
    auto it = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.name == c.volume; });
    ASSERT_NE(it, volumes.end());
    if (c.keep == kMissing)
      volumes.erase(it);
    else
      it->bytes.resize(c.keep);
    Extraction x;
    const RunOutcome outcome = RunSet(x, volumes);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << Lines(x.observer);
    EXPECT_FALSE(outcome.aborted) << Lines(x.observer);
    for (const std::string& name : c.good) EXPECT_TRUE(ContentOf(x.out, name).has_value()) << name << "\n" << Lines(x.observer);
    for (const std::string& name : c.lost) EXPECT_FALSE(ContentOf(x.out, name).has_value()) << name;
    size_t naming = 0;
    for (const RecordingObserver::Line& line : x.observer.lines)
      naming += line.kind == MessageKind::VolumeMissing && Utf8(line.text1) == c.volume;
    EXPECT_EQ(naming, 1u) << Lines(x.observer);
    EXPECT_TRUE(TemporaryFiles(x.out).empty());
  }
}

}  // namespace
