// A name the staged output and its commit hold on to: owned UTF-16 text,
// always terminated, so it goes to FileSystem as it is.
//
// Why not a std::u16string: the runtime library carries prebuilt string code
// only for char and wchar_t, so every char16_t string operation used would be
// compiled into the stub; and wchar_t strings are off limits to portable code
// (platform/wide_text.h). This holds the few operations the staging needs.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class WideName {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  WideName() : chars_(1, 0) {}
  // Implicit, so a literal stands for a name where one is expected.
  WideName(const wchar_t* text);   // NOLINT(google-explicit-constructor)
  WideName(const char16_t* text);  // NOLINT(google-explicit-constructor)
  WideName(const wchar_t* text, size_t count);

  const wchar_t* get() const { return chars_.data(); }
  size_t size() const { return chars_.size() - 1; }
  bool empty() const { return chars_.size() == 1; }
  wchar_t operator[](size_t index) const { return chars_[index]; }

  void Push(wchar_t c);
  void Push(const wchar_t* text);
  void Push(const WideName& text) { Push(text.get()); }
  void MakeEmpty();

  // The first code units of the name, count at most.
  WideName Prefix(size_t count) const;
  // Where c is at or after from, or kNone; LastIndexOf: its last place.
  size_t IndexOf(wchar_t c, size_t from = 0) const;
  size_t LastIndexOf(wchar_t c) const;

  // For the tests, which hold names as std::u16string.
  operator std::u16string() const {  // NOLINT(google-explicit-constructor)
    return std::u16string(chars_.begin(), chars_.end() - 1);
  }

 private:
  std::vector<wchar_t> chars_;  // terminated
};

bool operator==(const WideName& a, const WideName& b);
inline bool operator!=(const WideName& a, const WideName& b) { return !(a == b); }
// Ordinal, by unsigned code unit.
bool operator<(const WideName& a, const WideName& b);
