// TextList: strings back to back in one buffer that grows by a quarter plus 32
// characters, so adding many short names costs few reallocations.
#include "platform/text_list.h"

#include <cstdlib>
#include <new>

#include "platform/paths.h"
#include "platform/wide_text.h"

void TextList::Add(const wchar_t* text) {
  if (!text) text = L"";
  uint64_t length = TextLength(text) + 1;
  uint64_t at = used;
  used += length;
  if (used > capacity) {
    uint64_t grown = capacity + capacity / 4 + 32;
    if (grown < used) grown = used;
    void* bigger = std::realloc(items, static_cast<size_t>(grown) * sizeof(wchar_t));
    if (!bigger) {
      used = at;
      // The run that owns the list turns this into its memory error.
      throw std::bad_alloc();
    }
    items = static_cast<wchar_t*>(bigger);
    capacity = grown;
  }
  CopyChars(items + at, text, static_cast<size_t>(length));
  count += 1;
}

const wchar_t* TextList::Next() {
  if (cursor >= used) return nullptr;
  const wchar_t* text = items + cursor;
  cursor += TextLength(text) + 1;
  return text;
}

bool TextList::NextCopy(wchar_t* destination, size_t size) {
  const wchar_t* text = Next();
  if (!text) return false;
  CopyBounded(destination, text, size);
  return true;
}

void TextList::Clear() {
  std::free(items);
  items = nullptr;
  used = capacity = cursor = 0;
  count = 0;
}
