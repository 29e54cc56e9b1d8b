// A test of the archive (-t) runs the whole extraction into DiscardingOutput.
// Its verdict must be the extraction's: for each archive, the same exit code,
// the same damage reported, and exactly the files an extraction into a tree
// keeps are the ones the test says passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypt/cipher_reference.h"
#include "engine/discarding_output.h"
#include "engine_support.h"

namespace {

class PassedMembers final : public DiscardingOutput {
 public:
  std::vector<std::string> names;

 protected:
  void MemberPassed(const wchar_t* name) override { names.push_back(Utf8(RecordingObserver::Text(name))); }
};

std::vector<std::string> FilesOf(const MemoryFileSystem& files) {
  std::vector<std::string> names;
  for (const MemoryFileSystem::Entry& entry : files.List())
    if (!entry.isFolder) names.push_back(Utf8(entry.name));
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The archive tested as -t tests it: read from its own tree, written nowhere.
RunOutcome TestArchive(Extraction& test, PassedMembers& output, const Bytes& archive) {
  test.archive.AddFile(L"setup.exe", archive.data(), archive.size());
  PrepareExtractOptions(test.options, L"setup.exe", false, false);
  auto run = std::make_unique<ExtractionRun>(
      RunContext{output, test.observer, test.options, test.password, 0, &test.archive});
  const RunOutcome outcome = run->Execute();
  output.Finish();
  return outcome;
}

ZipMember Encrypted(const std::string& name, const Bytes& plain) {
  ZipMember m = Member(name, plain);
  m.encrypted = true;
  const std::vector<uint8_t> filler(11, 0x5A);
  const std::vector<uint8_t> cipher =
      reference::Encrypt("secret", filler, static_cast<uint8_t>(Crc32Of(plain) >> 24), plain);
  m.rawData = Bytes(cipher.begin(), cipher.end());
  return m;
}

TEST(DiscardingOutput, GivesTheExtractionsVerdictWithoutWriting) {
  const Bytes text = BytesOf(std::string(3000, 'x') + "end\n");
  ZipMember badCrc = Member("bad.txt", text, true);
  badCrc.crc = Crc32Of(text) ^ 1;
  ZipMember tooLong = Member("long.bin", text);
  tooLong.claimedSize = 1000;
  ZipMember tooShort = Member("short.bin", text);
  tooShort.claimedSize = 5000;
  const Bytes sound = ZipBuilder()
                          .Add(Member("a.txt", BytesOf("first\n")))
                          .Add(Folder("sub/"))
                          .Add(Member("sub/b.txt", text, true))
                          .Add(Member("empty.txt", Bytes()))
                          .Build();
  Bytes cut = sound;
  cut.resize(cut.size() - 30);  // into the central directory, the end record gone

  struct Case {
    const char* what;
    Bytes archive;
    const wchar_t* password;
    ExitCode code;
    MessageKind kind;      // a line that names `member`
    const char* member;    // null: no such line is expected
  };
  const Case cases[] = {
      {"sound archive", sound, nullptr, EXIT_OK, MessageKind::Crc, nullptr},
      {"CRC that does not match",
       ZipBuilder().Add(Member("a.txt", BytesOf("first\n"))).Add(badCrc).Add(Member("z.txt", text)).Build(),
       nullptr, EXIT_DAMAGED, MessageKind::Crc, "bad.txt"},
      {"more data than declared", ZipBuilder().Add(tooLong).Add(Member("z.txt", text)).Build(), nullptr,
       EXIT_DAMAGED, MessageKind::MoreThanDeclared, "long.bin"},
      {"less data than declared", ZipBuilder().Add(Member("a.txt", text)).Add(tooShort).Build(), nullptr,
       EXIT_DAMAGED, MessageKind::FileHeaderBroken, "short.bin"},
      {"archive cut short", cut, nullptr, EXIT_DAMAGED, MessageKind::Crc, nullptr},
      {"encrypted member, right password",
       ZipBuilder().Add(Encrypted("s.txt", text)).Add(Member("z.txt", text)).Build(), L"secret", EXIT_OK,
       MessageKind::Crc, nullptr},
      {"encrypted member, wrong password",
       ZipBuilder().Add(Encrypted("s.txt", text)).Add(Member("z.txt", text)).Build(), L"public", EXIT_WARNING,
       MessageKind::Crc, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction extraction;
    if (c.password != nullptr) extraction.password.SetText(c.password);
    const RunOutcome extracted = extraction.Run(c.archive);

    Extraction test;
    if (c.password != nullptr) test.password.SetText(c.password);
    PassedMembers output;
    const RunOutcome tested = TestArchive(test, output, c.archive);

    EXPECT_EQ(tested.exitCode, c.code);
    EXPECT_EQ(extracted.exitCode, c.code);
    EXPECT_EQ(Sorted(output.names), FilesOf(extraction.out));
    if (c.member != nullptr) {
      EXPECT_EQ(test.Reported(c.kind, c.member), 1u);
      EXPECT_EQ(std::count(output.names.begin(), output.names.end(), c.member), 0);
    }
    // Nothing was asked: no file is ever found in the way, and the password
    // came beforehand.
    EXPECT_EQ(test.observer.unexpectedQuestions, 0);
    EXPECT_TRUE(test.observer.askedOverwrite.empty());
  }
}

// A member that passes is told once, under the name it would have had, in
// the order of the archive; a folder is not a file that passed anything.
TEST(DiscardingOutput, NamesEachPassedFileOnceInOrder) {
  PassedMembers output;
  Extraction test;
  const Bytes archive = ZipBuilder()
                            .Add(Member("b.txt", BytesOf("b")))
                            .Add(Folder("dir/"))
                            .Add(Member("dir/a.txt", BytesOf("a"), true))
                            .Add(Member("b.txt", BytesOf("again")))
                            .Build();
  EXPECT_EQ(TestArchive(test, output, archive).exitCode, EXIT_OK);
  EXPECT_EQ(output.names, (std::vector<std::string>{"b.txt", "dir\\a.txt", "b.txt"}));
  output.Finish();
  EXPECT_EQ(output.names.size(), 3u) << "a verdict is given once";
}

}  // namespace
