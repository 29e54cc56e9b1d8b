// Archives past the limits of plain ZIP: the records take ZIP64 forms
// exactly where a value does not fit, and what the writer makes of members
// past 4 GiB, offsets past 4 GiB and more than 65,534 members is read back
// by another reader (Python's zipfile, unzip) and by the stub's engine.
// The large cases cost no disk: the test's sink leaves holes where the
// archive holds only zeros.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "mksfx/archive_readback.h"
#include "mksfx/payload.h"
#include "mksfx/zip_records.h"
#include "mksfx/zip_writer.h"
#include "mksfx_support.h"

namespace {

using mksfx::Bytes;
using mksfx::EndValues;
using mksfx::MemberRecord;
using mksfx_test::ScratchFolder;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kAllOnes32 = 0xFFFFFFFFu;

uint64_t U64(const unsigned char* p) { return mksfx::GetU32(p) | (uint64_t{mksfx::GetU32(p + 4)} << 32); }

// The values of the ZIP64 block (0x0001) in an extra field; empty when none.
std::vector<uint64_t> Zip64Values(const unsigned char* extra, size_t length, size_t* diskBytes = nullptr) {
  for (size_t at = 0; at + 4 <= length;) {
    const size_t size = mksfx::GetU16(extra + at + 2);
    if (mksfx::GetU16(extra + at) == 0x0001) {
      std::vector<uint64_t> values;
      for (size_t i = 0; i + 8 <= size; i += 8) values.push_back(U64(extra + at + 4 + i));
      if (diskBytes != nullptr) *diskBytes = size % 8;
      return values;
    }
    at += 4 + size;
  }
  return {};
}

struct MemberCase {
  const char* name;
  uint64_t plain;
  uint64_t packed;
  uint64_t offset;
  uint32_t disk;
  bool localZip64;                // both sizes in the local header's block
  std::vector<uint64_t> central;  // the central block's 8-byte values, in order
  bool centralDisk;               // and the disk number after them
};

TEST(Zip64Records, MemberHeadersTakeZip64OnlyForTheValuesThatDoNotFit) {
  const uint64_t big = 5 * kGiB;
  const MemberCase cases[] = {
      {"small", 100, 60, 1000, 0, false, {}, false},
      {"largest_plain_sizes", kAllOnes32 - 1, kAllOnes32 - 1, kAllOnes32 - 1, 0xFFFE, false, {}, false},
      {"all_ones_plain_size_is_the_marker", kAllOnes32, 100, 0, 0, true, {kAllOnes32}, false},
      {"stored_past_4_gib", big, big, 0, 0, true, {big, big}, false},
      {"deflated_from_past_4_gib_to_little", big, 1000, 0, 0, true, {big}, false},
      {"offset_past_4_gib", 10, 10, big, 0, false, {big}, false},
      {"disk_past_16_bits", 10, 10, 0, 0xFFFF, false, {}, true},
      {"everything", big, big + 28, big * 2, 0x10000, true, {big, big + 28, big * 2}, true},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemberRecord m;
    m.name = "a.bin";
    m.versionNeeded = 20;
    m.uncompressedSize = c.plain;
    m.compressedSize = c.packed;
    m.localOffset = c.offset;
    m.disk = c.disk;
    m.extra = mksfx::NtfsTimesBlock(0);

    const Bytes local = mksfx::LocalHeader(m);
    const unsigned char* l = local.data();
    const size_t localExtra = mksfx::GetU16(l + 28);
    ASSERT_EQ(local.size(), 30 + m.name.size() + localExtra);
    const std::vector<uint64_t> localBlock = Zip64Values(l + 30 + m.name.size(), localExtra);
    EXPECT_EQ(mksfx::GetU32(l + 18), c.localZip64 ? kAllOnes32 : c.packed);
    EXPECT_EQ(mksfx::GetU32(l + 22), c.localZip64 ? kAllOnes32 : c.plain);
    const std::vector<uint64_t> bothSizes = {c.plain, c.packed};
    EXPECT_EQ(localBlock, c.localZip64 ? bothSizes : std::vector<uint64_t>());
    EXPECT_EQ(mksfx::GetU16(l + 4), c.localZip64 ? 45 : 20);

    const Bytes central = mksfx::CentralHeader(m);
    const unsigned char* h = central.data();
    const size_t centralExtra = mksfx::GetU16(h + 30);
    size_t diskBytes = 0;
    const std::vector<uint64_t> block = Zip64Values(h + 46 + m.name.size(), centralExtra, &diskBytes);
    EXPECT_EQ(block, c.central);
    EXPECT_EQ(diskBytes, c.centralDisk ? 4u : 0u);
    EXPECT_EQ(mksfx::GetU32(h + 20), std::min(c.packed, kAllOnes32));
    EXPECT_EQ(mksfx::GetU32(h + 24), std::min(c.plain, kAllOnes32));
    EXPECT_EQ(mksfx::GetU32(h + 42), std::min(c.offset, kAllOnes32));
    EXPECT_EQ(mksfx::GetU16(h + 34), std::min<uint32_t>(c.disk, 0xFFFF));
    EXPECT_EQ(mksfx::GetU16(h + 6), c.central.empty() && !c.centralDisk ? 20 : 45);
    // The times block is still there, behind the ZIP64 block.
    EXPECT_NE(std::string(h, h + central.size()).find(std::string("\x0a\x00\x20\x00", 4)), std::string::npos);
  }
}

struct EndCase {
  const char* name;
  EndValues values;
  bool zip64;
};

TEST(Zip64Records, TheEndRecordPointsToAZip64RecordOnlyWhenAValueDoesNotFit) {
  const EndCase cases[] = {
      {"small", {0, 0, 3, 3, 200, 5000}, false},
      {"65534_members", {0, 0, 65534, 65534, 3000000, 5000}, false},
      {"65535_members", {0, 0, 65535, 65535, 3000000, 5000}, true},
      {"65535_on_the_last_volume_only", {3, 1, 65535, 70000, 3000000, 5000}, true},
      {"directory_at_the_largest_plain_offset", {0, 0, 3, 3, 200, kAllOnes32 - 1}, false},
      {"directory_at_all_ones", {0, 0, 3, 3, 200, kAllOnes32}, true},
      {"directory_of_4_gib", {0, 0, 3, 3, kAllOnes32, 5000}, true},
      {"volume_65535", {0xFFFF, 0xFFFF, 3, 3, 200, 5000}, true},
  };
  const Bytes comment = {'T', '=', '1'};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const EndValues& v = c.values;
    EXPECT_EQ(mksfx::EndNeedsZip64(v), c.zip64);
    const Bytes end = mksfx::EndRecord(v, comment);
    const unsigned char* e = end.data();
    auto field16 = [&](uint64_t value) { return c.zip64 && value >= 0xFFFF ? 0xFFFFu : value; };
    auto field32 = [&](uint64_t value) { return c.zip64 && value >= kAllOnes32 ? kAllOnes32 : value; };
    EXPECT_EQ(mksfx::GetU16(e + 4), field16(v.thisDisk));
    EXPECT_EQ(mksfx::GetU16(e + 8), field16(v.entriesHere));
    EXPECT_EQ(mksfx::GetU16(e + 10), field16(v.entries));
    EXPECT_EQ(mksfx::GetU32(e + 12), field32(v.directorySize));
    EXPECT_EQ(mksfx::GetU32(e + 16), field32(v.directoryOffset));
    EXPECT_EQ(Bytes(e + 22, e + end.size()), comment);
    if (!c.zip64) continue;
    const Bytes record = mksfx::Zip64EndRecord(v);
    ASSERT_EQ(record.size() + 20, mksfx::kZip64EndBytes);
    EXPECT_EQ(U64(record.data() + 4), record.size() - 12);
    EXPECT_EQ(mksfx::GetU32(record.data() + 16), v.thisDisk);
    EXPECT_EQ(U64(record.data() + 24), v.entriesHere);
    EXPECT_EQ(U64(record.data() + 32), v.entries);
    EXPECT_EQ(U64(record.data() + 40), v.directorySize);
    EXPECT_EQ(U64(record.data() + 48), v.directoryOffset);
  }
}

