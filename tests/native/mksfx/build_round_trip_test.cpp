// Builds with the tool's own entry points and reads the result back with the
// stub's engine and with other ZIP tools: what the author packed is what the
// user gets, names, empty folders, read-only files and times included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "mksfx/payload.h"
#include "mksfx/zip_records.h"
#include "mksfx_support.h"

namespace {

using mksfx::Bytes;
using mksfx::Options;
using mksfx_test::Build;
using mksfx_test::Extracted;
using mksfx_test::HaveTool;
using mksfx_test::Shell;
using mksfx_test::ScratchFolder;

// Must stay equal to the default time of ScratchFolder::File, because the first test compares it
// with the time that comes out of the archive.
constexpr time_t kPackedTime = 1591012800;  // 2020-06-01 12:00:00 UTC
// The start of 1970 counted in units of 100 nanoseconds from the start of 1601, the scale of
// Windows file times.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
const char kUnicodeName[] = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";

// The same size and seed give the same text each time, so a test can call this again for the
// expected content instead of keeping a copy. The few repeated words make it deflate well.
std::string Text(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta "};
  std::string out;
  while (out.size() < size) out += words[random() % 6];
  // The loop stops only after reaching size and can overshoot by up to 7 characters, when "epsilon
  // " is added one short of the end. The cut makes the length exact.
  out.resize(size);
  return out;
}

// Repeatable for a seed like Text, but with nothing for deflate to shorten. That keeps packed
// sizes predictable and lets a test find a piece of the content unchanged in the archive.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, 0);
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// A payload with one of each thing that must survive the trip.
void MakePayload(const ScratchFolder& s) {
  s.File("payload/readme.txt", Text(20000, 1));
  s.File("payload/noise.bin", Noise(5000, 2));
  s.File(std::string("payload/") + kUnicodeName, "unicode");
  s.File("payload/sub/locked.txt", "do not change");
  // Must come after the file is written, since an ordinary user cannot open it for writing
  // afterwards. ScratchFolder makes everything writable again before it removes the folder.
  s.ReadOnly("payload/sub/locked.txt");
  s.File("payload/sub/zero.txt", "");
  // No file lies in this folder or in "empty too", so they survive only if the archive has entries
  // for folders themselves.
  s.Folder("payload/empty");
  s.Folder("payload/sub/deeper/empty too");
}

Options BuildOptions(const ScratchFolder& s, const std::string& out) {
  Options o;
  o.payload = s.Path("payload");
  o.output = s.Path(out);
  o.quiet = true;
  return o;
}

// Damages one byte inside the first place where marker occurs, without changing any length. The
// marker must stand in the file byte for byte, so it has to come from data that was not deflated
// or encrypted. A failed ASSERT leaves only this function, and the calling test goes on.
void FlipByteOf(const std::string& path, const std::string& marker) {
  Bytes bytes = mksfx_test::ReadBytes(path);
  const std::string all(bytes.begin(), bytes.end());
  const size_t at = all.find(marker);
  ASSERT_NE(at, std::string::npos);
  // XOR with 0xFF inverts all eight bits, so the byte is different whatever it was.
  bytes[at + 3] ^= 0xFF;
  mksfx_test::WriteBytes(path, bytes);
}

TEST(BuildRoundTrip, TheEngineGetsBackWhatWasPacked) {
  ScratchFolder s;
  MakePayload(s);
  const auto built = Build(BuildOptions(s, "setup.exe"), s);
  // ASSERT and not EXPECT: without a setup.exe there is nothing for the checks below to read.
  ASSERT_EQ(built.code, 0) << built.err;

  // The constructor already runs the whole extraction into memory; the lines below only look at
  // what it left.
  Extracted x(s.Path("setup.exe"));
  EXPECT_EQ(x.outcome.exitCode, EXIT_OK);
  EXPECT_EQ(x.Content("readme.txt"), Text(20000, 1));
  EXPECT_EQ(x.Content("noise.bin"), Noise(5000, 2));
  EXPECT_EQ(x.Content(kUnicodeName), "unicode");
  // Content gives "<missing>" for a file that is not there, so an empty string proves that the
  // file was created and is empty.
  EXPECT_EQ(x.Content("sub/zero.txt"), "");
  FileFacts facts;
  ASSERT_TRUE(x.Facts("empty", facts));
  EXPECT_TRUE(facts.isDirectory);
  ASSERT_TRUE(x.Facts("sub/deeper/empty too", facts));
  EXPECT_TRUE(facts.isDirectory);
  ASSERT_TRUE(x.Facts("sub/locked.txt", facts));
  EXPECT_NE(facts.attributes & kAttributeReadOnly, 0u);
  ASSERT_TRUE(x.Facts("readme.txt", facts));
  EXPECT_EQ(facts.attributes & kAttributeReadOnly, 0u);
  // Seconds become units of 100 nanoseconds and move to the 1601 scale: 1591012800 * 10000000 +
  // 116444736000000000 = 132354864000000000. An exact match also means that neither the time zone
  // nor a two-second rounding changed the time.
  EXPECT_EQ(facts.modified, kPackedTime * 10000000ull + kUnixEpochFileTime);
}

TEST(BuildRoundTrip, NamesCarryTheUtf8FlagOnlyWhereNeeded) {
  ScratchFolder s;
  MakePayload(s);
  ASSERT_EQ(Build(BuildOptions(s, "setup.exe"), s).code, 0);
  const Bytes exe = mksfx_test::ReadBytes(s.Path("setup.exe"));
  // Counts the names outside ASCII. The final check for exactly one keeps the loop from passing on
  // an archive where kUnicodeName is lost or spelled otherwise.
  size_t flagged = 0;
  for (const mksfx::CopiedMember& m : mksfx::ReadZipPayload(exe, "setup.exe")) {
    // Looks only for three byte values, which is enough for kUnicodeName. A new name in the
    // payload whose UTF-8 has none of them would count as ASCII here and would need its bytes
    // added.
    const bool ascii = m.record.name.find_first_of("\x80\xC3\xE6") == std::string::npos;
    // 0x0800 is the ZIP flag for names in UTF-8. Comparing it with !ascii checks both directions:
    // set where needed, and clear elsewhere.
    EXPECT_EQ((m.record.flags & 0x0800) != 0, !ascii) << m.record.name;
    flagged += !ascii;
  }
  EXPECT_EQ(flagged, 1u);
}

TEST(BuildRoundTrip, OtherToolsListAndTestTheResultClean) {
  if (!HaveTool("unzip") || !HaveTool("7z")) GTEST_SKIP() << "unzip or 7z is not installed";
  ScratchFolder s;
  MakePayload(s);
  for (const char* level : {"store", "best"}) {
    Options o = BuildOptions(s, std::string(level) + ".exe");
    // Level 0 stores and level 9 deflates, so the other tools check both forms of member data.
    o.level = std::string(level) == "store" ? 0 : 9;
    ASSERT_EQ(Build(o, s).code, 0);
    // unzip warns (exit 1) about bytes in front of an archive whose offsets
    // ignore them; whole-file positions give it nothing to warn about.
    EXPECT_EQ(Shell("unzip -tq '" + o.output + "'"), 0) << level;
    EXPECT_EQ(Shell("7z t '" + o.output + "'"), 0) << level;
  }
}

TEST(BuildRoundTrip, ReproducibleBuildsAreByteIdentical) {
  ScratchFolder s;
  MakePayload(s);
  Options o = BuildOptions(s, "one.exe");
  o.reproducible = true;
  o.password = "same";  // the encryption headers must not vary either
  ASSERT_EQ(Build(o, s).code, 0);
  s.File("payload/readme.txt", Text(20000, 1), kPackedTime + 86400);  // same content, another day
  o.output = s.Path("two.exe");
  ASSERT_EQ(Build(o, s).code, 0);
  // Compares whole files, so a time, a random byte or the output's own name getting into the
  // archive would show.
  EXPECT_EQ(mksfx_test::ReadBytes(s.Path("one.exe")), mksfx_test::ReadBytes(s.Path("two.exe")));
  // Without the option the new time shows.
  o.reproducible = false;
  o.output = s.Path("three.exe");
  ASSERT_EQ(Build(o, s).code, 0);
  o.output = s.Path("four.exe");
  s.File("payload/readme.txt", Text(20000, 1), kPackedTime + 2 * 86400);
  ASSERT_EQ(Build(o, s).code, 0);
  EXPECT_NE(mksfx_test::ReadBytes(s.Path("three.exe")), mksfx_test::ReadBytes(s.Path("four.exe")));
}

TEST(BuildRoundTrip, ZipPayloadIsCopiedWithoutRecompression) {
  ScratchFolder s;
  MakePayload(s);
  Options first = BuildOptions(s, "fast.zip");
  // Level 1 makes the deflated bytes recognisable: packing the content again at another level
  // would give different ones.
  first.level = 1;
  ASSERT_EQ(Build(first, s).code, 0);
  Options again = BuildOptions(s, "setup.exe");
  again.payload = s.Path("fast.zip");
  const auto built = Build(again, s);
  ASSERT_EQ(built.code, 0) << built.err;

  const Bytes source = mksfx_test::ReadBytes(s.Path("fast.zip"));
  const Bytes copy = mksfx_test::ReadBytes(s.Path("setup.exe"));
  const auto before = mksfx::ReadZipPayload(source, "fast.zip");
  const auto after = mksfx::ReadZipPayload(copy, "setup.exe");
  // The loop uses the same index for both lists, so a difference in size has to end the test here.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // start is where the member's local header begins, so the comparison covers header and data.
    // Each range uses the positions of its own file, so members may lie elsewhere in the copy as
    // long as their bytes are the same.
    EXPECT_EQ(Bytes(source.begin() + before[i].start, source.begin() + before[i].end),
              Bytes(copy.begin() + after[i].start, copy.begin() + after[i].end))
        << before[i].record.name;
  }
  // Level 9 on the same folder gives other bytes: the copy was not recompressed.
  Options best = BuildOptions(s, "best.exe");
  ASSERT_EQ(Build(best, s).code, 0);
  // Both files have the same stub and the same names, so a difference in size comes from how the
  // members are packed.
  EXPECT_NE(mksfx_test::ReadBytes(s.Path("best.exe")).size(), copy.size());
  Extracted x(s.Path("setup.exe"));
  EXPECT_EQ(x.outcome.exitCode, EXIT_OK);
  EXPECT_EQ(x.Content("readme.txt"), Text(20000, 1));
}

