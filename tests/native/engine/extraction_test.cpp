// Whole extraction runs on archives built in the test: what comes out, what
// happens to files already there, names that try to leave the destination,
// and a disk that fails in the middle of a member.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine_support.h"
#include "formats/zip/zip_status.h"

namespace {

Bytes RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(count);
  for (unsigned char& b : out) b = static_cast<unsigned char>(random());
  return out;
}

// Text that compresses, so a Deflate member has long matches and many blocks.
Bytes Text(size_t count) {
  std::string out;
  for (int line = 0; out.size() < count; ++line)
    out += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
  out.resize(count);
  return BytesOf(out);
}

::testing::AssertionResult HasContent(MemoryFileSystem& files, const std::string& name,
                                      const Bytes& expected) {
  const std::optional<Bytes> got = ContentOf(files, name);
  if (!got) return ::testing::AssertionFailure() << name << " is missing";
  if (*got == expected) return ::testing::AssertionSuccess();
  const size_t common = std::min(got->size(), expected.size());
  const size_t at = static_cast<size_t>(
      std::mismatch(got->begin(), got->begin() + static_cast<long>(common), expected.begin()).first -
      got->begin());
  return ::testing::AssertionFailure() << name << ": " << got->size() << " bytes, expected "
                                       << expected.size() << ", first difference at " << at;
}

// ---------------------------------------------------------------------------
// Members come out byte for byte, in every layout the writer makes.

struct Layout {
  const char* what;
  bool deflate;
  bool descriptor;
  bool zip64;
  friend void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.what; }
};

class MembersComeOut : public ::testing::TestWithParam<Layout> {};

