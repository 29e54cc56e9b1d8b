// Links already inside the destination (a junction or a symbolic link left
// by an earlier archive, or planted by another program) are never written
// through: a member whose folders, or whose own name, is such a link is a
// create error naming the member, no folder is made at the link's target,
// and the rest of the archive still comes out. The in-memory tree follows
// links as Windows does and counts every step through one, so "never
// through a link" is a count of zero, not a guess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_support.h"
#include "formats/zip/zip_status.h"
#include "platform/file_system.h"

namespace {

::testing::AssertionResult HasContent(MemoryFileSystem& files, const std::string& name, const Bytes& expected) {
  const std::optional<Bytes> got = ContentOf(files, name);
  if (!got) return ::testing::AssertionFailure() << name << " is missing";
  if (*got != expected) return ::testing::AssertionFailure() << name << " holds other bytes";
  return ::testing::AssertionSuccess();
}

// The tree before the run: a folder the archive must never reach, and links
// to it and into it, at the top and further down.
void PlantLinks(MemoryFileSystem& out) {
  const std::string kept = "kept outside";
  out.AddFile(L"outside\\keep.txt", kept.data(), kept.size());
  out.AddFolder(L"real");
  ASSERT_TRUE(out.AddLink(L"linked", L"outside", true));
  ASSERT_TRUE(out.AddLink(L"real\\inner", L"outside", true));
  // A sibling whose name starts like a folder already looked at.
  ASSERT_TRUE(out.AddLink(L"real-link", L"outside", true));
  ASSERT_TRUE(out.AddLink(L"file-link.txt", L"outside\\keep.txt", false));
}

// What the folder behind the links holds after the run: only what was there.
void ExpectOutsideUntouched(MemoryFileSystem& out) {
  std::vector<std::string> outside;
  for (const std::string& name : Tree(out))
    if (name.rfind("outside", 0) == 0) outside.push_back(name);
  EXPECT_EQ(outside, (std::vector<std::string>{"outside\\", "outside\\keep.txt"}));
  EXPECT_TRUE(HasContent(out, "outside\\keep.txt", BytesOf("kept outside")));
  EXPECT_EQ(out.LinksFollowed(), 0u);
}

TEST(DestinationLinks, MembersBehindALinkAreCreateErrorsAndTheRestComesOut) {
  struct Case {
    const char* stored;
    const char* reported;  // the member named in the create error
  };
  const Case cases[] = {
      {"linked/new.txt", "linked\\new.txt"},
      // No folder is made at the target either.
      {"linked/deeper/new.txt", "linked\\deeper\\new.txt"},
      {"real/inner/new.txt", "real\\inner\\new.txt"},
      {"real-link/new.txt", "real-link\\new.txt"},
      // Folder members: the link itself, and a folder below it.
      {"linked/", "linked"},
      {"linked/sub/", "linked\\sub"},
      // The member's own name is a link: it is neither followed nor replaced.
      {"file-link.txt", "file-link.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Extraction x;
    PlantLinks(x.out);
    x.options.overwriteMode = OverwriteMode::ReplaceAll;  // overwrite without asking: the link must still stop it
    const std::string stored = c.stored;
    const Bytes data = stored.back() == '/' ? Bytes() : BytesOf("member " + stored);
    // Members before and after, in folders the links' names begin like.
    const RunOutcome outcome = x.Run(ZipBuilder()
                                         .Add(Member("real/first.txt", BytesOf("first"), true))
                                         .Add(Member(c.stored, data, true))
                                         .Add(Member("real/last.txt", BytesOf("last"), true))
                                         .Build());
    EXPECT_EQ(outcome.status, ZR_CREATE);
    EXPECT_EQ(outcome.exitCode, EXIT_CREATE);
    EXPECT_EQ(x.Reported(MessageKind::Create, c.reported), 1u);
    EXPECT_TRUE(HasContent(x.out, "real\\first.txt", BytesOf("first")));
    EXPECT_TRUE(HasContent(x.out, "real\\last.txt", BytesOf("last")));
    ExpectOutsideUntouched(x.out);
    EXPECT_TRUE(TemporaryFiles(x.out).empty());
  }
}

TEST(DestinationLinks, ARenameIntoALinkIsRefusedToo) {
  Extraction x;
  PlantLinks(x.out);
  x.out.AddFile(L"taken.txt", "old", 3);
  x.observer.overwriteAnswers = {OverwriteAnswer::Rename};
  x.observer.renameTo = u"linked\\renamed.txt";
  const RunOutcome outcome = x.Run(ZipBuilder().Add(Member("taken.txt", BytesOf("new"), true)).Build());
  EXPECT_EQ(outcome.status, ZR_CREATE);
  EXPECT_TRUE(HasContent(x.out, "taken.txt", BytesOf("old")));
  ExpectOutsideUntouched(x.out);
}

TEST(DestinationLinks, RealFoldersAreUsedAsBefore) {
  // Folders that exist, folders made by the run, and many members in one
  // folder (the folder found clean is remembered, not looked at again).
  Extraction x;
  PlantLinks(x.out);
  ZipBuilder zip;
  zip.Add(Member("real/", Bytes()));
  for (int i = 0; i < 5; ++i) zip.Add(Member("real/a/b/" + std::to_string(i) + ".txt", BytesOf("n"), true));
  zip.Add(Member("real/a/c.txt", BytesOf("c"), true));
  zip.Add(Member("fresh/d/e.txt", BytesOf("e"), true));
  const RunOutcome outcome = x.Run(zip.Build());
  EXPECT_EQ(outcome.status, ZR_OK);
  EXPECT_EQ(outcome.exitCode, EXIT_OK);
  EXPECT_TRUE(HasContent(x.out, "real\\a\\b\\4.txt", BytesOf("n")));
  EXPECT_TRUE(HasContent(x.out, "real\\a\\c.txt", BytesOf("c")));
  EXPECT_TRUE(HasContent(x.out, "fresh\\d\\e.txt", BytesOf("e")));
  ExpectOutsideUntouched(x.out);
}

// Another program racing the run: the first time the run makes the folder
// `raced`, a link of that name to "outside" is planted just before, so the
// folder the run found missing is a link when it comes to make it.
class RacingFileSystem final : public FileSystem {
 public:
  RacingFileSystem(MemoryFileSystem& inner, const wchar_t* raced) : inner_(inner), raced_(raced) {}

  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override { return inner_.OpenForReading(name); }
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override { return inner_.CreateForWriting(name); }
  bool Replace(const wchar_t* from, const wchar_t* to) override { return inner_.Replace(from, to); }
  bool RemoveFile(const wchar_t* name) override { return inner_.RemoveFile(name); }
  bool Move(const wchar_t* from, const wchar_t* to) override { return inner_.Move(from, to); }
  bool RemoveTree(const wchar_t* name) override { return inner_.RemoveTree(name); }
  FolderResult CreateFolder(const wchar_t* name) override {
    if (!planted_ && SameName(name, raced_)) planted_ = inner_.AddLink(raced_, L"outside", true);
    return inner_.CreateFolder(name);
  }
  bool Lookup(const wchar_t* name, FileFacts& facts) override { return inner_.Lookup(name, facts); }
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override {
    return inner_.SetAttributes(name, attributes);
  }
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created, uint64_t accessed) override {
    return inner_.SetFolderTimes(name, modified, created, accessed);
  }
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override { return inner_.FreeSpace(name, bytes); }
  bool Planted() const { return planted_; }

 private:
  // wchar_t is two bytes in this build, which the C library's wide
  // functions do not know: compared by hand.
  static bool SameName(const wchar_t* a, const wchar_t* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
  }

  MemoryFileSystem& inner_;
  const wchar_t* raced_;
  bool planted_ = false;
};

TEST(DestinationLinks, AFolderThatBecomesALinkBeforeTheRunMakesItIsNotWrittenThrough) {
  // The folders were looked at (missing) before the member's file was
  // made; what the run then finds in their place is looked at again. A
  // table over where the planted link sits on the member's way.
  struct Case {
    const wchar_t* raced;
    const char* stored;
    const char* reported;
  };
  const Case cases[] = {
      {L"new", "new/file.txt", "new\\file.txt"},
      {L"new", "new/deeper/file.txt", "new\\deeper\\file.txt"},
      {L"new\\deeper", "new/deeper/file.txt", "new\\deeper\\file.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    MemoryFileSystem out;
    const std::string kept = "kept outside";
    out.AddFile(L"outside\\keep.txt", kept.data(), kept.size());
    RacingFileSystem racing(out, c.raced);
    MemoryFileSystem archive;
    RecordingObserver observer;
    ExtractOptions options;
    ProtectedText password;
    const Bytes zip = ZipBuilder()
                          .Add(Member(c.stored, BytesOf("member"), true))
                          .Add(Member("after.txt", BytesOf("after"), true))
                          .Build();
    archive.AddFile(L"setup.exe", zip.data(), zip.size());
    PrepareExtractOptions(options, L"setup.exe", false, false);
    auto run = std::make_unique<ExtractionRun>(RunContext{racing, observer, options, password, 0, &archive});
    const RunOutcome outcome = run->Execute();
    ASSERT_TRUE(racing.Planted());
    EXPECT_EQ(outcome.status, ZR_CREATE);
    size_t reported = 0;
    for (const RecordingObserver::Line& line : observer.lines)
      reported += line.kind == MessageKind::Create && line.text2 == U16(c.reported);
    EXPECT_EQ(reported, 1u);
    EXPECT_TRUE(HasContent(out, "after.txt", BytesOf("after")));
    ExpectOutsideUntouched(out);
    EXPECT_TRUE(TemporaryFiles(out).empty());
  }
}

}  // namespace
