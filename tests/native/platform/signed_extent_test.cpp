// Where a program file ends for its readers: at the start of its certificate
// table when it is signed as the signing tools sign it, and nowhere (it was
// changed after signing) when the table is not the last thing in the file,
// does not fit in it, or holds more than its signatures and their alignment,
// as when bytes are hidden in a grown signature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/signed_extent.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

constexpr size_t kPeAt = 0x40;
constexpr size_t kOptionalAt = kPeAt + 24;

// The headers of a program (PE32+ unless told), then body bytes up to length.
Bytes Program(size_t length, bool pe32plus = true, uint32_t directoryEntries = 16) {
  Bytes b(length, 0x90);
  std::fill(b.begin(), b.begin() + 0x200, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, kPeAt);
  b[kPeAt] = 'P';
  b[kPeAt + 1] = 'E';
  Put16(b, kPeAt + 4 + 16, pe32plus ? 240 : 224);  // size of the optional header
  Put16(b, kOptionalAt, pe32plus ? 0x20B : 0x10B);
  Put32(b, kOptionalAt + (pe32plus ? 108 : 92), directoryEntries);
  return b;
}

void SetSecurityEntry(Bytes& b, uint32_t offset, uint32_t size) {
  const bool pe32plus = b[kOptionalAt] == 0x0B && b[kOptionalAt + 1] == 0x02;
  const size_t entry = kOptionalAt + (pe32plus ? 112 : 96) + 4 * 8;
  Put32(b, entry, offset);
  Put32(b, entry + 4, size);
}

// One certificate entry as a signing tool writes it: the header, a DER
// sequence of `content` bytes, zeros up to a multiple of eight. extra bytes
// inside the entry (after the signature) are what an attacker adds.
Bytes Certificate(uint32_t content, uint32_t extra = 0) {
  Bytes e(8 + 4 + content + extra, 0x5A);
  e[8] = 0x30;
  e[9] = 0x82;
  e[10] = static_cast<uint8_t>(content >> 8);
  e[11] = static_cast<uint8_t>(content);
  std::fill(e.begin() + 12 + content, e.end(), 0x41);
  e.resize((e.size() + 7) & ~size_t{7}, 0);
  Put32(e, 0, static_cast<uint32_t>(8 + 4 + content + extra));
  Put16(e, 4, 0x0200);
  Put16(e, 6, 2);
  return e;
}

// program, padded with zeros to a multiple of eight, then the entries as
// the table; the security entry names it.
Bytes Signed(Bytes program, const std::vector<Bytes>& entries) {
  program.resize((program.size() + 7) & ~size_t{7}, 0);
  const size_t offset = program.size();
  for (const Bytes& e : entries) program.insert(program.end(), e.begin(), e.end());
  SetSecurityEntry(program, static_cast<uint32_t>(offset), static_cast<uint32_t>(program.size() - offset));
  return program;
}

int ReadAt(void* source, int64_t position, uint8_t* buffer, size_t size) {
  const Bytes& b = *static_cast<const Bytes*>(source);
  if (position < 0 || static_cast<uint64_t>(position) >= b.size()) return 0;
  const size_t n = std::min(size, b.size() - static_cast<size_t>(position));
  std::copy_n(b.begin() + position, n, buffer);
  return static_cast<int>(n);
}

struct Case {
  const char* name;
  Bytes file;
  SignedExtent extent;
  int64_t contentLength;  // -1: the whole file
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  Bytes zip(3000, 'z');
  zip[0] = 'P';
  zip[1] = 'K';
  cases.push_back({"not a program", zip, SignedExtent::Unsigned, -1});
  cases.push_back({"program without a table", Program(5003), SignedExtent::Unsigned, -1});
  // Fewer than five directory entries: whatever lies where the security
  // entry would be is not one.
  Bytes fewEntries = Signed(Program(5000, true, 4), {Certificate(1400)});
  fewEntries.push_back(1);
  cases.push_back({"no security entry in the directory", fewEntries, SignedExtent::Unsigned, -1});

  // 5003 bytes: the tool pads to 5008 before the table.
  cases.push_back({"signed, PE32+", Signed(Program(5003), {Certificate(1413)}), SignedExtent::Signed, 5008});
  cases.push_back({"signed, PE32", Signed(Program(5000, false), {Certificate(1416)}), SignedExtent::Signed, 5000});
  cases.push_back({"two signatures", Signed(Program(5000), {Certificate(1413), Certificate(600)}),
                   SignedExtent::Signed, 5000});

  Bytes appended = Signed(Program(5000), {Certificate(1413)});
  appended.insert(appended.end(), 64, 'x');
  cases.push_back({"bytes after the table", appended, SignedExtent::Changed, -1});
  Bytes beyond = Signed(Program(5000), {Certificate(1413)});
  SetSecurityEntry(beyond, 5000, static_cast<uint32_t>(beyond.size() - 5000 + 8));
  cases.push_back({"table reaching past the end", beyond, SignedExtent::Changed, -1});
  Bytes unaligned = Signed(Program(5000), {Certificate(1413)});
  unaligned.insert(unaligned.begin() + 5000, 4, 0);
  SetSecurityEntry(unaligned, 5004, static_cast<uint32_t>(unaligned.size() - 5004));
  cases.push_back({"table not quadword-aligned", unaligned, SignedExtent::Changed, -1});
  // Bytes hidden behind the signature inside its entry, the entry's length
  // and the table's size grown to cover them.
  cases.push_back({"grown signature", Signed(Program(5000), {Certificate(1413, 4096)}), SignedExtent::Changed, -1});
  // The table's size grown over appended bytes, the entry left as it was.
  Bytes grownTable = Signed(Program(5000), {Certificate(1413)});
  grownTable.insert(grownTable.end(), 4096, 0);
  SetSecurityEntry(grownTable, 5000, static_cast<uint32_t>(grownTable.size() - 5000));
  cases.push_back({"grown table", grownTable, SignedExtent::Changed, -1});
  Bytes noSize = Program(5000);
  SetSecurityEntry(noSize, 4096, 0);
  cases.push_back({"offset without a size", noSize, SignedExtent::Changed, -1});
  return cases;
}

TEST(SignedExtent, TheFileEndsWhereItsSignatureBegins) {
  for (Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    int64_t length = -7;
    EXPECT_EQ(FindSignedExtent(ReadAt, &c.file, static_cast<int64_t>(c.file.size()), &length), c.extent);
    EXPECT_EQ(length, c.contentLength < 0 ? static_cast<int64_t>(c.file.size()) : c.contentLength);
  }
}

// Headers that end too soon or point anywhere never read outside the file.
TEST(SignedExtent, CutHeadersAreNoProgram) {
  const Bytes whole = Signed(Program(5000), {Certificate(1413)});
  for (size_t length : {size_t{0}, size_t{2}, size_t{63}, kPeAt + 4, kOptionalAt + 100}) {
    SCOPED_TRACE(length);
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    int64_t content = 0;
    EXPECT_EQ(FindSignedExtent(ReadAt, &cut, static_cast<int64_t>(cut.size()), &content), SignedExtent::Unsigned);
    EXPECT_EQ(content, static_cast<int64_t>(length));
  }
  Bytes farHeader = Program(5000);
  Put32(farHeader, 0x3C, 0xFFFFFFF0u);
  int64_t content = 0;
  EXPECT_EQ(FindSignedExtent(ReadAt, &farHeader, 5000, &content), SignedExtent::Unsigned);
}

}  // namespace
