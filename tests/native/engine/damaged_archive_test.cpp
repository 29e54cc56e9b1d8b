// Damaged and hostile archives, one small crafted archive per case: a member
// never writes more than it declares, members whose data overlap are refused,
// the local header must agree with the central one, the free space is asked
// about before anything is written, a failing member leaves the file it would
// have replaced as it was, and the password check byte of a streamed member
// may be either of the two that writers use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/cipher_reference.h"
#include "engine_support.h"

namespace {

std::string Lines(const RecordingObserver& observer) {
  std::string out;
  for (const RecordingObserver::Line& line : observer.lines)
    out += std::to_string(static_cast<int>(line.kind)) + " " + Utf8(line.text1) + " " + Utf8(line.text2) + "\n";
  return out;
}

bool Same(const std::optional<Bytes>& content, const Bytes& expected) { return content && *content == expected; }

Bytes Text(size_t size, char seed = 'a') {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(seed + (i * 7 + i / 13) % 23);
  return out;
}

// ---------------------------------------------------------------------------
// Nothing beyond the declared size is written: the member is damaged, its
// temporary file goes, and the decoder stops at once.

TEST(DeclaredSize, BoundsWhatAMemberWrites) {
  struct Case {
    const char* what;
    ZipMember member;
    uint64_t declared;
  };
  const Bytes zeros(8 << 20, 0);  // 8 MiB, a few KiB packed
  ZipMember bomb = Member("bomb.bin", zeros, true);
  bomb.claimedSize = 1000;
  ZipMember storedLie = Member("stored.bin", Text(5000));
  storedLie.claimedSize = 4096;
  ZipMember zip64Lie = Member("z64.bin", zeros, true);
  zip64Lie.zip64 = true;
  zip64Lie.zip64Size = 70000;
  ZipMember streamed = Member("streamed.bin", zeros, true);
  streamed.descriptor = true;
  streamed.claimedSize = 65536;  // exactly one window
  const Case cases[] = {
      {"deflate over tiny declared size", bomb, 1000},
      {"stored data longer than declared", storedLie, 4096},
      {"ZIP64 size below the data", zip64Lie, 70000},
      {"data descriptor member", streamed, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    const Bytes archive = ZipBuilder().Add(c.member).Add(Member("after.txt", BytesOf("still here\n"))).Build();
    const RunOutcome outcome = x.Run(archive);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED) << Lines(x.observer);
    EXPECT_EQ(x.Reported(MessageKind::MoreThanDeclared, c.member.name), 1u) << Lines(x.observer);
    EXPECT_FALSE(ContentOf(x.out, c.member.name));
    EXPECT_TRUE(Same(ContentOf(x.out, "after.txt"), BytesOf("still here\n"))) << "the next member still comes out";
    EXPECT_LE(x.out.BytesWritten(), c.declared + 11) << "no more than declared ever reaches the disk";
    EXPECT_TRUE(TemporaryFiles(x.out).empty());
  }
}

// Less than declared, with the right CRC: accepted only when the shortfall
// is a whole multiple of 4 GiB (a size some writers store with bits above
// the 32 they counted in); any other shortfall is damage.
TEST(DeclaredSize, ShorterOutputOnlyByWholeMultiplesOf4GiB) {
  constexpr uint64_t k4GiB = uint64_t{1} << 32;
  struct Case {
    uint64_t shortfall;
    bool accepted;
  };
  const Case cases[] = {
      {0, true},
      {k4GiB, true},
      {2 * k4GiB, true},
      {1, false},
      {k4GiB - 1, false},
      {4022250974u - 12, false},  // twelve stored bytes declaring 4,022,250,974
  };
  const Bytes data = BytesOf("twelve bytes");
  for (const Case& c : cases) {
    for (const bool deflate : {false, true}) {
      SCOPED_TRACE(std::to_string(c.shortfall) + (deflate ? " deflated" : " stored"));
      ZipMember m = Member("short.bin", data, deflate);
      const uint64_t declared = data.size() + c.shortfall;
      if (declared < 0xFFFFFFFFu) {
        m.claimedSize = static_cast<uint32_t>(declared);
      } else {
        m.zip64 = true;
        m.zip64Size = declared;
      }
      Extraction x;
      x.out.SetFreeSpace(uint64_t{1} << 40);
      const RunOutcome outcome = x.Run(ZipBuilder().Add(m).Add(Member("after.txt", BytesOf("after"))).Build());
      EXPECT_FALSE(outcome.aborted);
      EXPECT_EQ(outcome.exitCode, c.accepted ? EXIT_OK : EXIT_DAMAGED) << Lines(x.observer);
      EXPECT_EQ(x.Reported(MessageKind::FileHeaderBroken, "short.bin"), c.accepted ? 0u : 1u) << Lines(x.observer);
      if (c.accepted) {
        EXPECT_TRUE(Same(ContentOf(x.out, "short.bin"), data));
      } else {
        EXPECT_FALSE(ContentOf(x.out, "short.bin"));
      }
      EXPECT_TRUE(Same(ContentOf(x.out, "after.txt"), BytesOf("after")));
      EXPECT_TRUE(TemporaryFiles(x.out).empty());
    }
  }
}

// ---------------------------------------------------------------------------
// Entries whose data ranges overlap are damaged: a thousand entries over the
// same data would multiply what a small archive writes.

TEST(OverlappingMembers, AreRefused) {
  const Bytes one = Text(3000, 'a');
  const Bytes two = Text(2000, 'k');
  auto first = [&] { return Member("one.txt", one, true); };

  // B's central entry points at A's local header.
  ZipMember repeated = Member("again.txt", one, true);
  repeated.sharesOffsetWith = 0;

  // A stored member whose data is a whole member of its own; the central
  // directory lists both the outer member and the one inside it.
  const Bytes innerArchive = ZipBuilder().Add(Member("inner.txt", two)).Build();
  const Bytes innerLocal(innerArchive.begin(), innerArchive.begin() + 30 + 9 + two.size());
  ZipMember outer = Member("outer.bin", innerLocal);
  ZipMember inner = Member("inner.txt", two);
  inner.rawData = Bytes();  // its bytes are the ones inside outer.bin
  inner.centralOffset = 30 + 9;

  // An entry that points into the central directory itself.
  const Bytes plain = ZipBuilder().Add(first()).Build();
  const uint32_t centralStart = static_cast<uint32_t>(30 + 7 + RawDeflate(one).size());
  ZipMember selfPointing = Member("self.txt", two);
  selfPointing.rawData = Bytes();
  selfPointing.centralOffset = centralStart + 10;

  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::string> refused;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"two entries, one local header", ZipBuilder().Add(first()).Add(repeated).Build(), {"one.txt", "again.txt"}, {}},
      {"a member inside another's data", ZipBuilder().Add(outer).Add(inner).Build(), {"outer.bin", "inner.txt"}, {}},
      {"an entry inside the central directory", ZipBuilder().Add(first()).Add(selfPointing).Build(),
       {"self.txt"}, {"one.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    const RunOutcome outcome = x.Run(c.archive);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED) << Lines(x.observer);
    for (const std::string& name : c.refused) {
      EXPECT_FALSE(ContentOf(x.out, name)) << name;
      EXPECT_EQ(x.Reported(MessageKind::Overlapping, name), 1u) << name << "\n" << Lines(x.observer);
    }
    for (const std::string& name : c.written) EXPECT_TRUE(ContentOf(x.out, name)) << name;
  }
}

// ---------------------------------------------------------------------------
// When the local header's bit 3 is clear, its CRC, sizes and method must be
// the central ones.

TEST(LocalAgainstCentral, DisagreementIsDamage) {
  const Bytes data = Text(4000);
  struct Case {
    const char* what;
    ZipMember member;
    bool written;
  };
  auto member = [&] { return Member("m.txt", data, true); };
  ZipMember emptyLie = member();
  emptyLie.localCrc = 0;
  emptyLie.localSize = 0;
  emptyLie.localPackedSize = 0;
  ZipMember crcLie = member();
  crcLie.localCrc = 0x12345678;
  ZipMember sizeLie = member();
  sizeLie.localSize = 3999;
  ZipMember packedLie = member();
  packedLie.localPackedSize = 10;
  ZipMember methodLie = member();
  methodLie.localMethod = 0;
  ZipMember marker = member();
  marker.localSize = 0xFFFFFFFFu;  // a ZIP64 marker without its block: no claim
  ZipMember streamed = member();
  streamed.descriptor = true;  // zeros in the local header are what bit 3 means
  const Case cases[] = {
      {"local header says 0 bytes and CRC 0", emptyLie, false},
      {"another CRC", crcLie, false},
      {"another size", sizeLie, false},
      {"another packed size", packedLie, false},
      {"another method", methodLie, false},
      {"ZIP64 marker left in the local header", marker, true},
      {"data descriptor", streamed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    const RunOutcome outcome = x.Run(ZipBuilder().Add(c.member).Build());
    EXPECT_FALSE(outcome.aborted);
    if (c.written) {
      EXPECT_EQ(outcome.exitCode, EXIT_OK) << Lines(x.observer);
      EXPECT_TRUE(Same(ContentOf(x.out, "m.txt"), data));
    } else {
      EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED) << Lines(x.observer);
      EXPECT_EQ(x.Reported(MessageKind::FileHeaderBroken, "m.txt"), 1u) << Lines(x.observer);
      EXPECT_FALSE(ContentOf(x.out, "m.txt"));
    }
  }
}

// The offset-adjustment fallback (offsets that already count the stub) takes
// a local header only when its name is the member's.
TEST(LocalAgainstCentral, FallbackHeaderMustCarryTheMembersName) {
  const Bytes data = Text(500);
  // Behind a 64-byte stub, offsets counted from the archive: the adjustment
  // is right, but the real local header is damaged, and the stub holds a
  // local header of another member where the unadjusted offset points.
  Bytes archive = ZipBuilder().Add(Member("real.txt", data)).Build(64);
  archive[64] = 'X';  // the real local signature
  const Bytes decoy = ZipBuilder().Add(Member("evil.txt", BytesOf("x"))).Build();
  std::copy(decoy.begin(), decoy.begin() + 30 + 8 + 1, archive.begin());
  Extraction x;
  const RunOutcome outcome = x.Run(archive);
  EXPECT_FALSE(outcome.aborted);
  EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED) << Lines(x.observer);
  EXPECT_TRUE(Tree(x.out).empty()) << "nothing from the decoy header";
}