TEST(BuildRoundTrip, SplitVolumesAreReadAcrossAndADamagedOneIsFound) {
  ScratchFolder s;
  MakePayload(s);
  s.File("payload/large.bin", Noise(400 * 1024, 3));
  Options o = BuildOptions(s, "setup.exe");
  // 400 KiB of noise fills three volumes of 128 KiB with 16 KiB left over. The rest, with the
  // small members and the stub, fits in setup.exe, so setup.z04 must not exist.
  o.splitSize = 128 * 1024;
  ASSERT_EQ(Build(o, s).code, 0);
  for (const char* volume : {"setup.z01", "setup.z02", "setup.z03"}) {
    EXPECT_EQ(mksfx_test::ReadBytes(s.Path(volume)).size(), 128u * 1024) << volume;
  }
  EXPECT_FALSE(mksfx::FileExists(s.Path("setup.z04")));
  const auto good = mksfx_test::Test(s.Path("setup.exe"));
  EXPECT_EQ(good.code, 0) << good.err;

  // An offset of 200 KiB lies in the second volume, which holds the bytes from 128 to 256 KiB. The
  // other files are about 25 KB together, so even if all come first they cannot push the marker
  // past the 56 KiB that remain. Changing the sizes means checking this again.
  std::string marker = Noise(400 * 1024, 3).substr(200 * 1024, 16);
  FlipByteOf(s.Path("setup.z02"), marker);
  const auto bad = mksfx_test::Test(s.Path("setup.exe"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("large.bin: damaged"), std::string::npos) << bad.err;

  // A split build that fits in one volume is an ordinary archive, and no
  // volume of the earlier build is left beside it to confuse the stub.
  std::remove(s.Path("payload/large.bin").c_str());
  // splitSize and the output are the same as before; only the payload has become small enough for
  // one volume.
  ASSERT_EQ(Build(o, s).code, 0);
  EXPECT_FALSE(mksfx::FileExists(s.Path("setup.z01")));
  EXPECT_EQ(mksfx_test::Test(s.Path("setup.exe")).code, 0);
  if (HaveTool("unzip")) EXPECT_EQ(Shell("unzip -tq '" + o.output + "'"), 0);
}

TEST(BuildRoundTrip, PasswordEncryptsWithTheTraditionalCipher) {
  ScratchFolder s;
  MakePayload(s);
  Options o = BuildOptions(s, "setup.exe");
  o.password = "s3cret";
  const auto built = Build(o, s);
  ASSERT_EQ(built.code, 0);
  // BuildOptions sets quiet, so this also shows that the warning about the cipher is given in
  // spite of it.
  EXPECT_NE(built.err.find("weak"), std::string::npos) << built.err;
  const Bytes exe = mksfx_test::ReadBytes(s.Path("setup.exe"));
  EXPECT_EQ(std::string(exe.begin(), exe.end()).find("alpha beta"), std::string::npos);

  Extracted right(s.Path("setup.exe"), u"s3cret");
  EXPECT_EQ(right.outcome.exitCode, EXIT_OK);
  EXPECT_EQ(right.Content("readme.txt"), Text(20000, 1));
  Extracted wrong(s.Path("setup.exe"), u"guess");
  EXPECT_EQ(wrong.Content("readme.txt"), "<missing>");
  // The count is only checked to be above zero, as the archive has several encrypted members and
  // the number of messages is not the point. No content may come out either, as the line before
  // checks.
  EXPECT_GT(wrong.observer.Count(MessageKind::BadPassword), 0u);
  if (HaveTool("unzip")) EXPECT_EQ(Shell("unzip -tq -P s3cret '" + o.output + "'"), 0);

  EXPECT_EQ(mksfx_test::Test(o.output, "s3cret").code, 0);
  // A missing password and a wrong one both end with code 1 but have different messages, so the
  // user can tell which it is.
  const auto none = mksfx_test::Test(o.output);
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("encrypted: give its password with --password"), std::string::npos) << none.err;
  const auto bad = mksfx_test::Test(o.output, "guess");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("wrong password"), std::string::npos) << bad.err;
}

