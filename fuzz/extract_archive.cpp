// Fuzzes a whole extraction run. The input is the archive ("setup.exe" in a
// tree of its own); its last byte picks how the run is answered and set up.
// Members go to an in-memory destination that already holds a few files,
// one of them read-only. Whatever the archive holds, after the run:
//   - no name reached outside the destination;
//   - every file the run created or replaced has a CRC-32 that a header of
//     the input declares (nothing unverified is ever put in place);
//   - every file that was there before is still there, unchanged unless a
//     file passing the rule above replaced it;
//   - no temporary file (~zt*.tmp) is left;
//   - the bytes written stay within OutputWithinBound.
// Any breach prints one line on stderr and aborts.
//
// The last byte: bits 0-2 the overwrite answers, bits 3-4 the password,
// bits 5-6 update / freshen mode or a stop request part way, bit 7 a disk
// that fails after some bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/extraction_run.h"
#include "platform/crc32.h"
#include "platform/memory_file_system.h"
#include "platform/protected_text.h"

namespace {

constexpr uint64_t kByteLimit = uint64_t{64} << 20;
constexpr uint64_t kWindow = 65536;

// The most Deflate64 makes of one input byte: a match of 65538 bytes costs at
// least 18 bits (a 1-bit length code, its 16 extra bits, a 1-bit distance
// code), so fewer than 29128 output bytes per byte read.
constexpr uint64_t kMostExpansion = 29128;
// A central header is at least this long, and every member the run writes
// needs one of its own: the central directory is read once, front to back.
constexpr size_t kCentralHeaderBytes = 46;

// What a correct engine may write at most for an input of this size: one
// member per central header the input can hold, each member at most what
// Deflate64 makes of the whole input and at most the disk's capacity (the
// write that would pass it fails and ends the run), plus one output window of
// slack. Failed members are deleted, so their bytes do not count against the
// capacity and the members add up. This is a real bound but a loose one; the
// work on hostile archives (a cap on expansion or on the run's total output)
// sets the real limit, and this function is where it belongs.
bool OutputWithinBound(size_t inputSize, uint64_t bytesWritten) {
  const uint64_t members = inputSize / kCentralHeaderBytes;
  uint64_t perMember = kMostExpansion * inputSize;
  if (perMember > kByteLimit) perMember = kByteLimit;
  return bytesWritten <= members * (perMember + kWindow);
}

[[noreturn]] void Fail(const char* what, const std::u16string& name = u"") {
  std::string narrow;
  for (char16_t c : name) narrow += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  std::fprintf(stderr, "extract_archive: %s %s\n", what, narrow.c_str());
  std::abort();
}

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

// The CRCs a member can be checked against: those of central headers, and
// those of local headers that do not defer them to a data descriptor (the
// engine then takes the central one). Found by signature alone, so a superset
// of what the engine reads.
//
// Sizes are left out on purpose: the engine trusts a member's CRC over the
// sizes its headers claim (real archives carry sizes that lie, e.g. a ZIP64
// size 4 GiB too large), so a file whose CRC matches is good whatever size a
// header gave it.
std::set<uint32_t> DeclaredCrcs(const uint8_t* data, size_t size) {
  std::set<uint32_t> out;
  for (size_t i = 0; i + 4 <= size; ++i) {
    if (data[i] != 'P' || data[i + 1] != 'K') continue;
    const uint8_t* p = data + i;
    if (p[2] == 1 && p[3] == 2 && i + 46 <= size) out.insert(Get32(p + 16));
    if (p[2] == 3 && p[3] == 4 && i + 30 <= size && (Get16(p + 6) & 0x0008) == 0) out.insert(Get32(p + 14));
  }
  return out;
}

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

bool IsTemporaryName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  for (char16_t& c : name) c = Folded(c);
  return name.size() >= 7 && name.compare(0, 3, u"~zt") == 0 &&
         name.compare(name.size() - 4, 4, u".tmp") == 0;
}

// A member may itself be named like a temporary file; its name is then in the input.
bool InputMentionsTemporaryNames(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 <= size; ++i)
    if (data[i] == '~' && (data[i + 1] | 0x20) == 'z' && (data[i + 2] | 0x20) == 't') return true;
  return false;
}

struct Seed {
  const wchar_t* name;
  std::u16string key;
  const char* content;
  uint32_t attributes;
  uint64_t modified;
};

const Seed kSeeds[] = {
    {L"a.txt", u"a.txt", "alpha\n", 0, 0},
    {L"dir\\b.bin", u"dir\\b.bin", "\x01\x02\x03", 0, 0},
    // Newer than any member, so update mode keeps it.
    {L"readonly.txt", u"readonly.txt", "read only\n", kAttributeReadOnly, ~uint64_t{0} >> 2},
};

class FuzzObserver final : public ExtractionObserver {
 public:
  int overwritePolicy = 0;
  const wchar_t* passwordAnswer = nullptr;
  int stopAfter = -1;  // StopRequested calls before the stop; -1 never

