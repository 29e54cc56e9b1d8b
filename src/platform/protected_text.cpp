// Protected password store. The system's memory protection (Crypt32) is
// loaded once, from the system folder only, on the first request; without it
// a process-bound XOR scramble keeps the text from lying in memory verbatim.
#include "platform/protected_text.h"

#include <windows.h>

#include <cstring>

#include "app/exit_status.h"
#include "app/ui_runtime.h"

namespace {

using MemoryProtectFn = BOOL(WINAPI*)(LPVOID, DWORD, DWORD);

// Loaded on first use and released when the process ends.
struct CryptFunctions {
  bool loadTried = false;
  HMODULE library = nullptr;
  MemoryProtectFn protect = nullptr;
  MemoryProtectFn unprotect = nullptr;

  void Load() {
    if (loadTried) return;
    loadTried = true;
    library = LoadSystemLibrary(L"Crypt32.dll");
    if (library == nullptr) return;
    protect = reinterpret_cast<MemoryProtectFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "CryptProtectMemory")));
    unprotect = reinterpret_cast<MemoryProtectFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "CryptUnprotectMemory")));
  }

  ~CryptFunctions() {
    protect = unprotect = nullptr;
    if (library != nullptr) FreeLibrary(library);
  }
};

CryptFunctions cryptFunctions;

constexpr DWORD kSameProcess = 0;              // CRYPTPROTECTMEMORY_SAME_PROCESS
constexpr unsigned kScrambleConstant = 0x5A3u;  // any value; the same both ways

}  // namespace

void WipeBuffer(void* data, size_t bytes) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (bytes-- > 0) *p++ = 0;
}

void ProtectBuffer(void* data, size_t bytes, bool protect) {
  cryptFunctions.Load();
  MemoryProtectFn fn = protect ? cryptFunctions.protect : cryptFunctions.unprotect;
  if (fn != nullptr) {
    DWORD length = static_cast<DWORD>(bytes & ~size_t{15});
    if (!fn(data, length, kSameProcess)) {
      exitStatus.ReportText(L"%s", protect ? L"CryptProtectMemory failed" : L"CryptUnprotectMemory failed");
      exitStatus.Abort(EXIT_FATAL);
    }
    return;
  }
  unsigned base = GetCurrentProcessId() + kScrambleConstant;
  unsigned char* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < bytes; i++) p[i] ^= static_cast<unsigned char>(base + i);
}

void ProtectedText::SetText(const wchar_t* plain) {
  Clear();
  if (plain == nullptr || plain[0] == 0) return;
  size_t length = wcslen(plain);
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
