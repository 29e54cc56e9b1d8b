// Member names as archives made on other systems store them: a character
// Windows forbids in a name is written as '_' and the log says so (a note,
// not an error), and two names made equal that way meet the overwrite rules
// like any existing file.
#include <gtest/gtest.h>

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
    int overwriteMode;
    std::vector<A> answers;
    const char* kept;  // content of "a_b" afterwards
    size_t questions;
  };
  const Case cases[] = {
      {"asked, answered no", 0, {A::No}, "first", 1},
      {"asked, answered yes", 0, {A::Yes}, "second", 1},
      {"replace without asking", 1, {}, "second", 0},
      {"keep without asking", 2, {}, "first", 0},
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

}  // namespace