  void Log(MessageKind, const wchar_t*, const wchar_t*, const wchar_t*) override {}
  void Progress(uint64_t done, uint64_t total) override {
    if (done > total) Fail("progress beyond its total");
  }
  bool MemberStarting(const wchar_t*) override { return !stopped; }
  void ArchiveOpened(const wchar_t*) override {}
  bool StopRequested() override {
    if (stopAfter >= 0 && stopAfter-- == 0) stopped = true;
    return stopped;
  }
  OverwriteAnswer AskOverwrite(wchar_t* name, size_t capacity, uint64_t, uint64_t) override {
    static const OverwriteAnswer kFixed[] = {OverwriteAnswer::Yes,      OverwriteAnswer::No,
                                             OverwriteAnswer::YesToAll, OverwriteAnswer::NoToAll,
                                             OverwriteAnswer::Rename,   OverwriteAnswer::Cancel};
    OverwriteAnswer answer =
        overwritePolicy < 6 ? kFixed[overwritePolicy] : kFixed[(questions % 3 == 2) ? 4 : questions % 3];
    ++questions;
    if (answer == OverwriteAnswer::Rename) {
      // A fresh bare name each time, so a rename always ends the questions.
      char typed[32];
      std::snprintf(typed, sizeof typed, "renamed%d.bin", questions);
      size_t n = 0;
      for (; typed[n] != 0 && n + 1 < capacity; ++n) name[n] = static_cast<wchar_t>(typed[n]);
      if (capacity > 0) name[n] = 0;
    }
    // The prompt's Cancel is also the user's stop.
    if (answer == OverwriteAnswer::Cancel) stopped = true;
    return answer;
  }
  bool AskPassword(const wchar_t*, ProtectedText& password) override {
    if (passwordAnswer == nullptr) return false;
    password.SetText(passwordAnswer);
    return true;
  }
  bool AskRetryWrite(const wchar_t*) override { return retries++ == 0; }
  bool AskRetryDiskSpace(const wchar_t*, uint64_t, uint64_t) override { return false; }

 private:
  bool stopped = false;
  int questions = 0;
  int retries = 0;
};

bool IsExitCode(ExitCode code) {
  switch (code) {
    case EXIT_OK:
    case EXIT_WARNING:
    case EXIT_FATAL:
    case EXIT_DAMAGED:
    case EXIT_WRITE:
    case EXIT_OPEN:
    case EXIT_DRIVER10:
    case EXIT_MEMORY:
    case EXIT_CREATE:
    case EXIT_USER_BREAK: return true;
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[size - 1];

  MemoryFileSystem archive;
  archive.AddFile(L"setup.exe", data, size);
  MemoryFileSystem out;
  for (const Seed& seed : kSeeds)
    out.AddFile(seed.name, seed.content, std::strlen(seed.content), seed.attributes, seed.modified);
  out.SetByteLimit(kByteLimit);
  if (setup & 0x80) out.FailWritesAfter(4096 * (1 + size % 64));

  FuzzObserver observer;
  ExtractOptions options;
  ProtectedText password;
  int policy = setup & 7;
  if (policy == 7) {
    options.overwriteMode = 1;
    policy = 0;
  }
  observer.overwritePolicy = policy;
  switch ((setup >> 3) & 3) {
    case 1: password.SetText(L"12345678"); break;
    case 2: observer.passwordAnswer = L"12345678"; break;
    case 3: observer.passwordAnswer = L"password1234"; break;
    default: break;
  }
  const int mode = (setup >> 5) & 3;
  if (mode == 3) observer.stopAfter = size > 1 ? data[size - 2] : 0;
  PrepareExtractOptions(options, L"setup.exe", mode == 1, mode == 2);

  auto run = std::make_unique<ExtractionRun>(RunContext{out, observer, options, password, 0, &archive});
  const RunOutcome outcome = run->Execute();
  run.reset();

  if (out.EscapeAttempts() != 0) Fail("a name left the destination:", out.FirstEscape());
  if (!IsExitCode(outcome.exitCode)) Fail("unknown exit code");

  const std::set<uint32_t> declared = DeclaredCrcs(data, size);
  const bool temporaryNamesAllowed = InputMentionsTemporaryNames(data, size);
  bool seedFound[sizeof kSeeds / sizeof kSeeds[0]] = {};
  for (const MemoryFileSystem::Entry& entry : out.List()) {
    if (entry.isFolder) continue;
    if (!temporaryNamesAllowed && IsTemporaryName(entry.name)) Fail("temporary file left:", entry.name);
    std::vector<unsigned char> content;
    if (!out.ReadWhole(reinterpret_cast<const wchar_t*>(entry.name.c_str()), content))
      Fail("listed file cannot be read:", entry.name);
    bool unchangedSeed = false;
    for (size_t s = 0; s < sizeof kSeeds / sizeof kSeeds[0]; ++s) {
      if (!SameName(entry.name, kSeeds[s].key)) continue;
      seedFound[s] = true;
      const size_t length = std::strlen(kSeeds[s].content);
      unchangedSeed = content.size() == length && std::memcmp(content.data(), kSeeds[s].content, length) == 0;
    }
    if (unchangedSeed) continue;
    const uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, content.data(), content.size());
    if (declared.count(crc) == 0) Fail("a file matches no CRC of the input:", entry.name);
  }
  for (size_t s = 0; s < sizeof kSeeds / sizeof kSeeds[0]; ++s)
    if (!seedFound[s]) Fail("an existing file was lost:", kSeeds[s].key);
  if (!OutputWithinBound(size, out.BytesWritten())) Fail("too many bytes written");
  return 0;
}
