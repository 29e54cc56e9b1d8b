// A compact growable list of strings kept back to back in one buffer, with a
// read cursor. Used for the name masks of the extraction options and for the
// names of a batch of members.
#pragma once
#include <cstddef>
#include <cstdint>

class TextList {
 public:
  TextList() = default;
  ~TextList() { Clear(); }
  TextList(const TextList&) = delete;
  TextList& operator=(const TextList&) = delete;

  // A null text counts as an empty one. Running out of memory aborts.
  void Add(const wchar_t* text);
  void Rewind() { cursor = 0; }
  // The next string, or null after the last (the cursor then stays put).
  const wchar_t* Next();
  // As Next, copied with CopyBounded into size characters.
  bool NextCopy(wchar_t* destination, size_t size);
  void Clear();
  int Count() const { return count; }

 private:
  wchar_t* items = nullptr;  // owned; the strings with their terminators
  uint64_t used = 0;         // characters in use
  uint64_t capacity = 0;     // characters allocated
  uint64_t cursor = 0;       // index of the next string to read
  int count = 0;
};