TEST_P(MembersComeOut, ByteExactWithTheirFolders) {
  const Layout& layout = GetParam();
  struct File {
    std::string stored;  // name in the archive
    std::string written;
    Bytes data;
  };
  // Larger than the 8 KiB input block and the 64 KiB output window, so both
  // refill and flush in the middle of a member.
  const std::vector<File> files = {
      {"readme.txt", "readme.txt", BytesOf("read me first\n")},
      {"bin/tools/data.bin", "bin\\tools\\data.bin", RandomBytes(150000, 1)},
      {"bin/log.txt", "bin\\log.txt", Text(200000)},
      {"empty.txt", "empty.txt", {}},
      {"docs/deep/a/b/c.txt", "docs\\deep\\a\\b\\c.txt", BytesOf("nested without folder entries")},
  };
  ZipBuilder zip;
  zip.Add(Folder("bin/")).Add(Folder("bin/tools/"));
  for (const File& f : files) {
    ZipMember m = Member(f.stored, f.data, layout.deflate);
    m.descriptor = layout.descriptor;
    m.zip64 = layout.zip64;
    zip.Add(m);
  }
  zip.Add(Folder("emptydir/"));

  Extraction x;
  const RunOutcome outcome = x.Run(zip.Build());
  EXPECT_EQ(outcome.status, ZR_OK);
  EXPECT_EQ(outcome.exitCode, EXIT_OK);
  EXPECT_FALSE(outcome.aborted);
  for (const File& f : files) EXPECT_TRUE(HasContent(x.out, f.written, f.data));
  std::vector<std::string> expected = {
      "bin\\",        "bin\\log.txt",    "bin\\tools\\",       "bin\\tools\\data.bin",    "docs\\",
      "docs\\deep\\", "docs\\deep\\a\\", "docs\\deep\\a\\b\\", "docs\\deep\\a\\b\\c.txt", "empty.txt",
      "emptydir\\",   "readme.txt"};
  std::vector<std::string> tree = Tree(x.out);
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, expected);
  // A clean run has nothing to say and never asks.
  EXPECT_TRUE(x.observer.lines.empty());
  EXPECT_EQ(x.observer.askedOverwrite.size(), 0u);
  EXPECT_EQ(x.observer.members.size(), files.size() + 3);
  EXPECT_FALSE(x.observer.progressWentBack);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MembersComeOut,
                         ::testing::Values(Layout{"stored", false, false, false},
                                           Layout{"deflate", true, false, false},
                                           Layout{"stored_descriptor", false, true, false},
                                           Layout{"deflate_descriptor", true, true, false},
                                           Layout{"stored_zip64", false, false, true},
                                           Layout{"deflate_zip64_descriptor", true, true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// A member whose CRC does not match is reported and never put in place: the
// file it would have replaced stays as it was, read-only flag included.

TEST(CrcMismatch, LeavesNoFileAndKeepsTheExistingOne) {
  struct Case {
    const char* what;
    bool deflate;
    bool existing;
    uint32_t attributes;
  };
  const Case cases[] = {
      {"stored, new name", false, false, 0},
      {"deflate, new name", true, false, 0},
      {"stored over a file", false, true, 0},
      {"deflate over a file", true, true, 0},
      {"deflate over a read-only file", true, true, kAttributeReadOnly},
  };
  const Bytes damaged = Text(100000);
  const Bytes precious = BytesOf("precious\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipBuilder zip;
    ZipMember bad = Member("bad.txt", damaged, c.deflate);
    bad.crc = Crc32Of(damaged) ^ 0x00010000u;
    zip.Add(bad).Add(Member("ok.txt", BytesOf("fine\n"), c.deflate));
    Extraction x;
    x.options.overwriteMode = OverwriteMode::ReplaceAll;  // replace without asking: only the CRC can stop it
    if (c.existing) x.out.AddFile(L"bad.txt", precious.data(), precious.size(), c.attributes);

    const RunOutcome outcome = x.Run(zip.Build());
    EXPECT_EQ(outcome.status, ZR_ERR);
    EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(x.Reported(MessageKind::Crc, "bad.txt"), 1u);
    if (c.existing) {
      EXPECT_TRUE(HasContent(x.out, "bad.txt", precious));
      FileFacts facts;
      ASSERT_TRUE(x.out.Lookup(L"bad.txt", facts));
      EXPECT_EQ(facts.attributes & kAttributeReadOnly, c.attributes & kAttributeReadOnly);
    } else {
      EXPECT_FALSE(ContentOf(x.out, "bad.txt"));
    }
    EXPECT_TRUE(HasContent(x.out, "ok.txt", BytesOf("fine\n")));
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// The overwrite question, answered as the prompt would answer it.

// Cancel in the real prompt also sets the stop flag; this observer does the same.
class PromptObserver : public RecordingObserver {
 public:
  OverwriteAnswer AskOverwrite(wchar_t* name, size_t capacity, uint64_t size, uint64_t time) override {
    OverwriteAnswer answer = RecordingObserver::AskOverwrite(name, capacity, size, time);
    if (answer == OverwriteAnswer::Cancel) stop = true;
    return answer;
  }
};

TEST(OverwriteAnswers, DecideEachExistingFile) {
  using A = OverwriteAnswer;
  struct Case {
    const char* what;
    std::vector<A> answers;
    const char* outcome;  // per member a, b, c, d: 'n' new, 'o' old, '-' missing
    size_t questions;
    OverwriteMode modeAfter;
    ExitCode exitCode;
  };
  // a, b and c exist; d does not, so only the first three can be asked about.
  const Case cases[] = {
      {"no to each", {A::No, A::No, A::No}, "ooon", 3, OverwriteMode::Ask, EXIT_OK},
      {"yes, no, yes", {A::Yes, A::No, A::Yes}, "nonn", 3, OverwriteMode::Ask, EXIT_OK},
      {"yes to all", {A::YesToAll}, "nnnn", 1, OverwriteMode::ReplaceAll, EXIT_OK},
      {"no, then no to all", {A::No, A::NoToAll}, "ooon", 2, OverwriteMode::SkipAll, EXIT_OK},
      {"rename, no, no", {A::Rename, A::No, A::No}, "ooon", 3, OverwriteMode::Ask, EXIT_OK},
      {"no, then cancel", {A::No, A::Cancel}, "ooo-", 2, OverwriteMode::Ask, EXIT_USER_BREAK},
  };
  // In a folder, so that a bare new name must stay in it.
  const char* names[] = {"sub\\a.txt", "sub\\b.txt", "sub\\c.txt", "sub\\d.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipBuilder zip;
    for (const char* name : names) {
      std::string stored = name;
      stored[3] = '/';
      zip.Add(Member(stored, BytesOf(std::string("new ") + name), true));
    }
    Extraction x;
    PromptObserver observer;
    observer.overwriteAnswers = c.answers;
    observer.renameTo = u"renamed.txt";
    for (int i = 0; i < 3; ++i) {
      const std::string old = std::string("old ") + names[i];
      x.out.AddFile(Wide(U16(names[i])), old.data(), old.size());
    }
    const RunOutcome outcome = x.Run(zip.Build(), observer);

    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(observer.askedOverwrite.size(), c.questions);
    EXPECT_EQ(observer.unexpectedQuestions, 0);
    EXPECT_EQ(x.options.overwriteMode, c.modeAfter);
    for (int i = 0; i < 4; ++i) {
      const std::optional<Bytes> got = ContentOf(x.out, names[i]);
      const char expect = c.outcome[i];
      if (expect == '-') {
        EXPECT_FALSE(got) << names[i];
      } else {
        EXPECT_EQ(got, BytesOf(std::string(expect == 'n' ? "new " : "old ") + names[i])) << names[i];
      }
    }
    const bool renamed = !c.answers.empty() && c.answers.front() == A::Rename;
    if (renamed) {
      EXPECT_TRUE(HasContent(x.out, "sub\\renamed.txt", BytesOf("new sub\\a.txt")));
    } else {
      EXPECT_FALSE(ContentOf(x.out, "sub\\renamed.txt"));
    }
    EXPECT_FALSE(ContentOf(x.out, "renamed.txt"));
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// Names that would reach outside the destination land below it.

TEST(HostileNames, StayBelowTheRoot) {
  struct Case {
    const char* stored;
    const char* written;  // null: the name leaves nothing to write
  };
  const Case cases[] = {
      {"../x", "x"},
      {"..\\..\\x", "x"},
      {"a/../../b", "b"},
      {"a/b/../../../c", "c"},
      {"ok/../../up.txt", "up.txt"},
      {"C:\\x", "x"},
      {"C:x", "x"},
      {"C:/dir/x", "dir\\x"},
      {"\\\\server\\share\\x", "x"},
      {"\\\\?\\C:\\x", "x"},
      {"//server/share/dir/x", "dir\\x"},
      {"/etc/x", "etc\\x"},
      {"./.././x", "x"},
      {"dir/a:b.txt", "dir\\a_b.txt"},
      // A leading colon would name a stream of the destination folder.
      {":x", "_x"},
      {":", "_"},
      {"::x", "x"},
      // Device names become ordinary names.
      {"con.txt", "_con.txt"},
      {"aux/nul", "_aux\\_nul"},
      {"CONOUT$", "_CONOUT$"},
      {"LPT9.log", "_LPT9.log"},
      // Trailing dots and spaces go, as Windows would take them away, for
      // files and folders alike; what is left never climbs.
      {"a.txt.", "a.txt"},
      {"d./f", "d\\f"},
      {".. \\x", "x"},
      {"x\\.. ", "x"},
      {"x/..", "x"},
      {"a/b/..", "a\\b"},
      // These name the destination itself.
      {"..", nullptr},
      {". .", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const Bytes content = BytesOf(std::string("content of ") + c.stored);
    Extraction x;
    x.options.overwriteMode = OverwriteMode::ReplaceAll;  // a name that is left empty finds the destination itself
    const RunOutcome outcome = x.Run(ZipBuilder().Add(Member(c.stored, content, true)).Build());
    EXPECT_EQ(x.out.EscapeAttempts(), 0u) << Utf8(x.out.FirstEscape());
    if (c.written) {
      EXPECT_EQ(outcome.status, ZR_OK);
      EXPECT_TRUE(HasContent(x.out, c.written, content));
    } else {
      EXPECT_EQ(outcome.status, ZR_CREATE);
      EXPECT_EQ(x.observer.Count(MessageKind::Create), 1u);
    }
    // Nothing else was made but the folders on the way.
    for (const MemoryFileSystem::Entry& entry : x.out.List())
      if (!entry.isFolder) EXPECT_EQ(Utf8(entry.name), c.written ? c.written : "(nothing)");
  }
}

// ---------------------------------------------------------------------------
// ZIP64 fields are 64 bits wide and may say anything: offsets and sizes no
// file can have end the member or the archive as damaged, never in
// arithmetic that overflows (the sanitizers would stop the test), and a
// size that merely lies does not cost a member whose CRC is right.

TEST(HostileZip64Values, EndAsDamageOrAreIgnored) {
  const Bytes text = Text(5000);
  struct Case {
    const char* what;
    Bytes archive;
    ZipStatus status;
    bool extracted;
  };
  auto member = [&](bool deflate) {
    ZipMember m = Member("m.txt", text, deflate);
    m.zip64 = true;
    return m;
  };
  ZipMember farOffset = member(true);
  farOffset.zip64Offset = 0x7FFFFFFFFFFFFFF0u;
  ZipMember hugeStored = member(false);
  hugeStored.zip64PackedSize = 0x8000000000000000u;
  ZipMember hugeDeflated = member(true);
  hugeDeflated.descriptor = true;
  hugeDeflated.zip64PackedSize = 0x8000000000000000u;
  const Case cases[] = {
      {"central directory ending past the largest position",
       ZipBuilder().Add(member(true)).WithZip64End({16, 0x7FFFFFFFFFFFFFF8u}).Build(), ZR_ERR, false},
      {"central directory size beyond the largest position",
       ZipBuilder().Add(member(true)).WithZip64End({0xFFFFFFFFFFFFFF00u, std::nullopt}).Build(64), ZR_ERR,
       false},
      {"true ZIP64 end record behind a stub", ZipBuilder().Add(member(true)).WithZip64End({}).Build(64),
       ZR_OK, true},
      // ZIP64 values above 2^62 are damage, whatever the data would say.
      {"local header offset that the stub's length carries past 2^63", ZipBuilder().Add(farOffset).Build(64),
       ZR_ERR, false},
      {"stored member claiming 2^63 bytes", ZipBuilder().Add(hugeStored).Build(), ZR_ERR, false},
      {"deflate member claiming 2^63 bytes", ZipBuilder().Add(hugeDeflated).Build(), ZR_ERR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    const RunOutcome outcome = x.Run(c.archive);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.status, c.status);
    if (c.extracted) {
      EXPECT_TRUE(HasContent(x.out, "m.txt", text));
    } else {
      EXPECT_FALSE(ContentOf(x.out, "m.txt"));
    }
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// A disk that fails in the middle of a member: the question is asked for
// each try, the run ends with the write error, and neither the temporary
// file nor a damaged copy of the member is left.

TEST(WriteFailure, CancelEndsTheRunWithNothingLeftBehind) {
  struct Case {
    const char* what;
    bool deflate;
    int retries;
  };
  const Case cases[] = {
      {"stored, cancelled at once", false, 0},
      {"deflate, cancelled at once", true, 0},
      {"deflate, two retries then cancel", true, 2},
  };
  const Bytes kept = BytesOf("keep me\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Text makes dynamic Deflate blocks, whose trees must not leak when the
    // write error ends the run in the middle of one.
    const Bytes big = c.deflate ? Text(300000) : RandomBytes(300000, 7);
    ZipBuilder zip;
    zip.Add(Member("big.bin", big, c.deflate)).Add(Member("after.txt", BytesOf("after"), c.deflate));
    Extraction x;
    x.options.overwriteMode = OverwriteMode::ReplaceAll;
    x.out.AddFile(L"big.bin", kept.data(), kept.size());
    x.out.FailWritesAfter(100000);
    x.observer.retryAnswers = c.retries;

    const RunOutcome outcome = x.Run(zip.Build());
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(outcome.exitCode, EXIT_WRITE);
    EXPECT_EQ(x.observer.writeQuestions, c.retries + 1);
    EXPECT_EQ(x.observer.Count(MessageKind::Write), 1u);
    EXPECT_TRUE(HasContent(x.out, "big.bin", kept));
    EXPECT_FALSE(ContentOf(x.out, "after.txt"));
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
    EXPECT_LE(x.out.BytesWritten(), 100000u);
  }
}

}  // namespace
