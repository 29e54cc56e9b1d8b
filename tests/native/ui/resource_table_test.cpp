// The packed texts' table: pieces are found by type, number or name (in any
// case) and language exactly as the resource lookup found them, and a
// table whose entries do not fit its bytes is refused whole, so no lookup
// can hand out a pointer outside the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "inflate/stream_support.h"
#include "ui/resource_table.h"

namespace {

constexpr uint16_t kDialog = 5, kString = 6;
constexpr uint16_t kItalian = 0x10, kGerman = 0x07;

struct Piece {
  uint16_t type;
  uint16_t language;
  uint16_t number;
  std::string name;  // ASCII; empty for a numbered piece
  std::string data;
};

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<unsigned char>(value);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// The plain table as scripts/pack-texts.py lays it out.
Bytes PlainTable(const std::vector<Piece>& pieces) {
  Bytes table(4 + kTableEntryBytes * pieces.size());
  Put32(table, 0, static_cast<uint32_t>(pieces.size()));
  for (size_t i = 0; i < pieces.size(); ++i) {
    const size_t entry = 4 + kTableEntryBytes * i;
    Put16(table, entry, pieces[i].type);
    Put16(table, entry + 2, pieces[i].language);
    Put16(table, entry + 4, pieces[i].number);
    for (size_t c = 0; c < pieces[i].name.size(); ++c) Put16(table, entry + 8 + 2 * c, pieces[i].name[c]);
    Put32(table, entry + 40, static_cast<uint32_t>(table.size()));
    Put32(table, entry + 44, static_cast<uint32_t>(pieces[i].data.size()));
    table.insert(table.end(), pieces[i].data.begin(), pieces[i].data.end());
    table.resize((table.size() + 3) / 4 * 4);
  }
  return table;
}

// The table as the stream holds it: the bytes at even offsets, then those
// at odd ones.
Bytes Halves(const Bytes& plain) {
  Bytes halves;
  for (size_t start : {0, 1}) {
    for (size_t i = start; i < plain.size(); i += 2) halves.push_back(plain[i]);
  }
  return halves;
}

const std::vector<Piece> kPieces = {
    {kDialog, kItalian, 0, "STARTDLG", "avvio"},
    {kDialog, kGerman, 0, "STARTDLG", "Start"},
    {kDialog, kItalian, 0, "RENAMEDLG", "rinomina!"},
    {kString, kItalian, 7, "", "sette"},
    {kString, kGerman, 7, "", "sieben"},
    {kString, kItalian, 8, "", ""},
};

// What Find gives, as text; "-" for nothing.
std::string Found(const ResourceTable& table, uint16_t type, uint16_t number, const wchar_t* name,
                  uint16_t language) {
  size_t size = 99;
  const unsigned char* data = table.Find(type, number, name, language, &size);
  if (data == nullptr) return "-";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 4, 0u) << "dialog templates must be 4-byte aligned";
  return std::string(reinterpret_cast<const char*>(data), size);
}

TEST(ResourceTable, FindsEachPieceByTypeNameOrNumberAndLanguage) {
  const Bytes packed = ZlibPack(Halves(PlainTable(kPieces)));
  ResourceTable table;
  ASSERT_TRUE(table.Unpack(packed.data(), packed.size()));
  ASSERT_FALSE(table.IsEmpty());
  const struct {
    uint16_t type;
    uint16_t number;
    const wchar_t* name;
    uint16_t language;
    const char* want;
  } cases[] = {
      {kDialog, 0, L"STARTDLG", kItalian, "avvio"},
      {kDialog, 0, L"STARTDLG", kGerman, "Start"},
      {kDialog, 0, L"startDlg", kItalian, "avvio"},  // names in any case, as the system's lookup
      {kDialog, 0, L"RENAMEDLG", kItalian, "rinomina!"},
      {kDialog, 0, L"RENAMEDLG", kGerman, "-"},  // not in that language
      {kDialog, 0, L"START", kItalian, "-"},     // a name's beginning is not the name
      {kDialog, 0, L"STARTDLGX", kItalian, "-"},
      {kDialog, 0, L"", kItalian, "-"},
      {kString, 0, L"STARTDLG", kItalian, "-"},  // the type counts
      {kString, 7, nullptr, kItalian, "sette"},
      {kString, 7, nullptr, kGerman, "sieben"},
      {kString, 8, nullptr, kItalian, ""},  // present and empty
      {kString, 9, nullptr, kItalian, "-"},
      {kDialog, 7, nullptr, kItalian, "-"},
      {kDialog, 0, nullptr, kItalian, "-"},  // number 0 is no number: named pieces stay unfound
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Found(table, c.type, c.number, c.name, c.language), c.want);
  }
}