// The real method an AES member's 0x9901 block names, or -1 when extra has
// no such block with version 2, vendor "AE" and strength 3.
int AesRealMethod(const Bytes& extra) {
  // Walks the blocks of the extra field, each a two-byte tag, a two-byte size and that many bytes.
  // The condition makes sure that the four header bytes can be read.
  for (size_t at = 0; at + 4 <= extra.size();) {
    const unsigned tag = mksfx::GetU16(&extra[at]);
    const size_t size = mksfx::GetU16(&extra[at + 2]);
    // The block has 4 header bytes and 7 of data, hence at + 11. Its data holds the version at
    // offset 4, the vendor at 6, the strength at 8 and the real method at 9. The letters "AE" are
    // the bytes 0x41 0x45, which read as a little-endian number give 0x4541.
    if (tag == 0x9901 && size == 7 && at + 11 <= extra.size() && mksfx::GetU16(&extra[at + 4]) == 2 &&
        mksfx::GetU16(&extra[at + 6]) == 0x4541 && extra[at + 8] == 3)
      return mksfx::GetU16(&extra[at + 9]);
    // Moves by at least 4 even when size is 0, so the loop ends. A size that reaches past the end
    // also ends it, with -1.
    at += 4 + size;
  }
  return -1;
}

TEST(BuildRoundTrip, AesMembersReadBackWithTheirPasswordOnly) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  ScratchFolder s;
  MakePayload(s);
  // Past one 64 KiB batch of keystream and HMAC input, and not a whole
  // number of AES blocks; noise does not deflate, so it stays Stored.
  s.File("payload/large.bin", Noise(150001, 4));
  // The real method depends on the content as well as the level: at level 9 only readme.txt gets
  // smaller, so the noise and the empty file stay Stored.
  const struct {
    int level;
    const char* name;
    int realMethod;
  } cases[] = {
      {0, "readme.txt", mksfx::kMethodStored},   {0, "large.bin", mksfx::kMethodStored},
      {0, "sub/zero.txt", mksfx::kMethodStored}, {9, "readme.txt", mksfx::kMethodDeflated},
      {9, "large.bin", mksfx::kMethodStored},    {9, "sub/zero.txt", mksfx::kMethodStored},
  };
  for (int level : {0, 9}) {
    SCOPED_TRACE(level);
    Options o = BuildOptions(s, "setup" + std::to_string(level) + ".exe");
    o.level = level;
    o.password = "s3cret";
    o.aes = true;
    const auto built = Build(o, s);
    ASSERT_EQ(built.code, 0) << built.err;
    // The warning belongs to the traditional cipher; with AES it would be wrong.
    EXPECT_EQ(built.err.find("weak"), std::string::npos) << built.err;

    const Bytes exe = mksfx_test::ReadBytes(o.output);
    // At level 0 the words of readme.txt would stand in the file as they are if it were not
    // encrypted, so this search is a real check for that level.
    EXPECT_EQ(std::string(exe.begin(), exe.end()).find("alpha beta"), std::string::npos);
    for (const mksfx::CopiedMember& m : mksfx::ReadZipPayload(exe, "setup.exe")) {
      const mksfx::MemberRecord& r = m.record;
      // Folder names end with '/'. Such entries have no data to encrypt, so they carry neither the
      // flag nor an AES block, and the checks below do not apply to them.
      if (r.name.back() == '/') {
        EXPECT_EQ(r.flags & mksfx::kFlagEncrypted, 0) << r.name;
        continue;
      }
      const unsigned char* local = &exe[m.start];
      // A local header has 30 fixed bytes, then the name, then the extra field, with the two
      // lengths at offsets 26 and 28. For "readme.txt", 10 bytes, the extra field begins at offset
      // 40.
      const size_t nameLength = mksfx::GetU16(local + 26);
      const Bytes localExtra(local + 30 + nameLength, local + 30 + nameLength + mksfx::GetU16(local + 28));
      EXPECT_EQ(r.method, mksfx::kMethodAes) << r.name;
      EXPECT_EQ(mksfx::GetU16(local + 8), mksfx::kMethodAes) << r.name;
      EXPECT_NE(r.flags & mksfx::kFlagEncrypted, 0) << r.name;
      // With version 2 of the AES block the CRC fields stay 0, because the authentication code
      // protects the data and a CRC would tell something about the content. The central record and
      // the local header are both checked.
      EXPECT_EQ(r.crc, 0u) << r.name;
      EXPECT_EQ(mksfx::GetU32(local + 14), 0u) << r.name;
      // Equality would also hold if both blocks were absent, with -1 on each side. The table below
      // fixes the actual value for the names it lists.
      EXPECT_EQ(AesRealMethod(localExtra), AesRealMethod(r.centralExtra)) << r.name;
      for (const auto& c : cases) {
        if (c.level != level || r.name != c.name) continue;
        EXPECT_EQ(AesRealMethod(r.centralExtra), c.realMethod) << r.name;
        // Salt, verifier and authentication code around the packed bytes.
        if (c.realMethod == mksfx::kMethodStored) EXPECT_EQ(r.compressedSize, r.uncompressedSize + 28) << r.name;
      }
    }

    Extracted right(o.output, u"s3cret");
    EXPECT_EQ(right.outcome.exitCode, EXIT_OK);
    EXPECT_EQ(right.Content("readme.txt"), Text(20000, 1));
    // 150001 is 2 * 65536 + 18929 and also 9375 * 16 + 1, so this passes only if the third batch
    // and a last block of a single byte are handled correctly.
    EXPECT_EQ(right.Content("large.bin"), Noise(150001, 4));
    EXPECT_EQ(right.Content("sub/zero.txt"), "");
    EXPECT_EQ(right.Content(kUnicodeName), "unicode");
    Extracted wrong(o.output, u"guess");
    EXPECT_EQ(wrong.Content("readme.txt"), "<missing>");
    EXPECT_GT(wrong.observer.Count(MessageKind::BadPassword), 0u);

    EXPECT_EQ(mksfx_test::Test(o.output, "s3cret").code, 0);
    EXPECT_EQ(mksfx_test::Test(o.output, "guess").code, 1);
    // An independent reader checks keystream, key derivation and code.
    EXPECT_EQ(Shell("7z t -ps3cret '" + o.output + "'"), 0);
    EXPECT_NE(Shell("7z t -pguess '" + o.output + "'"), 0);
  }
}

