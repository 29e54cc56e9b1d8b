// The system's memory protection (Crypt32) for the password store, loaded
// once, from the system folder only, on the first request; without it a
// process-bound XOR scramble keeps the text from lying in memory verbatim.
#include "platform/protected_text.h"

#include <windows.h>

#include <cstring>

#include "platform/system_library.h"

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
    FindFunction(library, "CryptProtectMemory", protect);
    FindFunction(library, "CryptUnprotectMemory", unprotect);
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

void ProtectBuffer(void* data, size_t bytes, bool protect) {
  cryptFunctions.Load();
  MemoryProtectFn fn = protect ? cryptFunctions.protect : cryptFunctions.unprotect;
  if (fn != nullptr) {
    DWORD length = static_cast<DWORD>(bytes & ~size_t{15});
    if (!fn(data, length, kSameProcess)) {
      FailProtection(protect);
    }
    return;
  }
  unsigned base = GetCurrentProcessId() + kScrambleConstant;
  unsigned char* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < bytes; i++) p[i] ^= static_cast<unsigned char>(base + i);
}

