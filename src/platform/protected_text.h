// A password kept in memory only in protected form: the whole 256-byte block
// is encrypted with the system's in-process memory protection, or, where that
// is missing, scrambled with a key bound to the process. Plain copies handed
// out by GetText are wiped by their users with WipeBuffer once they served.
#pragma once
#include <cstddef>

class ProtectedText {
 public:
  static constexpr size_t kChars = 128;  // 127 characters and the terminator

  ProtectedText() = default;
  ~ProtectedText() { Clear(); }
  // The protected form stays valid within the process, so a byte copy is fine.
  ProtectedText(const ProtectedText&) = default;
  ProtectedText& operator=(const ProtectedText&) = default;

  // An empty text (or null) leaves the store empty.
  void SetText(const wchar_t* plain);
  // Plain text into out (size in characters); empty when nothing is held.
  void GetText(wchar_t* out, size_t size) const;
  bool IsPresent() const { return present; }
  void Clear();

 private:
  wchar_t text[kChars] = {};
  bool present = false;
};

// Fills bytes with zeros in a way the optimiser may not drop.
void WipeBuffer(void* data, size_t bytes);
// Protects or unprotects a buffer in place (its length is used rounded down to
// 16 bytes by the system functions, whole by the fallback scramble).
void ProtectBuffer(void* data, size_t bytes, bool protect);

// Called when the system's memory protection fails; it must not return (the
// program reports and aborts the run). Set once at start-up.
using ProtectionFailureHandler = void (*)(bool protecting);
void SetProtectionFailureHandler(ProtectionFailureHandler handler);
// What ProtectBuffer calls when the protection fails: the handler, then, if
// it returned, the end of the process.
[[noreturn]] void FailProtection(bool protecting);