TEST(BuildRoundTrip, AesSaltsAreFixedOnlyWhenReproducible) {
  ScratchFolder s;
  MakePayload(s);
  s.File("payload/twin.txt", Text(20000, 1));  // the same bytes as readme.txt
  // Collects the salt of each file in the order of the archive. Folders are skipped because they
  // are not encrypted and have no salt.
  auto salts = [&](const std::string& exe) {
    std::vector<Bytes> out;
    const Bytes bytes = mksfx_test::ReadBytes(s.Path(exe));
    for (const mksfx::CopiedMember& m : mksfx::ReadZipPayload(bytes, exe)) {
      if (m.record.name.back() == '/') continue;
      // The data follows the 30 fixed bytes, the name and the extra field of the local header, and
      // for an AES member of strength 3 it begins with the 16-byte salt.
      const size_t data = m.start + 30 + mksfx::GetU16(&bytes[m.start + 26]) + mksfx::GetU16(&bytes[m.start + 28]);
      out.emplace_back(bytes.begin() + static_cast<long>(data), bytes.begin() + static_cast<long>(data) + 16);
    }
    return out;
  };
  Options o = BuildOptions(s, "one.exe");
  o.password = "same";
  o.aes = true;
  o.reproducible = true;
  // Only the name of the output changes between the two builds, so the fixed salts must not depend
  // on it.
  for (const char* name : {"one.exe", "two.exe"}) {
    o.output = s.Path(name);
    ASSERT_EQ(Build(o, s).code, 0);
  }
  EXPECT_EQ(mksfx_test::ReadBytes(s.Path("one.exe")), mksfx_test::ReadBytes(s.Path("two.exe")));
  // No two members share a salt, not even two with the same bytes.
  std::vector<Bytes> fixed = salts("one.exe");
  // Sorting puts equal salts next to each other, so adjacent_find reaching the end means that
  // there are none. Without the sort it would miss equal salts that lie apart.
  std::sort(fixed.begin(), fixed.end());
  EXPECT_EQ(std::adjacent_find(fixed.begin(), fixed.end()), fixed.end());
  // Another password, other salts.
  o.password = "other";
  o.output = s.Path("other.exe");
  ASSERT_EQ(Build(o, s).code, 0);
  EXPECT_NE(salts("one.exe"), salts("other.exe"));

  o.password = "same";
  o.reproducible = false;
  for (const char* name : {"three.exe", "four.exe"}) {
    o.output = s.Path(name);
    ASSERT_EQ(Build(o, s).code, 0);
  }
  const std::vector<Bytes> three = salts("three.exe");
  const std::vector<Bytes> four = salts("four.exe");
  ASSERT_EQ(three.size(), four.size());
  // Both builds pack the same folder, so index i is the same member in each list. Comparing one by
  // one is stricter than comparing the lists, which differ as soon as one salt does.
  for (size_t i = 0; i < three.size(); ++i) EXPECT_NE(three[i], four[i]) << i;
  Extracted x(s.Path("four.exe"), u"same");
  EXPECT_EQ(x.outcome.exitCode, EXIT_OK);
  EXPECT_EQ(x.Content("twin.txt"), Text(20000, 1));
}

