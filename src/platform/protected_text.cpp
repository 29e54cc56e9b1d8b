// The password store: the text is held only in protected form, plain copies
// are handed out on request and wiped by their users. How a buffer is
// protected is the platform's part (protect_memory_*.cpp).
#include "platform/protected_text.h"

#include <cstdlib>
#include <cstring>

#include "platform/wide_text.h"

namespace {

ProtectionFailureHandler failureHandler;

}  // namespace

void SetProtectionFailureHandler(ProtectionFailureHandler handler) { failureHandler = handler; }

void FailProtection(bool protecting) {
  if (failureHandler != nullptr) failureHandler(protecting);
  // Without a handler nothing may go on with a store in an unknown state.
  std::abort();
}

void WipeBuffer(void* data, size_t bytes) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (bytes-- > 0) *p++ = 0;
}

void ProtectedText::SetText(const wchar_t* plain) {
  Clear();
  if (plain == nullptr || plain[0] == 0) return;
  size_t length = TextLength(plain);
  size_t count = length + 1 < kChars ? length + 1 : kChars;
  std::memcpy(text, plain, count * sizeof(wchar_t));
  present = true;
  // A failed protection aborts the run, but the log stays open afterwards:
  // the plain copy must not stay behind in the store meanwhile.
  struct WipeUnlessProtected {
    ProtectedText* store;
    bool protectedNow = false;
    ~WipeUnlessProtected() {
      if (!protectedNow) store->Clear();
    }
  } guard{this};
  ProtectBuffer(text, sizeof(text), true);
  guard.protectedNow = true;
}

void ProtectedText::GetText(wchar_t* out, size_t size) const {
  if (size == 0) return;
  if (!present) {
    out[0] = 0;
    return;
  }
  size_t count = size < kChars ? size : kChars;
  std::memcpy(out, text, count * sizeof(wchar_t));
  ProtectBuffer(out, (size * sizeof(wchar_t)) & ~size_t{15}, false);
  out[size - 1] = 0;
}

void ProtectedText::Clear() {
  present = false;
  WipeBuffer(text, sizeof(text));
}