// Writes the archive into a file from a given offset on, with a hole in
// front; runs of zeros become holes too, so that gigabytes of zeros cost
// neither disk nor time.
class SparseFileSink final : public mksfx::ArchiveSink {
 public:
  SparseFileSink(const std::string& path, uint64_t start)
      : fd_(open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644)), at_(start) {}
  ~SparseFileSink() override { close(fd_); }

  using ArchiveSink::Write;
  void Write(const unsigned char* data, size_t size) override {
    // All zeros when the first byte is and every byte equals the next.
    const bool zeros = size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
    if (!zeros && pwrite(fd_, data, size, static_cast<off_t>(at_)) != static_cast<ssize_t>(size)) std::abort();
    at_ += size;
  }
  mksfx::ArchivePosition Where() const override { return {0, at_}; }
  uint64_t WholeFileShift(uint64_t) override { return 0; }
  uint32_t Finish(const Bytes& lastBytes) override {
    Write(lastBytes);
    if (ftruncate(fd_, static_cast<off_t>(at_)) != 0) std::abort();
    return 1;
  }

 private:
  int fd_;
  uint64_t at_;
};

// size bytes of a fixed pattern (all zeros with byte 0), read in pieces.
class PatternSource final : public mksfx::MemberSource {
 public:
  PatternSource(uint64_t size, unsigned char byte) : size_(size), byte_(byte) {}
  size_t Read(unsigned char* buffer, size_t count) override {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size_ - at_));
    std::memset(buffer, byte_, n);
    at_ += n;
    return n;
  }
  void Rewind() override { at_ = 0; }

 private:
  uint64_t size_;
  unsigned char byte_;
  uint64_t at_ = 0;
};