// Tables whose zlib stream is whole and right, but whose entries lie about
// the bytes that follow them.
TEST(ResourceTable, TableWhoseEntriesDoNotFitIsRefusedWhole) {
  const Bytes good = PlainTable(kPieces);
  const size_t first = 4, last = 4 + kTableEntryBytes * (kPieces.size() - 1);
  const uint32_t end = static_cast<uint32_t>(good.size());
  const struct {
    const char* what;
    std::function<void(Bytes&)> edit;
    bool accepted;
  } cases[] = {
      {"as written", [](Bytes&) {}, true},
      {"no entries", [](Bytes& b) { b = {0, 0, 0, 0}; }, true},
      {"nothing at all", [](Bytes& b) { b.clear(); }, false},
      {"count cut short", [](Bytes& b) { b.resize(3); }, false},
      // Sound entries, but halves of unequal size cannot be joined.
      {"a byte past the last whole pair", [](Bytes& b) { b.push_back(0); }, false},
      {"one entry more than there is room for", [&](Bytes& b) { Put32(b, 0, (end - 4) / 48 + 1); }, false},
      {"count huge", [](Bytes& b) { Put32(b, 0, 0xFFFFFFFFu); }, false},
      {"data running past the end", [&](Bytes& b) { Put32(b, last + 44, 5); b.resize(end - 4); }, false},
      {"data ending exactly at the end", [&](Bytes& b) { Put32(b, last + 40, end); Put32(b, last + 44, 0); }, true},
      {"offset past the end", [&](Bytes& b) { Put32(b, last + 40, end + 4); Put32(b, last + 44, 0); }, false},
      {"size wrapping around", [&](Bytes& b) { Put32(b, last + 44, 0xFFFFFFFCu); }, false},
      {"data inside the entries", [&](Bytes& b) { Put32(b, first + 40, 4); }, false},
      {"data not 4-byte aligned", [&](Bytes& b) { Put32(b, first + 40, end - 6); Put32(b, first + 44, 1); }, false},
      {"name not ended in its field",
       [&](Bytes& b) { for (size_t c = 0; c < kTableNameChars; ++c) Put16(b, first + 8 + 2 * c, 'A'); }, false},
      {"name of 15 letters", [&](Bytes& b) { for (size_t c = 0; c < 15; ++c) Put16(b, first + 8 + 2 * c, 'A'); },
       true},
      {"numbered entry with a name", [&](Bytes& b) { Put16(b, last + 8, 'A'); }, false},
      {"named entry without its name", [&](Bytes& b) { Put16(b, first + 8, 0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes plain = good;
    c.edit(plain);
    const Bytes packed = ZlibPack(Halves(plain));
    ResourceTable table;
    EXPECT_EQ(table.Unpack(packed.data(), packed.size()), c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(table.IsEmpty());
      EXPECT_EQ(Found(table, kString, 7, nullptr, kItalian), "-");
    }
  }
}

// The stream itself: anything but one whole zlib stream gives an empty
// table, and a table that was good is emptied by a bad one.
TEST(ResourceTable, DamagedStreamGivesNoTable) {
  const Bytes good = ZlibPack(Halves(PlainTable(kPieces)));
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 5); }},
      {"checksum wrong", [](Bytes& b) { b.back() ^= 1; }},
      {"raw Deflate without the zlib frame", [](Bytes& b) { b = Bytes(b.begin() + 2, b.end() - 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes packed = good;
    c.damage(packed);
    ResourceTable table;
    ASSERT_TRUE(table.Unpack(good.data(), good.size()));
    EXPECT_FALSE(table.Unpack(packed.data(), packed.size()));
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(Found(table, kDialog, 0, L"STARTDLG", kItalian), "-");
  }
}

}  // namespace
