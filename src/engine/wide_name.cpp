/*
 * Holds text in a vector whose last element is a zero that the size leaves out; each change puts
 * that zero back, and searches stop before it.
 */
#include "engine/wide_name.h"

#include "platform/wide_text.h"

WideName::WideName(const wchar_t* text) : WideName(text, TextLength(text)) {}

WideName::WideName(const char16_t* text) : chars_(1, 0) {
  // Both are 16-bit UTF-16 code units here (wide_text.h).
  static_assert(sizeof(char16_t) == sizeof(wchar_t), "text is UTF-16");
  if (text != nullptr) {
    for (const char16_t* p = text; *p != 0; ++p) Push(static_cast<wchar_t>(*p));
  }
}

// The extra zeroed element is already the terminator; with count 0, text is not read.
WideName::WideName(const wchar_t* text, size_t count) : chars_(count + 1, 0) {
  if (count != 0) CopyChars(chars_.data(), text, count);
}

void WideName::Push(wchar_t c) {
  // Overwrites the old terminator, then adds a new one: {a, 0} becomes {a, c, 0}.
  chars_.back() = c;
  chars_.push_back(0);
}

void WideName::Push(const wchar_t* text) {
  if (text == nullptr) return;
  for (const wchar_t* p = text; *p != 0; ++p) Push(*p);
}

void WideName::MakeEmpty() {
  chars_.clear();
  chars_.push_back(0);
}

WideName WideName::Prefix(size_t count) const { return WideName(get(), count < size() ? count : size()); }

size_t WideName::IndexOf(wchar_t c, size_t from) const {
  for (size_t i = from; i < size(); ++i) {
    if (chars_[i] == c) return i;
  }
  return kNone;
}

size_t WideName::LastIndexOf(wchar_t c) const {
  // i stays one above the index tested, so the unsigned counter ends at 0 without wrapping.
  for (size_t i = size(); i > 0; --i) {
    if (chars_[i - 1] == c) return i - 1;
  }
  return kNone;
}

bool operator==(const WideName& a, const WideName& b) {
  return a.size() == b.size() && CompareChars(a.get(), b.get(), a.size()) == 0;
}

bool operator<(const WideName& a, const WideName& b) { return CompareText(a.get(), b.get()) < 0; }