mksfx::PayloadItem FileItem(const std::string& name, uint64_t size) {
  mksfx::PayloadItem item;
  item.name = name;
  item.hostPath = name;
  item.size = size;
  item.modified = 1591012800;
  return item;
}

// What Python's zipfile finds: "members largest-size largest-offset", or
// "bad <member>" when a member's CRC fails, or "" when it cannot read it.
// With check false, CRCs are not checked (gigabytes of them take long);
// every member's first bytes are still read through its local header.
std::string ZipfileSays(const std::string& path, bool check = true) {
  const std::string command =
      std::string("python3 -c \"import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n") +
      (check ? "bad = z.testzip()\n" : "bad = [m.filename for m in z.infolist() if len(z.open(m).read(1)) != 1]\n") +
      "i = z.infolist()\n"
      "print('bad %s' % bad if bad else '%d %d %d' % (len(i), max(m.file_size for m in i), "
      "max(m.header_offset for m in i)))\" '" +
      path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string out = got ? line : "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int StubEngineTest(const std::string& path) {
  std::ostringstream out;
  std::ostringstream err;
  return mksfx::TestArchive(path, "", true, out, err);
}

// Whether the ZIP64 end record and its locator are in the last bytes.
bool HasZip64End(const std::string& path) {
  mksfx::InputFile file(path);
  const uint64_t from = file.Size() - std::min<uint64_t>(file.Size(), 200);
  file.Seek(from);
  std::string tail(static_cast<size_t>(file.Size() - from), '\0');
  tail.resize(file.Read(tail.data(), tail.size()));
  return tail.find("PK\x06\x06") != std::string::npos && tail.find("PK\x06\x07") != std::string::npos;
}

