// Members written by Info-ZIP zip and 7z (Deflate at several levels, and 7z's
// Deflate64) must decode to the original files with the stored CRC-32. The
// archives are made at test time; the raw stream of each member is cut out
// at its local header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "inflate/stream_support.h"
#include "platform/crc32.h"

namespace {

// One entry as its local header describes it. CheckArchive handles method 0 (stored), 8 (Deflate)
// and 9 (Deflate64); crc and size refer to the uncompressed bytes.
struct Member {
  unsigned method;
  uint32_t crc;
  uint32_t size;
  Bytes data;  // compressed
};

// Reads n bytes, at most 4, lowest byte first: 50 4B 03 04 gives 0x04034b50. The caller keeps at +
// n within b.
uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return v;
}

// Walks the local headers from the start of the file.
std::map<std::string, Member> ReadMembers(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const Bytes zip((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::map<std::string, Member> members;
  size_t at = 0;
  // 30 is the fixed part of a local header. The walk ends at the first other signature, normally
  // the central directory behind the last member.
  while (at + 30 <= zip.size() && Le(zip, at, 4) == 0x04034b50u) {
    const unsigned method = Le(zip, at + 8, 2);
    const uint32_t crc = Le(zip, at + 14, 4);
    // The walk relies on this field to reach the next header, so the sizes must stand in the local
    // header and not only in a descriptor after the data.
    const uint32_t compressed = Le(zip, at + 18, 4);
    const uint32_t size = Le(zip, at + 22, 4);
    const unsigned nameLength = Le(zip, at + 26, 2);
    const unsigned extraLength = Le(zip, at + 28, 2);
    const std::string name(zip.begin() + static_cast<long>(at + 30),
                           zip.begin() + static_cast<long>(at + 30 + nameLength));
    // Name and extra field vary in length: an 8-byte name and 28 extra bytes put the data 66 bytes
    // after the header's start.
    const size_t dataAt = at + 30 + nameLength + extraLength;
    // A member cut short is left out of the map, which the count check in CheckArchive then
    // reports.
    if (dataAt + compressed > zip.size()) break;
    members[name] = Member{method, crc, size,
                           Bytes(zip.begin() + static_cast<long>(dataAt),
                                 zip.begin() + static_cast<long>(dataAt + compressed))};
    at = dataAt + compressed;
  }
  return members;
}

class ArchiveTools : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/ostrel-inflate-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A long random block repeated at distances beyond 32 KiB, so that
    // Deflate64 uses its long lengths and far distances.
    Bytes far = MakeSample(Sample::Random, 45000, 8);
    Bytes repeated;
    // Four copies make 180000 bytes, each repeating the one before at distance 45000: past
    // Deflate's 32768, within Deflate64's 65536.
    for (int i = 0; i < 4; ++i) repeated.insert(repeated.end(), far.begin(), far.end());
    files_ = {{"text.txt", MakeSample(Sample::Text, 400000, 1)},
              {"binary.bin", MakeSample(Sample::Binary, 200000, 2)},
              {"random.bin", MakeSample(Sample::Random, 70000, 3)},
              {"runs.bin", MakeSample(Sample::Runs, 300000, 4)},
              {"far.bin", repeated},
              {"empty.txt", Bytes{}}};
    for (const auto& [name, data] : files_) {
      std::ofstream out(dir_ + "/" + name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
  }
  void TearDown() override {
    // dir_ is still empty if mkdtemp failed, and then there is nothing to remove.
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Runs inside dir_, so commands use bare file names. A failed cd counts as failure too, and the
  // tool's output is dropped.
  bool Run(const std::string& command) {
    return std::system(("cd '" + dir_ + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
  }

  // The method applies only to members the tool compressed. A failed ASSERT here leaves this
  // helper, not the calling test.
  void CheckArchive(const std::string& archive, unsigned method) {
    const auto members = ReadMembers(dir_ + "/" + archive);
    ASSERT_EQ(members.size(), files_.size()) << archive;
    for (const auto& [name, original] : files_) {
      SCOPED_TRACE(archive + ": " + name);
      const auto it = members.find(name);
      ASSERT_NE(it, members.end());
      const Member& m = it->second;
      if (m.method == 0) {  // tools store what does not shrink
        EXPECT_TRUE(m.data == original);
        continue;
      }
      ASSERT_EQ(m.method, method);
      const Decoded d = Decode(m.data, method == 9);
      ASSERT_EQ(d.result, kInflateOk);
      EXPECT_EQ(d.output.size(), m.size);
      // The running CRC starts at all ones and is inverted at the end, both done here by the
      // caller.
      EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, d.output.data(), d.output.size()), m.crc);
      EXPECT_TRUE(d.output == original);
      // The plain decoder must match the fast one in the whole result, not just the output.
      EXPECT_EQ(Decode<true>(m.data, method == 9), d);
    }
  }

  std::string dir_;
  std::map<std::string, Bytes> files_;
};

// Must name the same files as files_, since CheckArchive compares the counts and looks up each
// name.
const char* const kAllFiles = "text.txt binary.bin random.bin runs.bin far.bin empty.txt";

TEST_F(ArchiveTools, InfoZipDeflate) {
  if (std::system("command -v zip >/dev/null") != 0) GTEST_SKIP() << "zip is not installed";
  for (const char* level : {"-1", "-6", "-9"}) {
    // A separate archive per level, because zip would update an existing one.
    const std::string archive = std::string("zip") + level + ".zip";
    ASSERT_TRUE(Run(std::string("zip -q ") + level + " " + archive + " " + kAllFiles));
    CheckArchive(archive, 8);
  }
}

TEST_F(ArchiveTools, SevenZipDeflateAndDeflate64) {
  if (std::system("command -v 7z >/dev/null") != 0) GTEST_SKIP() << "7z is not installed";
  struct Variant {
    const char* options;
    unsigned method;
  };
  int index = 0;
  for (const Variant& v : {Variant{"-mm=Deflate -mx=1", 8}, Variant{"-mm=Deflate -mx=9", 8},
                           Variant{"-mm=Deflate64 -mx=5", 9}, Variant{"-mm=Deflate64 -mx=9", 9}}) {
    const std::string archive = "7z-" + std::to_string(index++) + ".zip";
    ASSERT_TRUE(Run(std::string("7z a -tzip -mmt=1 ") + v.options + " " + archive + " " + kAllFiles));
    CheckArchive(archive, v.method);
    // The far repeats only shrink with Deflate64's 64 KiB reach.
    if (v.method == 9) EXPECT_EQ(ReadMembers(dir_ + "/" + archive).at("far.bin").method, 9u);
  }
}

}  // namespace
