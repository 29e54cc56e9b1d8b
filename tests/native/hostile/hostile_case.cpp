/*
 * Makes, runs, saves and reloads single hostile cases, so that a failure can be repeated from its
 * description or its files. Generate turns an input, a mutation and a seed into bytes and a setup;
 * RunCase feeds those to the engine and returns the broken rules. Both arm a process-wide guard
 * around their work, whose watchdog thread and sanitizer callback name the case if the process
 * dies in it. SaveFinding and LoadFinding have to agree on file names and line labels.
 */
#include "hostile_case.h"

#include <sanitizer/common_interface_defs.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

namespace hostile {

std::string Case::Describe() const { return input + " " + NameOf(mutation) + " " + std::to_string(seed); }

bool ParseCase(const std::string& input, const std::string& mutation, const std::string& seed, Case& out) {
  out.input = input;
  if (!ParseMutation(mutation, out.mutation)) return false;
  char* end = nullptr;
  // Base 0 takes decimal, as Describe prints it, and hexadecimal: "0x10" gives 16. An empty string
  // needs its own test below, because strtoull then leaves end on the terminating zero.
  out.seed = std::strtoull(seed.c_str(), &end, 0);
  return end != nullptr && *end == 0 && !seed.empty();
}

// ---------------------------------------------------------------------------
// The guard.

namespace guard {
namespace {

// The running thread and the watchdog share this under the lock; the sanitizer callback reads it
// without. bytes is borrowed from RunCase's caller and must stay alive until Disarm clears it.
// With findings empty, a dying case is only named on stderr.
struct Current {
  std::mutex lock;
  std::string description;
  const CaseBytes* bytes = nullptr;  // null while the case is being made
  std::string findings;
  std::chrono::steady_clock::time_point started;
  bool running = false;
};

Current& State() {
  static Current* state = new Current;  // never destroyed: the watchdog may outlive main's statics
  return *state;
}

// Writes the case being run as a finding (in the process's last moments, so
// nothing here may take the lock the dying thread might hold).
void Record(const char* why) {
  Current& s = State();
  std::fprintf(stderr, "hostile: %s in the case: %s\n", why, s.description.c_str());
  if (s.findings.empty() || s.bytes == nullptr) return;
  // The reason's first letter picks the prefix: the watchdog's "hang: ..." gives hang-, the
  // sanitizer's text gives crash-. Rewording either can change the file name.
  std::string stem = std::string(why[0] == 'h' ? "hang-" : "crash-") + s.description;
  for (char& c : stem)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) c = '_';
  const std::string path = SaveFinding(s.findings, stem, *s.bytes, "case: " + s.description);
  std::fprintf(stderr, "hostile: written to %s\n", path.c_str());
}

// Disarm leaves the description in place, so without the running test a report between cases would
// be blamed on the one that had already finished.
void OnSanitizerDeath() {
  if (State().running) Record("a sanitizer stopped the run");
}

void Watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Current& s = State();
    // Held through Record and the exit: Disarm has to wait for it, so the case's bytes cannot go
    // away while they are being written out.
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.running) continue;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
    if (seconds < kHangSeconds) continue;
    Record(("hang: no end after " + std::to_string(static_cast<int>(kHangSeconds)) + " s").c_str());
    std::fflush(stderr);
    // The stuck thread is still running, so no destructors or exit handlers may run under it;
    // _Exit skips them, and need not flush streams either.
    std::_Exit(70);
  }
}

void Arm(const std::string& description, const CaseBytes* bytes) {
  static std::once_flag started;
  std::call_once(started, [] {
    __sanitizer_set_death_callback(OnSanitizerDeath);
    std::thread(Watch).detach();
  });
  Current& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.description = description;
  s.bytes = bytes;
  // Each Arm restarts the clock, so making a case and running it have kHangSeconds apiece.
  s.started = std::chrono::steady_clock::now();
  s.running = true;
}

void Disarm() {
  Current& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.running = false;
  s.bytes = nullptr;
}

}  // namespace

void SetFindingsFolder(const std::string& folder) {
  Current& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.findings = folder;
}

}  // namespace guard

CaseBytes Generate(const Input& input, Mutation mutation, uint64_t seed) {
  CaseBytes out;
  // A mutation that fails is named like a run that fails.
  guard::Arm(Case{input.name, mutation, seed}.Describe() + " (making it)", nullptr);
  Mutated mutated = Mutate(input.bytes, mutation, seed);
  guard::Disarm();
  out.archive = std::move(mutated.bytes);
  out.earlierVolumes = std::move(mutated.earlierVolumes);
  out.what = std::move(mutated.what);
  // Seeded from the input's name and the case's seed but not from the mutation, so all mutations
  // of one input share a setup for the same seed. The order of the draws matters too: swapping two
  // would change what a recorded case replays.
  Random setup(SeedFor(input.name + "/setup", seed));
  if (setup.OneIn(2)) {
    out.setup.bits = static_cast<uint8_t>(setup.Next());
    out.setup.stopAfter = static_cast<uint8_t>(setup.Next());
    // Now and then the process dies part way, at the stop byte's change.
    out.setup.kill = setup.OneIn(8);
  }
  return out;
}

namespace {

// Counts the calling thread's CPU time alone, so a busy machine or a wait does not make a run look
// slow.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// LoadFinding reads this back in base 0, where a bare "08" would be taken as octal and give 0;
// "0x08" gives 8.
std::string HexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value & 0xFF);
  return text;
}

}  // namespace

std::string VolumeSuffix(size_t index) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, index < 98 ? ".z%02zu" : ".z%zu", index + 1);
  return suffix;
}