TEST(Zip64Archives, MoreThan65534MembersReadBackEverywhere) {
  if (!mksfx_test::HaveTool("python3") || !mksfx_test::HaveTool("unzip")) GTEST_SKIP() << "python3 or unzip missing";
  ScratchFolder s;
  // 65,534 members, the most plain ZIP holds, is checked by the end record
  // table above; one more is the first count that needs ZIP64.
  for (const size_t count : {size_t{65535}}) {
    SCOPED_TRACE(count);
    const std::string path = s.Path("many.zip");
    uint64_t lastOffset = 0;
    {
      SparseFileSink sink(path, 0);
      mksfx::WriterOptions options;
      options.level = 0;
      mksfx::ZipWriter writer(sink, options);
      for (size_t i = 0; i < count; ++i) {
        lastOffset = sink.Where().offset;
        PatternSource content(i % 7, 'x');
        char name[32];
        std::snprintf(name, sizeof name, "d%02zu/f%05zu.txt", i / 1000, i);
        writer.AddItem(FileItem(name, i % 7), &content);
      }
      writer.Finish(Bytes());
    }
    EXPECT_TRUE(HasZip64End(path));
    EXPECT_EQ(ZipfileSays(path), std::to_string(count) + " 6 " + std::to_string(lastOffset));
    EXPECT_EQ(mksfx_test::Shell("unzip -tq '" + path + "'"), 0);
    std::ostringstream listing;
    std::ostringstream err;
    EXPECT_EQ(mksfx::ListArchive(path, listing, err), 0) << err.str();
    EXPECT_NE(listing.str().find("\n" + std::to_string(count) + " members\n"), std::string::npos);
    EXPECT_EQ(StubEngineTest(path), 0);
  }
}

TEST(Zip64Archives, MembersPastTheFirst4GiBOfTheFileReadBackEverywhere) {
  if (!mksfx_test::HaveTool("python3")) GTEST_SKIP() << "python3 is missing";
  ScratchFolder s;
  const std::string path = s.Path("far.zip");
  // Starts 300 bytes short of 4 GiB: stored members of 271 bytes start
  // below it, just below it and past it; so does the central directory.
  const uint64_t start = kAllOnes32 - 300;
  {
    SparseFileSink sink(path, start);
    mksfx::WriterOptions options;
    options.level = 0;
    mksfx::ZipWriter writer(sink, options);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      PatternSource content(200, name[0]);
      writer.AddItem(FileItem(name, 200), &content);
    }
    writer.Finish(Bytes());
  }
  EXPECT_TRUE(HasZip64End(path));
  const std::string says = ZipfileSays(path);
  unsigned long long members = 0, largest = 0, lastOffset = 0;
  ASSERT_EQ(std::sscanf(says.c_str(), "%llu %llu %llu", &members, &largest, &lastOffset), 3) << says;
  EXPECT_EQ(members, 3u);
  EXPECT_EQ(largest, 200u);
  EXPECT_GT(lastOffset, kAllOnes32);
  EXPECT_EQ(StubEngineTest(path), 0);
}

TEST(Zip64Archives, AStoredMemberPast4GiBAndTheMembersAroundItReadBack) {
  if (!mksfx_test::HaveTool("python3")) GTEST_SKIP() << "python3 is missing";
  ScratchFolder s;
  const std::string path = s.Path("large.zip");
  const uint64_t size = 4 * kGiB + 12345;
  {
    SparseFileSink sink(path, 0);
    mksfx::WriterOptions options;
    options.level = 0;
    mksfx::ZipWriter writer(sink, options);
    PatternSource small(10, 'a');
    writer.AddItem(FileItem("before.txt", 10), &small);
    PatternSource zeros(size, 0);
    writer.AddItem(FileItem("large.bin", size), &zeros);
    PatternSource after(10, 'b');
    writer.AddItem(FileItem("after.txt", 10), &after);
    writer.Finish(Bytes());
  }
  // The CRCs are the writer's own, checked by the pieces tests; here the
  // sizes and offsets matter, and the member behind the large one.
  const std::string says = ZipfileSays(path, false);
  unsigned long long members = 0, largest = 0, lastOffset = 0;
  ASSERT_EQ(std::sscanf(says.c_str(), "%llu %llu %llu", &members, &largest, &lastOffset), 3) << says;
  EXPECT_EQ(members, 3u);
  EXPECT_EQ(largest, size);
  EXPECT_GT(lastOffset, size);
}