TEST(BuildRoundTrip, TestNamesTheDamagedMember) {
  ScratchFolder s;
  MakePayload(s);
  Options o = BuildOptions(s, "setup.exe");
  // Stored data keeps the text readable in the archive, and FlipByteOf needs that to find its
  // marker.
  o.level = 0;
  ASSERT_EQ(Build(o, s).code, 0);
  // The undamaged archive has to pass first, so that the failure below can only come from the
  // flipped byte.
  EXPECT_EQ(mksfx_test::Test(s.Path("setup.exe")).code, 0);
  FlipByteOf(s.Path("setup.exe"), Text(20000, 1).substr(5000, 16));
  const auto run = mksfx_test::Test(s.Path("setup.exe"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("readme.txt: damaged"), std::string::npos) << run.err;
  // One damaged member must not cast doubt on the others: noise.bin is intact and must not be
  // mentioned.
  EXPECT_EQ(run.err.find("noise.bin"), std::string::npos) << run.err;
}

TEST(BuildRoundTrip, ScriptBecomesTheCommentAndStrictRefusesWarnings) {
  ScratchFolder s;
  MakePayload(s);
  s.File("script.txt", "Title=Caf\xC3\xA9 \xE2\x82\xAC\nSetup=readme.txt\nSilnet=1\n");
  Options o = BuildOptions(s, "setup.exe");
  o.script = s.Path("script.txt");
  const auto built = Build(o, s);
  ASSERT_EQ(built.code, 0) << built.err;
  // Without strict the finding is only a warning with the file and line, and the build still ends
  // with 0.
  EXPECT_NE(built.err.find("script.txt:3: warning: unknown command 'Silnet'"), std::string::npos) << built.err;
  std::ostringstream listed;
  std::ostringstream errors;
  EXPECT_EQ(mksfx::ListArchive(s.Path("setup.exe"), listed, errors), 0) << errors.str();
  EXPECT_NE(listed.str().find("  Title=Caf\xC3\xA9 \xE2\x82\xAC\n"), std::string::npos) << listed.str();
  EXPECT_NE(listed.str().find("sub/locked.txt"), std::string::npos) << listed.str();

  // The same script on the same line is now an error, and no output file may be left behind.
  o.strict = true;
  o.output = s.Path("strict.exe");
  const auto strict = Build(o, s);
  EXPECT_EQ(strict.code, 1);
  EXPECT_NE(strict.err.find("script.txt:3: error:"), std::string::npos) << strict.err;
  EXPECT_FALSE(mksfx::FileExists(s.Path("strict.exe")));

  s.File("bad.txt", "Title=ok\nText=\xE2\x98\x83\n");
  o.script = s.Path("bad.txt");
  const auto refused = Build(o, s);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("bad.txt:2:6:"), std::string::npos) << refused.err;
}

