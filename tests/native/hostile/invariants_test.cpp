// The shared checker catches each fault it is there for: a real run on a
// small archive, then the destination changed as a faulty engine would have
// left it, and exactly the rule that fault breaks is reported.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/zip_builder.h"
#include "unit_support/extraction_invariants.h"

namespace {

using invariants::Breach;
using invariants::CheckedRun;
using invariants::Rule;

const Bytes kContent = BytesOf("the member's own content\n");

void WriteThroughTheFileSystem(MemoryFileSystem& files, const wchar_t* name, const Bytes& data) {
  std::unique_ptr<FileStream> file = files.CreateForWriting(name);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->Write(data.data(), static_cast<uint32_t>(data.size())));
  ASSERT_TRUE(file->Close());
}

std::set<Rule> RulesBroken(const Bytes& archive, const std::function<void(CheckedRun&)>& fault) {
  CheckedRun run;
  run.Execute(archive.data(), archive.size(), {});
  fault(run);
  std::set<Rule> rules;
  for (const Breach& breach : invariants::Check(archive.data(), archive.size(), run)) rules.insert(breach.rule);
  return rules;
}

TEST(Invariants, EachFaultBreaksItsRule) {
  ZipBuilder good;
  good.Add(Member("new.txt", kContent, true));
  // A member replacing a file that was there, as a verified member may.
  good.Add(Member("a.txt", BytesOf("verified replacement\n")));
  const Bytes archive = good.Build();

  // Two bytes more than its headers declare, with the CRC of all of them.
  ZipMember lying = Member("long.bin", kContent);
  lying.claimedSize = static_cast<uint32_t>(kContent.size() - 2);
  const Bytes lyingArchive = ZipBuilder().Add(lying).Build();
  const Bytes emptyArchive = ZipBuilder().Build();

  struct Case {
    const char* what;
    const Bytes& archive;
    std::function<void(CheckedRun&)> fault;
    std::set<Rule> broken;
  };
  const Case cases[] = {
      {"the run as it is", archive, [](CheckedRun&) {}, {}},
      {"a file no header declares", archive,
       [](CheckedRun& r) { r.out.AddFile(L"junk.bin", "junk", 4); },
       {Rule::ContentMatchesCrc}},
      {"an existing file changed", archive,
       [](CheckedRun& r) { r.out.AddFile(L"dir\\b.bin", "changed", 7); },
       {Rule::ContentMatchesCrc}},
      {"an existing file lost", archive,
       [](CheckedRun& r) { ASSERT_TRUE(r.out.RemoveFile(L"dir\\b.bin")); },
       {Rule::ExistingFilesKept}},
      {"a temporary file left, holding a good member", archive,
       [](CheckedRun& r) { r.out.AddFile(L"dir\\~zt00010002.tmp", kContent.data(), kContent.size()); },
       {Rule::NoTemporaryLeft}},
      {"a name outside the destination", archive,
       [](CheckedRun& r) { EXPECT_EQ(r.out.CreateForWriting(L"..\\up.txt"), nullptr); },
       {Rule::StaysInDestination}},
      {"an exit code nobody documented", archive,
       [](CheckedRun& r) { r.outcome.exitCode = static_cast<ExitCode>(4); },
       {Rule::KnownExitCode}},
      {"progress past its total", archive,
       [](CheckedRun& r) { r.observer.Progress(5, 4); },
       {Rule::ProgressWithinTotal}},
      {"a file longer than its member declares", lyingArchive,
       [](CheckedRun& r) { r.out.AddFile(L"long.bin", kContent.data(), kContent.size()); },
       // The run refused the member and committed nothing: the file is a change too.
       {Rule::FileWithinDeclaredSize, Rule::AllOrNothing}},
      {"more bytes written than all members declare", archive,
       [](CheckedRun& r) { WriteThroughTheFileSystem(r.out, L"scratch.bin", Bytes(4096, 'x')); },
       {Rule::WrittenWithinDeclaredSizes, Rule::ContentMatchesCrc}},
      {"bytes written from an archive that holds no member", emptyArchive,
       [](CheckedRun& r) {
         WriteThroughTheFileSystem(r.out, L"scratch.bin", Bytes(1, 'x'));
         r.out.RemoveFile(L"scratch.bin");
       },
       {Rule::WrittenWithinDeclaredSizes, Rule::WrittenWithinExpansion}},
      {"a staging folder left", archive,
       [](CheckedRun& r) { r.out.AddFolder(L"~ostrel-staging.tmp\\new"); },
       {Rule::NoStagingLeft}},
      {"a run that did not commit, with the new files in place", archive,
       [](CheckedRun& r) { r.committed = false; },
       {Rule::AllOrNothing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RulesBroken(c.archive, c.fault), c.broken);
  }
}

// The bound on a file is the size its member declares, wherever the
// archive keeps it: a ZIP64 block behind 0xFFFFFFFF markers, the central
// header for a local header that defers to its data descriptor, and the
// larger of the two headers of one member when they disagree.
TEST(Invariants, DeclaredSizeIsReadWhereTheMemberKeepsIt) {
  const Bytes data = BytesOf(std::string(300, 'z'));
  auto withZip64 = [&] {
    ZipMember m = Member("big.bin", data, true);
    m.zip64 = true;
    return m;
  };
  auto withDescriptor = [&] {
    ZipMember m = Member("big.bin", data, true);
    m.descriptor = true;
    return m;
  };
  // The local header's CRC differs too: only the offset ties it to the central one.
  auto localLarger = [&] {
    ZipMember m = Member("big.bin", data);
    m.claimedSize = 200;
    m.localSize = 500;
    m.localCrc = 0x12345678u;
    return m;
  };
  struct Case {
    const char* what;
    ZipMember member;
    size_t stub;
    uint64_t declared;
  };
  const Case cases[] = {
      {"plain", Member("big.bin", data), 0, data.size()},
      {"zip64 block", withZip64(), 0, data.size()},
      {"data descriptor", withDescriptor(), 0, data.size()},
      {"headers disagree, behind a stub", localLarger(), 4000, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes archive = ZipBuilder().Add(c.member).Build(c.stub);
    const invariants::DeclaredFacts facts(archive.data(), archive.size());
    EXPECT_EQ(facts.LargestSizeFor(Crc32Of(data)), c.declared);
  }
}

}  // namespace
