// The room a run needs on the destination's volume, asked for before anything
// is written. Members are counted in the order they are written, and only
// what will really be written counts:
//
// - a member that will be skipped (an existing file kept by -o- or
//   Overwrite=2, or one that update or freshen mode leaves because it is as
//   new as the member, or a missing one in freshen mode) needs nothing;
// - a new file needs its size;
// - a file that replaces an existing one is first written in full as a
//   temporary copy beside it, and the old file goes only once the copy is in
//   place: at that moment the volume holds both. Afterwards the run has used
//   the difference, which may be less than nothing and leaves room for the
//   members after it. A staged run (ExtractOptions::stageOutput) keeps every
//   old file until its commit, so there each replacing member counts in full
//   (CountSpace calls AddNew).
//
// The need is the highest point the running total reaches. An existing file
// whose fate a question will decide is counted as kept beside the new one,
// since the answer may be another name.
#pragma once
#include <cstdint>

class SpaceNeeded {
 public:
  void AddNew(uint64_t size) {
    Reach(size);
    net_ = Clamp(net_ + static_cast<int64_t>(Bounded(size)));
  }
  void AddReplacing(uint64_t size, uint64_t oldSize) {
    Reach(size);
    net_ = Clamp(net_ + static_cast<int64_t>(Bounded(size)) - static_cast<int64_t>(Bounded(oldSize)));
  }
  uint64_t Peak() const { return peak_; }

 private:
  // Sizes of 2^62 and above are damage, refused when the member is read;
  // here they only must not overflow: a total and a size held below 2^62
  // each add up to less than 2^63.
  static constexpr int64_t kLimit = int64_t{1} << 62;
  static uint64_t Bounded(uint64_t size) { return size < static_cast<uint64_t>(kLimit) ? size : kLimit - 1; }
  static int64_t Clamp(int64_t value) { return value > kLimit ? kLimit : value < -kLimit ? -kLimit : value; }

  // The running total while a file of this size is being written.
  void Reach(uint64_t size) {
    const int64_t during = Clamp(net_ + static_cast<int64_t>(Bounded(size)));
    if (during > 0 && static_cast<uint64_t>(during) > peak_) peak_ = static_cast<uint64_t>(during);
  }

  int64_t net_ = 0;    // bytes the members so far have added to the volume
  uint64_t peak_ = 0;  // the most it held above the start at any moment
};
