// Which end record is the archive's when the signature occurs more than once
// near the end of the file: a record whose comment reaches the end (or the
// signing alignment in front of it) counts, the one furthest back among
// those wins, since every later one lies in its comment; without any that
// fits, the one nearest to the end, as a reader that takes the first
// signature it meets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/zip/end_record_search.h"

namespace {

// An end record whose comment length says `stated` (the comment's own
// length unless given), followed by the comment.
std::string Record(const std::string& comment, int stated = -1) {
  const unsigned length = stated < 0 ? static_cast<unsigned>(comment.size()) : static_cast<unsigned>(stated);
  std::string r("PK\x05\x06", 4);
  r += std::string(16, '\x01');
  r += static_cast<char>(length & 0xFF);
  r += static_cast<char>(length >> 8);
  return r + comment;
}

struct Case {
  const char* name;
  std::string data;
  int64_t chosen;  // offset of the record that counts, -1 for none
};

const std::string kFront(300, 'm');

std::vector<Case> Cases() {
  const std::string inner = Record("");           // an archive's end, no comment
  const std::string innerWithText = Record("Title=inner");
  return {
      {"one record", kFront + Record("Title=x"), 300},
      {"no record", kFront, -1},
      {"too short for a record", std::string("PK\x05\x06", 4), -1},
      // The comment holds a whole archive that ends exactly where the
      // comment does: both fit, the outer one wins.
      {"archive at the end of the comment", kFront + Record("data" + inner), 300},
      {"archive with its own comment inside", kFront + Record("data" + innerWithText), 300},
      // The comment goes on after the inner record: only the outer one fits.
      {"archive in the middle of the comment", kFront + Record(inner + "Title=outer"), 300},
      // A record whose comment length overshoots, and one that falls short.
      {"record claiming more than there is", kFront + Record("abc", 400), 300},
      {"stray bytes after the archive", kFront + Record("abc") + "junk", 300},
      {"stray bytes, a record in the comment", kFront + Record("x" + inner + "y") + "junk", 300 + 22 + 1},
      // The zeros a signing tool puts in front of its table: up to seven.
      {"signing alignment", kFront + Record("data" + inner) + std::string(7, '\0'), 300},
      {"eight zeros are not alignment", kFront + Record("abc" + inner) + std::string(8, '\0'), 300 + 22 + 3},
      {"alignment must be zeros", kFront + Record("data" + inner) + std::string("\x01\0\0", 3), 300 + 22 + 4},
      {"record at the very start", Record("only"), 0},
  };
}

TEST(ChooseEndRecord, TakesTheRecordWhoseCommentEndsTheFile) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseEndRecord(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()), c.chosen);
  }
}

}  // namespace