// Bytes that Deflate shrinks (words) or cannot (noise), from a seed.
Bytes Content(size_t size, bool compressible, unsigned seed) {
  Bytes out(size);
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    out[i] = compressible ? static_cast<unsigned char>("abcd efgh\n"[(state >> 16) % 11]) : (state >> 16) & 0xFF;
  }
  return out;
}

// A member's bytes from memory; changed makes every reading differ from the
// one before, as a file being written to while it is packed would.
class MemorySource final : public mksfx::MemberSource {
 public:
  MemorySource(const Bytes& bytes, bool changed) : bytes_(bytes), changed_(changed) {}
  size_t Read(unsigned char* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    if (changed_ && at_ == 0 && n > 0) buffer[0] ^= static_cast<unsigned char>(passes_);
    at_ += n;
    return n;
  }
  void Rewind() override {
    at_ = 0;
    ++passes_;
  }

 private:
  const Bytes& bytes_;
  bool changed_;
  size_t at_ = 0;
  int passes_ = 1;
};

struct PiecesCase {
  const char* name;
  int level;
  bool compressible;
  const char* password;
  bool aes;
  bool reproducible;
  uint16_t method;  // as the central header says
};

// The path of members larger than the whole-member limit, with a limit
// small enough for a test: every combination of compression and cipher
// comes back whole from the stub's engine.
TEST(MembersInPieces, EveryMethodAndCipherExtractsWhole) {
  const PiecesCase cases[] = {
      {"stored", 0, true, "", false, false, 0},
      {"deflated", 9, true, "", false, false, 8},
      {"noise_is_stored", 9, false, "", false, false, 0},
      {"traditional_cipher", 9, true, "pw", false, false, 8},
      {"aes", 9, true, "pw", true, false, 99},
      {"aes_reproducible_noise", 6, false, "pw", true, true, 99},
  };
  ScratchFolder s;
  const Bytes small = Content(1000, true, 7);
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes large = Content(300000, c.compressible, 3);
    const std::string path = s.Path(std::string(c.name) + ".exe");
    {
      SparseFileSink sink(path, 0);
      mksfx::WriterOptions options;
      options.level = c.level;
      options.password = c.password;
      options.aes = c.aes;
      options.reproducible = c.reproducible;
      options.wholeMemberLimit = 64 * 1024;
      options.scratchPath = s.Path("scratch");
      mksfx::ZipWriter writer(sink, options);
      MemorySource first(large, false);
      writer.AddItem(FileItem("large.bin", large.size()), &first);
      MemorySource second(small, false);
      writer.AddItem(FileItem("small.txt", small.size()), &second);
      writer.Finish(Bytes());
    }
    EXPECT_FALSE(mksfx::FileExists(s.Path("scratch")));
    const Bytes archive = mksfx_test::ReadBytes(path);
    const std::vector<mksfx::CopiedMember> members = mksfx::ReadZipPayload(archive, path);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].record.method, c.method);
    mksfx_test::Extracted x(path, c.password[0] != 0 ? u"pw" : nullptr);
    EXPECT_EQ(x.outcome.exitCode, EXIT_OK);
    EXPECT_EQ(x.Content("large.bin"), std::string(large.begin(), large.end()));
    EXPECT_EQ(x.Content("small.txt"), std::string(small.begin(), small.end()));
  }
}

TEST(MembersInPieces, AFileThatChangesBetweenItsTwoReadingsStopsTheBuild) {
  ScratchFolder s;
  const Bytes noise = Content(200000, false, 5);
  for (const int level : {0, 9}) {
    SparseFileSink sink(s.Path("changed.exe"), 0);
    mksfx::WriterOptions options;
    options.level = level;
    options.wholeMemberLimit = 64 * 1024;
    options.scratchPath = s.Path("scratch");
    mksfx::ZipWriter writer(sink, options);
    MemorySource changing(noise, true);
    try {
      writer.AddItem(FileItem("grows.bin", noise.size()), &changing);
      ADD_FAILURE() << "packed at level " << level;
    } catch (const mksfx::ToolError& e) {
      EXPECT_NE(std::string(e.what()).find("grows.bin: the file changed while it was being packed"), std::string::npos);
    }
  }
}

}  // namespace