// ---------------------------------------------------------------------------
// Free space: the declared sizes are compared with the destination's free
// space before anything is written.

TEST(FreeSpace, IsAskedAboutBeforeAnythingIsWritten) {
  const Bytes data = Text(40000);
  const Bytes archive = ZipBuilder().Add(Member("a.bin", data, true)).Add(Member("b.bin", data, true)).Build();
  struct Case {
    const char* what;
    uint64_t free;
    int retries;        // Retry answers before Cancel
    bool roomOnRetry;   // the user makes room when asked
    ExitCode exitCode;
    int questions;
    bool written;
  };
  const Case cases[] = {
      {"enough room", 80000, 0, false, EXIT_OK, 0, true},
      {"no room, cancelled", 79999, 0, false, EXIT_WRITE, 1, false},
      {"no room, retried after making room", 1000, 1, true, EXIT_OK, 1, true},
      {"no room, retried in vain", 1000, 2, false, EXIT_WRITE, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    x.out.SetFreeSpace(c.free);
    x.observer.spaceRetryAnswers = c.retries;
    if (c.roomOnRetry) x.observer.onSpaceQuestion = [&] { x.out.SetFreeSpace(uint64_t{1} << 30); };
    const RunOutcome outcome = x.Run(archive);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << Lines(x.observer);
    EXPECT_EQ(x.observer.spaceQuestions, c.questions);
    if (c.written) {
      EXPECT_TRUE(Same(ContentOf(x.out, "a.bin"), data));
      EXPECT_TRUE(Same(ContentOf(x.out, "b.bin"), data));
    } else {
      EXPECT_TRUE(Tree(x.out).empty()) << "nothing is written";
      EXPECT_EQ(x.out.BytesWritten(), 0u);
      EXPECT_EQ(x.observer.Count(MessageKind::NoSpace), 1u);
    }
  }
}

// A declared size is counted only as far as the member's data can reach: a
// stored member writes its packed bytes, a Deflate member at most 1032 times
// them. Twelve bytes that claim 4 GB must not make the run ask for 4 GB.
TEST(FreeSpace, CountsNoMoreThanTheDataCanWrite) {
  const Bytes small = BytesOf("twelve bytes");
  const Bytes text = Text(40000);
  struct Case {
    const char* what;
    ZipMember member;
    int questions;
  };
  auto lying = [](ZipMember m) {
    m.claimedSize = 4022250974u;
    return m;
  };
  const Case cases[] = {
      {"stored, 12 bytes claiming 4 GB", lying(Member("lie.bin", small)), 0},
      {"deflated, claiming 4 GB", lying(Member("lie.bin", small, true)), 0},
      {"deflated, true size above the free space", Member("big.bin", text, true), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    x.out.SetFreeSpace(30000);
    const RunOutcome outcome = x.Run(ZipBuilder().Add(c.member).Build());
    EXPECT_EQ(x.observer.spaceQuestions, c.questions) << Lines(x.observer);
    EXPECT_EQ(outcome.exitCode, c.questions > 0 ? EXIT_WRITE : EXIT_DAMAGED) << Lines(x.observer);
  }
}

// Only what will be written counts, at its peak: a replaced file is written
// in full beside the old one, which goes only once the copy is in place.
// Each case runs once on a volume with exactly the room it should need (the
// run goes through) and once with a byte less (refused before anything is
// written): the count is neither too small nor too large.
TEST(FreeSpace, CountsOnlyWhatIsWrittenAtItsPeak) {
  const Bytes data = Text(40000);
  const Bytes archive = ZipBuilder().Add(Member("a.bin", data, true)).Add(Member("b.bin", data)).Build();
  const uint64_t kOlder = 1;                 // before any member's time
  const uint64_t kNewer = ~uint64_t{0} >> 2;  // after it
  struct Existing {
    const wchar_t* name;
    size_t size;
    uint64_t modified;
  };
  using enum OverwriteMode;
  struct Case {
    const char* what;
    std::vector<Existing> existing;
    OverwriteMode overwriteMode;
    bool update;
    bool freshen;
    uint64_t needed;
    std::vector<OverwriteAnswer> answers;
  };
  const Case cases[] = {
      {"nothing there", {}, Ask, false, false, 80000, {}},
      {"-o- keeps both", {{L"a.bin", 40000, kOlder}, {L"b.bin", 40000, kOlder}}, SkipAll, false, false, 0, {}},
      {"update: both as new", {{L"a.bin", 40000, kNewer}, {L"b.bin", 10, kNewer}}, Ask, true, false, 0, {}},
      {"freshen: neither there", {}, Ask, false, true, 0, {}},
      {"freshen: one older there", {{L"b.bin", 100, kOlder}}, ReplaceAll, false, true, 40000, {}},
      // The copy of a.bin beside the old one, then b.bin in the room a.bin left.
      {"both replaced, same size", {{L"a.bin", 40000, kOlder}, {L"b.bin", 40000, kOlder}}, ReplaceAll, false, false,
       40000, {}},
      {"a large file replaced first", {{L"a.bin", 100000, kOlder}}, ReplaceAll, false, false, 40000, {}},
      // b.bin's copy comes when a.bin has taken its room already.
      {"a large file replaced last", {{L"b.bin", 100000, kOlder}}, ReplaceAll, false, false, 80000, {}},
      // The answer could have been another name: the old file is counted as kept.
      {"asked about", {{L"a.bin", 40000, kOlder}}, Ask, false, false, 80000, {OverwriteAnswer::Yes}},
  };
  for (const Case& c : cases) {
    for (const bool roomEnough : {true, false}) {
      if (!roomEnough && c.needed == 0) continue;
      SCOPED_TRACE(std::string(c.what) + (roomEnough ? ", room enough" : ", a byte short"));
      Extraction x;
      for (const Existing& file : c.existing) {
        const Bytes old(file.size, 'o');
        x.out.AddFile(file.name, old.data(), old.size(), 0, file.modified);
      }
      x.out.SetByteLimit(x.out.BytesStored() + c.needed - (roomEnough ? 0 : 1));
      x.observer.overwriteAnswers = c.answers;
      x.archive.AddFile(L"setup.exe", archive.data(), archive.size());
      PrepareExtractOptions(x.options, L"setup.exe", c.update, c.freshen);
      x.options.overwriteMode = c.overwriteMode;
      const RunOutcome outcome =
          std::make_unique<ExtractionRun>(RunContext{x.out, x.observer, x.options, x.password, 0, &x.archive})
              ->Execute();
      if (roomEnough) {
        EXPECT_EQ(outcome.exitCode, EXIT_OK) << Lines(x.observer);
        EXPECT_EQ(x.observer.Count(MessageKind::NoSpace), 0u);
      } else {
        EXPECT_EQ(outcome.exitCode, EXIT_WRITE) << Lines(x.observer);
        EXPECT_EQ(x.observer.Count(MessageKind::NoSpace), 1u);
        EXPECT_EQ(x.out.BytesWritten(), 0u) << "nothing is written";
      }
    }
  }
}

// A size no disk has is damage, not a reason to abort the run.
TEST(FreeSpace, ImpossibleSizesDoNotAbortTheRun) {
  const Bytes text = BytesOf("small\n");
  for (uint64_t size : {~uint64_t{0}, (uint64_t{1} << 62) + 1}) {
    SCOPED_TRACE(size);
    ZipMember huge = Member("huge.bin", text, true);
    huge.zip64 = true;
    huge.zip64Size = size;
    Extraction x;
    const RunOutcome outcome = x.Run(ZipBuilder().Add(huge).Add(Member("ok.txt", text)).Build());
    EXPECT_FALSE(outcome.aborted) << Lines(x.observer);
    EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED);
    EXPECT_EQ(x.Reported(MessageKind::FileHeaderBroken, "huge.bin"), 1u) << Lines(x.observer);
    EXPECT_TRUE(Same(ContentOf(x.out, "ok.txt"), text));
  }
}

// ---------------------------------------------------------------------------
// An existing file keeps its attributes and content when the member that was
// to replace it fails; a file planted under the first temporary name is
// never written to.

TEST(ExistingFiles, SurviveAMemberThatFails) {
  const Bytes old = BytesOf("precious\n");
  ZipMember bad = Member("a.txt", Text(3000), true);
  bad.crc = 0xDEADBEEF;
  struct Case {
    const char* what;
    OverwriteMode overwriteMode;
    std::vector<OverwriteAnswer> answers;
  };
  const Case cases[] = {
      {"overwrite all", OverwriteMode::ReplaceAll, {}},
      {"answered Yes", OverwriteMode::Ask, {OverwriteAnswer::Yes}},
      {"answered Yes to all", OverwriteMode::Ask, {OverwriteAnswer::YesToAll}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    const uint32_t attributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem;
    ASSERT_TRUE(x.out.AddFile(L"a.txt", old.data(), old.size(), attributes));
    x.options.overwriteMode = c.overwriteMode;
    x.observer.overwriteAnswers = c.answers;
    const RunOutcome outcome = x.Run(ZipBuilder().Add(bad).Build());
    EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED) << Lines(x.observer);
    EXPECT_TRUE(Same(ContentOf(x.out, "a.txt"), old));
    FileFacts facts;
    ASSERT_TRUE(x.out.Lookup(L"a.txt", facts));
    EXPECT_EQ(facts.attributes & attributes, attributes) << "attributes kept";
  }
}

TEST(ExistingFiles, APlantedTemporaryNameIsLeftAlone) {
  const Bytes planted = BytesOf("planted\n");
  const Bytes data = Text(2000);
  Extraction x;
  // The run's seed is 0 here: its first temporary name is predictable in a
  // test, which is the point of planting something there.
  ASSERT_TRUE(x.out.AddFile(L"~zt00000000.tmp", planted.data(), planted.size()));
  const RunOutcome outcome = x.Run(ZipBuilder().Add(Member("a.txt", data, true)).Build());
  EXPECT_EQ(outcome.exitCode, EXIT_OK) << Lines(x.observer);
  EXPECT_TRUE(Same(ContentOf(x.out, "a.txt"), data));
  EXPECT_TRUE(Same(ContentOf(x.out, "~zt00000000.tmp"), planted));
}

// ---------------------------------------------------------------------------
// Traditional encryption of a member with a data descriptor: writers put
// either the DOS time's high byte or the CRC's high byte in the check byte.

TEST(PasswordCheckByte, AcceptsTimeOrCrcForStreamedMembers) {
  const Bytes plain = Text(1000);
  const uint32_t crc = Crc32Of(plain);
  const uint16_t dosTime = (12 << 11) | (30 << 5) | 22;  // the builder's time
  struct Case {
    const char* what;
    uint8_t check;
    const wchar_t* password;
    bool written;
  };
  const Case cases[] = {
      {"time byte", static_cast<uint8_t>(dosTime >> 8), L"secret", true},
      {"CRC byte", static_cast<uint8_t>(crc >> 24), L"secret", true},
      {"wrong password", static_cast<uint8_t>(crc >> 24), L"public", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipMember m = Member("s.txt", plain);
    m.descriptor = true;
    m.encrypted = true;
    const std::vector<uint8_t> filler(11, 0x5A);
    const std::vector<uint8_t> cipher = reference::Encrypt("secret", filler, c.check, plain);
    m.rawData = Bytes(cipher.begin(), cipher.end());
    Extraction x;
    x.password.SetText(c.password);
    const RunOutcome outcome = x.Run(ZipBuilder().Add(m).Build());
    if (c.written) {
      EXPECT_EQ(outcome.exitCode, EXIT_OK) << Lines(x.observer);
      EXPECT_TRUE(Same(ContentOf(x.out, "s.txt"), plain));
    } else {
      EXPECT_NE(outcome.exitCode, EXIT_OK);
      EXPECT_FALSE(ContentOf(x.out, "s.txt"));
    }
  }
}

}  // namespace

namespace {

// The pass over the central directory before the members leaves the input
// exactly where it found it: an empty archive stays a quiet "nothing
// selected", and one behind a program still finds every member.
TEST(CentralDirectoryScan, LeavesTheInputAsItFoundIt) {
  Extraction empty;
  RunOutcome outcome = empty.Run(ZipBuilder().Build());
  EXPECT_EQ(outcome.status, ZR_NOMATCH);
  EXPECT_EQ(empty.observer.Count(MessageKind::Damaged), 0u) << Lines(empty.observer);

  Extraction behind;
  ZipBuilder builder;
  for (int i = 0; i < 150; ++i) builder.Add(Member("f" + std::to_string(i) + ".txt", Text(100 + i)));
  outcome = behind.Run(builder.Build(5000));
  EXPECT_EQ(outcome.exitCode, EXIT_OK) << Lines(behind.observer);
  EXPECT_EQ(Tree(behind.out).size(), 150u);
}

}  // namespace