Bytes AllBytes(const CaseBytes& bytes) {
  Bytes all;
  for (const Bytes& volume : bytes.earlierVolumes) all.insert(all.end(), volume.begin(), volume.end());
  all.insert(all.end(), bytes.archive.begin(), bytes.archive.end());
  return all;
}

CaseResult RunCase(const CaseBytes& bytes, const std::string& description) {
  CaseResult result;
  std::vector<invariants::CheckedRun::Volume> volumes;
  for (size_t i = 0; i < bytes.earlierVolumes.size(); ++i) {
    const std::string name = "setup" + VolumeSuffix(i);
    volumes.push_back({std::u16string(name.begin(), name.end()), bytes.earlierVolumes[i]});
  }
  // The guard covers the rule check as well as the run, while the CPU time is taken before the
  // check, so slow checking is not charged to the engine.
  guard::Arm(description, &bytes);
  const double started = ThreadCpuSeconds();
  invariants::CheckedRun run;
  result.outcome = run.Execute(bytes.archive.data(), bytes.archive.size(), bytes.setup, volumes);
  result.cpuSeconds = ThreadCpuSeconds() - started;
  const Bytes all = volumes.empty() ? Bytes() : AllBytes(bytes);
  const Bytes& declared = volumes.empty() ? bytes.archive : all;
  result.breaches = invariants::Check(declared.data(), declared.size(), run);
  guard::Disarm();
  if (result.cpuSeconds > kSlowCaseSeconds)
    result.breaches.push_back({invariants::Rule::FinishesPromptly,
                               "the run took " + std::to_string(result.cpuSeconds) + " s of CPU time"});
  return result;
}

namespace {

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

std::string SaveFinding(const std::string& folder, const std::string& stem, const CaseBytes& bytes,
                        const std::string& note) {
  const std::string base = folder + "/" + stem;
  WriteFile(base + ".zip", bytes.archive);
  for (size_t i = 0; i < bytes.earlierVolumes.size(); ++i) WriteFile(base + VolumeSuffix(i), bytes.earlierVolumes[i]);
  std::ofstream text(base + ".txt");
  // The note goes first because LoadFinding lets later lines override earlier ones: a note line
  // that happens to start with "setup: " loses to the real value.
  text << note << "\nsetup: " << HexByte(bytes.setup.bits)
       << "\nstop: " << static_cast<unsigned>(bytes.setup.stopAfter) << "\nkill: " << (bytes.setup.kill ? 1 : 0)
       << "\n";
  return base + ".zip";
}

bool LoadFinding(const std::string& zipPath, CaseBytes& bytes) {
  std::ifstream in(zipPath, std::ios::binary);
  if (!in) return false;
  bytes.archive.assign(std::istreambuf_iterator<char>(in), {});
  std::string base = zipPath;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".zip") == 0) base.resize(base.size() - 4);
  bytes.earlierVolumes.clear();
  // Stops at the first volume that does not open, so one behind a gap is not loaded.
  for (size_t i = 0;; ++i) {
    std::ifstream volume(base + VolumeSuffix(i), std::ios::binary);
    if (!volume) break;
    bytes.earlierVolumes.emplace_back(std::istreambuf_iterator<char>(volume), std::istreambuf_iterator<char>());
  }
  invariants::RunSetup& setup = bytes.setup;
  // Without a .txt no line is read, and the setup stays as the caller passed it in.
  std::ifstream note(base + ".txt");
  std::string line;
  while (std::getline(note, line)) {
    if (line.rfind("setup: ", 0) == 0) setup.bits = static_cast<uint8_t>(std::strtoul(line.c_str() + 7, nullptr, 0));
    if (line.rfind("stop: ", 0) == 0) setup.stopAfter = static_cast<uint8_t>(std::strtoul(line.c_str() + 6, nullptr, 0));
    if (line.rfind("kill: ", 0) == 0) setup.kill = line.compare(6, 1, "1") == 0;
  }
  return true;
}

std::string StemFor(const std::string& rule, const Case& c) {
  std::string stem = rule + "-" + c.input + "-" + NameOf(c.mutation) + "-" + std::to_string(c.seed);
  // Input names hold a slash: built/zeros becomes built_zeros, which keeps the stem a single file
  // name instead of a path into a folder.
  for (char& ch : stem)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' || ch == '_')) ch = '_';
  return stem;
}

std::vector<Case> SamplePlan(const std::vector<Input>& inputs) {
  std::vector<Case> plan;
  for (const Input& input : inputs) {
    for (Mutation mutation : AllMutations()) {
      if (mutation == Mutation::BombLarge) continue;
      if (mutation == Mutation::Truncate || mutation == Mutation::CutData) {
        const size_t seeds = BoundarySeeds(input.bytes, mutation);
        // Rounding the step up keeps the count within the cap: 250 boundaries give (250 + 119) /
        // 120 = 3, so seeds 0, 3, ... 249 make 84 cases. With 120 or fewer, each one is taken.
        const size_t step = seeds > kMostCutsPerInput ? (seeds + kMostCutsPerInput - 1) / kMostCutsPerInput : 1;
        for (size_t seed = 0; seed < seeds; seed += step) plan.push_back({input.name, mutation, seed});
        continue;
      }
      for (uint64_t seed = 1; seed <= kSampleSeeds; ++seed) plan.push_back({input.name, mutation, seed});
    }
  }
  // One stream that inflates past the destination's capacity.
  for (const Input& input : inputs)
    if (input.name == "built/zeros") plan.push_back({input.name, Mutation::BombLarge, 1});
  return plan;
}

}  // namespace hostile
