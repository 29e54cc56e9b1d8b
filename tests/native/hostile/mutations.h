// Ways to damage an archive, each deterministic from a seed: the same
// (archive, mutation, seed) always gives the same bytes, so any case can be
// made again from its description.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zip_builder.h"

namespace hostile {

enum class Mutation {
  BitFlips,       // a few bits anywhere, half of them inside header records
  InsertDelete,   // bytes inserted or removed, offsets left as they were
  Truncate,       // cut at a record boundary, one byte either side too
  CutData,        // bytes from a boundary to the central directory removed
  SizeField,      // a size or offset set to 0, 0xFFFFFFFF, 2^64-1 or near the real value
  Zip64Sizes,     // ZIP64 blocks or end records added, their values real or lies
  EntryCounts,    // the end record, the ZIP64 end record and the directory disagree
  Name,           // "..", absolute, UNC, device, stream and very long names
  ExtraOverrun,   // extra blocks whose sizes overrun the field or the header
  Zip64Markers,   // ZIP64 blocks doubled, nested, short or without their markers
  Bomb,           // little data declaring much, much data declaring little
  BombLarge,      // a stream that inflates beyond the destination's capacity
  Overlap,        // central headers sharing a local header, a member inside another
  SelfPointing,   // offsets pointing into the central directory or the end records
  Split,          // volumes of a split archive, their disk numbers and offsets true or lying
  Mixed,          // two or three of the others in a row
};

const std::vector<Mutation>& AllMutations();
const char* NameOf(Mutation mutation);
bool ParseMutation(const std::string& name, Mutation& mutation);

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
  bool OneIn(size_t n) { return Below(n) == 0; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  uint64_t state_;
};

// A seed for one named thing and a number (FNV-1a of the name, mixed).
uint64_t SeedFor(const std::string& name, uint64_t number);

struct Mutated {
  Bytes bytes;                      // the archive, or the last volume of a split one
  std::vector<Bytes> earlierVolumes;  // .z01, .z02, ... of a split archive
  std::string what;                 // what was done, for the case's description
};

// The seed alone decides: Truncate and CutData take it as the index of a
// boundary (and which side of it), every other mutation as a random stream.
Mutated Mutate(const Bytes& archive, Mutation mutation, uint64_t seed);

// How many seeds Truncate and CutData need to visit every boundary of this archive.
size_t BoundarySeeds(const Bytes& archive, Mutation mutation);

}  // namespace hostile
