// The generator's own footing: the walk finds every record of an archive
// where the writer put it, a splice keeps an archive whole for the real
// engine, and a mutation is the same every time for the same seed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/zip_builder.h"
#include "hostile_inputs.h"
#include "mutations.h"
#include "unit_support/extraction_invariants.h"
#include "zip_layout.h"

namespace hostile {
namespace {

struct Shape {
  const char* what;
  bool deflate;
  bool descriptor;
  bool zip64;
  size_t stub;
};

const Shape kShapes[] = {
    {"stored", false, false, false, 0},
    {"deflate with descriptors", true, true, false, 0},
    {"zip64 with its end record", true, false, true, 0},
    {"zip64 with descriptors behind a stub", false, true, true, 1500},
};

const std::vector<std::pair<std::string, Bytes>>& Contents() {
  static const std::vector<std::pair<std::string, Bytes>> contents = {
      {"first.txt", BytesOf("first member\n")},
      {"folder/second.bin", Bytes(9000, 7)},  // more than one input block
      {"empty.txt", {}},
      {"third.txt", BytesOf(std::string(500, 't'))},
  };
  return contents;
}

Bytes Build(const Shape& shape) {
  ZipBuilder zip;
  for (const auto& [name, data] : Contents()) {
    ZipMember m = Member(name, data, shape.deflate);
    m.descriptor = shape.descriptor;
    m.zip64 = shape.zip64;
    zip.Add(m);
  }
  if (shape.zip64) zip.WithZip64End({});
  return zip.Build(shape.stub);
}

const std::map<RecordKind, uint32_t> kSignatures = {
    {RecordKind::Local, 0x04034b50},      {RecordKind::Descriptor, 0x08074b50},
    {RecordKind::Central, 0x02014b50},    {RecordKind::Zip64End, 0x06064b50},
    {RecordKind::Zip64Locator, 0x07064b50}, {RecordKind::End, 0x06054b50},
};

// The records of a written archive tile it from the stub's end to the last
// byte, each starting with its signature, and the data of each member is
// what the writer stored.
TEST(ZipLayout, WalkFindsEveryRecordWhereTheWriterPutIt) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    const Bytes archive = Build(shape);
    const ZipLayout layout = Walk(archive);
    ASSERT_EQ(layout.members.size(), Contents().size());
    EXPECT_EQ(layout.adjustment, static_cast<int64_t>(shape.stub));
    EXPECT_EQ(layout.zip64End != kNowhere, shape.zip64);
    size_t next = shape.stub;
    for (const Record& r : layout.records) {
      EXPECT_EQ(r.start, next) << NameOf(r.kind);
      next = r.start + r.length;
      if (r.kind != RecordKind::Data) EXPECT_EQ(ReadLittle(archive, r.start, 4), kSignatures.at(r.kind)) << NameOf(r.kind);
    }
    EXPECT_EQ(next, archive.size());
    for (size_t i = 0; i < Contents().size(); ++i) {
      const MemberLayout& m = layout.members[i];
      const Bytes& data = Contents()[i].second;
      const Bytes stored(archive.begin() + static_cast<long>(m.data),
                         archive.begin() + static_cast<long>(m.data + m.dataLength));
      EXPECT_EQ(stored, shape.deflate ? RawDeflate(data) : data) << Contents()[i].first;
      EXPECT_EQ(m.descriptor != kNowhere, shape.descriptor);
    }
  }
}

// Bytes spliced into the first local header and the last central header
// (an extra block the engine passes over) move every record behind them; the
// engine still finds each member and writes it byte for byte.
TEST(ZipLayout, SpliceKeepsEveryOffsetRight) {
  const Bytes block = {0xFE, 0xCA, 6, 0, 'h', 'o', 's', 't', 'l', 'e'};
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    Bytes archive = Build(shape);
    ZipLayout layout = Walk(archive);
    const MemberLayout first = layout.members.front();
    archive = Splice(archive, layout, first.LocalExtra() + first.localExtraLength, 0, block);
    WriteLittle(archive, first.local + 28, 2, first.localExtraLength + block.size());
    layout = Walk(archive);
    const MemberLayout last = layout.members.back();
    archive = Splice(archive, layout, last.CentralExtra() + last.centralExtraLength, 0, block, true);
    WriteLittle(archive, last.central + 30, 2, last.centralExtraLength + block.size());

    invariants::CheckedRun run;
    const RunOutcome outcome = run.Execute(archive.data(), archive.size(), {});
    EXPECT_EQ(outcome.exitCode, EXIT_OK);
    for (const auto& [name, data] : Contents()) {
      std::u16string wide(name.begin(), name.end());
      for (char16_t& c : wide) c = c == u'/' ? u'\\' : c;
      Bytes got;
      ASSERT_TRUE(run.out.ReadWhole(reinterpret_cast<const wchar_t*>(wide.c_str()), got)) << name;
      EXPECT_EQ(got, data) << name;
    }
  }
}

// A case is its input, mutation and seed: the same three give the same
// bytes, and the seed changes what is done.
TEST(Mutations, SameSeedSameArchive) {
  const Bytes archive = Build(kShapes[1]);
  for (Mutation mutation : AllMutations()) {
    if (mutation == Mutation::BombLarge) continue;  // the same code as Bomb, only slower
    SCOPED_TRACE(NameOf(mutation));
    std::set<Bytes> made;
    bool changed = false;
    for (uint64_t seed = 0; seed < 6; ++seed) {
      const Mutated once = Mutate(archive, mutation, seed);
      const Mutated again = Mutate(archive, mutation, seed);
      EXPECT_EQ(once.bytes, again.bytes) << seed;
      EXPECT_EQ(once.what, again.what) << seed;
      made.insert(once.bytes);
      changed = changed || once.bytes != archive;
    }
    EXPECT_TRUE(changed);
    EXPECT_GE(made.size(), 2u);
  }
}

}  // namespace
}  // namespace hostile