TEST(BuildRoundTrip, LanguageBlockGoesBetweenStubAndArchive) {
  ScratchFolder s;
  MakePayload(s);
  const std::string block = "***messages***\r\nabcdef01=\"Hallo\"\r\n";
  s.File("translations/xx.txt", block);
  // The shipped blocks are UTF-16 with a byte-order mark.
  std::string wide = "\xFF\xFE";
  // An ASCII character in little-endian UTF-16 is its own byte followed by a zero byte. The zero
  // is appended as a char because the literal "\0" would add nothing.
  for (char c : block) wide += std::string(1, c) + '\0';
  s.File("translations/yy.txt", wide);
  // Language files are looked up in translations below the current folder, so the test moves into
  // the scratch folder for its builds. With a null buffer getcwd allocates the result itself,
  // which is why it is freed below.
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(s.Path("").c_str()), 0);
  Options o = BuildOptions(s, "setup.exe");
  o.language = "xx";
  const auto built = Build(o, s);
  o.language = "yy";
  o.output = s.Path("wide.exe");
  const auto builtWide = Build(o, s);
  o.language = "zz";
  o.output = s.Path("missing.exe");
  const auto missing = Build(o, s);
  // Goes back before any build is checked: a failed ASSERT leaves the test at once, and the
  // process would stay in a folder that is then removed.
  ASSERT_EQ(chdir(previous), 0);
  free(previous);

  ASSERT_EQ(built.code, 0) << built.err;
  const Bytes exe = mksfx_test::ReadBytes(s.Path("setup.exe"));
  EXPECT_EQ(std::string(exe.begin() + 3000, exe.begin() + 3000 + static_cast<long>(block.size())), block);
  EXPECT_EQ(mksfx_test::Test(s.Path("setup.exe")).code, 0);
  ASSERT_EQ(builtWide.code, 0) << builtWide.err;
  const Bytes wideExe = mksfx_test::ReadBytes(s.Path("wide.exe"));
  // The wide block is copied as it is, byte-order mark included, and not converted to another
  // encoding.
  EXPECT_EQ(std::string(wideExe.begin() + 3000, wideExe.begin() + 3000 + static_cast<long>(wide.size())), wide);
  EXPECT_EQ(mksfx_test::Test(s.Path("wide.exe")).code, 0);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("--lang zz"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("'zz'"), std::string::npos) << missing.err;
}

}  // namespace
