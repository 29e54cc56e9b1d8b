// Member names as archives made on other systems store them: a character
// Windows forbids in a name is written as '_' and the log says so (a note,
// not an error), two names made equal that way meet the overwrite rules like
// any existing file, and a name with a 0 byte in it is damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_support.h"

namespace {

bool ForbiddenInWindowsNames(char c) {
  return static_cast<unsigned char>(c) < 32 || std::string("<>:\"|?*").find(c) != std::string::npos;
}

// "065" for 65: every member of the range test has a name of its own.
std::string Number(int value) {
  std::string text = std::to_string(value);
  return std::string(3 - text.size(), '0') + text;
}

// A stored name as the log shows it: control characters as their pictures.
std::u16string Shown(const std::string& stored) {
  std::u16string out;
  for (char c : stored) {
    const auto unit = static_cast<unsigned char>(c);
    out.push_back(static_cast<char16_t>(unit < 32 ? 0x2400 + unit : unit));
  }
  return out;
}

std::vector<const RecordingObserver::Line*> Notes(const RecordingObserver& observer) {
  std::vector<const RecordingObserver::Line*> notes;
  for (const RecordingObserver::Line& line : observer.lines)
    if (line.kind == MessageKind::NameChanged) notes.push_back(&line);
  return notes;
}

// ---------------------------------------------------------------------------
// Every character from 1 to 127 inside a name, in both forms a name comes in:
// code page 437 (no flag, made on MS-DOS) and UTF-8 (flag bit 11).

TEST(ForeignNames, EveryAsciiCharacterInBothNameForms) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "code page 437");
    ZipBuilder zip;
    for (int value = 1; value < 128; ++value) {
      ZipMember m = Member(Number(value) + static_cast<char>(value) + "x", BytesOf("byte " + Number(value)));
      m.utf8 = utf8;
      zip.Add(m);
    }
    Extraction x;
    const RunOutcome outcome = x.Run(zip.Build());
    EXPECT_EQ(outcome.status, ZR_OK);
    EXPECT_EQ(outcome.exitCode, EXIT_OK) << "a changed name is no error";

    size_t renamed = 0;
    for (int value = 1; value < 128; ++value) {
      const char c = static_cast<char>(value);
      SCOPED_TRACE(value);
      const std::string stored = Number(value) + c + "x";
      const bool separator = c == '/' || c == '\\';
      const bool forbidden = ForbiddenInWindowsNames(c);
      const std::string written = separator   ? Number(value) + "\\x"
                                  : forbidden ? Number(value) + "_x"
                                              : stored;
      EXPECT_EQ(ContentOf(x.out, written), BytesOf("byte " + Number(value)));
      size_t notes = 0;
      for (const RecordingObserver::Line* note : Notes(x.observer))
        notes += note->text2 == Shown(stored) && note->text3 == U16(written);
      EXPECT_EQ(notes, forbidden ? 1u : 0u);
      renamed += forbidden;
    }
    EXPECT_EQ(Notes(x.observer).size(), renamed);
    EXPECT_EQ(x.observer.lines.size(), renamed) << "nothing else is logged";
  }
}

// ---------------------------------------------------------------------------
// Files and folders alike, and names that became one.

TEST(ForeignNames, FoldersToo) {
  const Bytes content = BytesOf("inside\n");
  ZipBuilder zip;
  zip.Add(Folder("What's new?/")).Add(Member("What's new?/a|b", content, true));
  Extraction x;
  const RunOutcome outcome = x.Run(zip.Build());
  EXPECT_EQ(outcome.exitCode, EXIT_OK);
  EXPECT_EQ(ContentOf(x.out, "What's new_\\a_b"), content);
  EXPECT_EQ(Tree(x.out), (std::vector<std::string>{"What's new_\\", "What's new_\\a_b"}));
  ASSERT_EQ(Notes(x.observer).size(), 2u);
  EXPECT_EQ(Notes(x.observer)[0]->text2, u"What's new?\\");
  EXPECT_EQ(Notes(x.observer)[0]->text3, u"What's new_");
  EXPECT_EQ(Notes(x.observer)[1]->text2, u"What's new?\\a|b");
  EXPECT_EQ(Notes(x.observer)[1]->text3, u"What's new_\\a_b");
}

