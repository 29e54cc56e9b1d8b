// TextList: strings back to back in one buffer that grows by a quarter plus 32
// characters, so adding many short names costs few reallocations.
#include "platform/text_list.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/paths.h"
#include "app/exit_status.h"

void TextList::Add(const wchar_t* text) {
  if (!text) text = L"";
  uint64_t length = std::wcslen(text) + 1;
  uint64_t at = used;
  used += length;
  if (used > capacity) {
    uint64_t grown = capacity + capacity / 4 + 32;
    if (grown < used) grown = used;
    void* bigger = std::realloc(items, static_cast<size_t>(grown) * sizeof(wchar_t));
    if (!bigger) {
      used = at;
      exitStatus.MemoryErrorAbort();
    }
    items = static_cast<wchar_t*>(bigger);
    capacity = grown;
  }
  std::memcpy(items + at, text, static_cast<size_t>(length) * sizeof(wchar_t));
  count += 1;
}

const wchar_t* TextList::Next() {
  if (cursor >= used) return nullptr;
  const wchar_t* text = items + cursor;
  cursor += std::wcslen(text) + 1;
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