TEST(ForeignNames, NamesMadeEqualMeetTheOverwriteRules) {
  using A = OverwriteAnswer;
  struct Case {
    const char* what;
    OverwriteMode overwriteMode;
    std::vector<A> answers;
    const char* kept;  // content of "a_b" afterwards
    size_t questions;
  };
  const Case cases[] = {
      {"asked, answered no", OverwriteMode::Ask, {A::No}, "first", 1},
      {"asked, answered yes", OverwriteMode::Ask, {A::Yes}, "second", 1},
      {"replace without asking", OverwriteMode::ReplaceAll, {}, "second", 0},
      {"keep without asking", OverwriteMode::SkipAll, {}, "first", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipBuilder zip;
    zip.Add(Member("a?b", BytesOf("first"))).Add(Member("a*b", BytesOf("second")));
    Extraction x;
    x.options.overwriteMode = c.overwriteMode;
    x.observer.overwriteAnswers = c.answers;
    const RunOutcome outcome = x.Run(zip.Build());
    EXPECT_EQ(outcome.exitCode, EXIT_OK);
    EXPECT_EQ(x.observer.askedOverwrite, std::vector<std::u16string>(c.questions, u"a_b"));
    EXPECT_EQ(x.observer.unexpectedQuestions, 0);
    EXPECT_EQ(ContentOf(x.out, "a_b"), BytesOf(c.kept));
    EXPECT_EQ(Tree(x.out), std::vector<std::string>{"a_b"});
    EXPECT_EQ(Notes(x.observer).size(), 2u);
  }
}

// ---------------------------------------------------------------------------
// A 0 byte inside a stored name would cut it short, and members that differ
// only after it would be written under one name: such a member is damaged.

TEST(NamesWithANulByte, AreDamagedMembers) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<bool> damaged;
  };
  const Case cases[] = {
      {"two names alike up to the 0", {std::string("te\0a", 4), std::string("te\0b", 4)}, {true, true}},
      {"beside a plain member of the cut name", {"te", std::string("te\0b", 4)}, {false, true}},
      {"a 0 as the last byte", {std::string("end\0", 4)}, {true}},
      {"a folder", {std::string("dir\0x/", 6)}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE(utf8 ? "UTF-8" : "code page 437");
      ZipBuilder zip;
      for (const std::string& name : c.names) {
        ZipMember m = Member(name, BytesOf("content of " + name));
        if (name.back() == '/') m = Folder(name);
        m.utf8 = utf8;
        zip.Add(m);
      }
      zip.Add(Member("after.txt", BytesOf("after")));
      Extraction x;
      const RunOutcome outcome = x.Run(zip.Build());
      EXPECT_FALSE(outcome.aborted);
      EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED);
      // Each damaged member is reported under its name as far as it reads.
      std::vector<std::string> reported;
      std::vector<std::string> expectedReported;
      std::vector<std::string> expectedTree = {"after.txt"};
      for (const RecordingObserver::Line& line : x.observer.lines)
        if (line.kind == MessageKind::FileHeaderBroken) reported.push_back(Utf8(line.text2));
      for (size_t i = 0; i < c.names.size(); ++i) {
        const std::string cut = c.names[i].substr(0, c.names[i].find('\0'));
        if (c.damaged[i]) {
          expectedReported.push_back(cut);
        } else {
          expectedTree.push_back(cut);
          EXPECT_EQ(ContentOf(x.out, cut), BytesOf("content of " + c.names[i]));
        }
      }
      EXPECT_EQ(reported, expectedReported);
      std::vector<std::string> tree = Tree(x.out);
      std::sort(tree.begin(), tree.end());
      std::sort(expectedTree.begin(), expectedTree.end());
      EXPECT_EQ(tree, expectedTree) << "nothing of a damaged member is written";
      EXPECT_EQ(ContentOf(x.out, "after.txt"), BytesOf("after"));
    }
  }
}

}  // namespace
