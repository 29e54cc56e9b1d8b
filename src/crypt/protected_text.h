// A password kept in memory only in a protected (scrambled) form. Plain
// copies handed out by GetText must be wiped by the caller with WipeBuffer.
#pragma once
#include <cstddef>

class ProtectedText {
 public:
  ProtectedText() = default;
  ~ProtectedText() { Clear(); }
  ProtectedText(const ProtectedText&) = delete;
  ProtectedText& operator=(const ProtectedText&) = delete;

  // Stores text (null stores nothing: the store becomes empty and unset).
  void SetText(const wchar_t* text);
  // Writes the plain text into out (size in characters, terminator included);
  // false when no text is stored.
  bool GetText(wchar_t* out, size_t size) const;
  // True when a text (possibly empty) is stored.
  bool IsSet() const { return isSet; }
  void Clear();

 private:
  static constexpr size_t kCapacity = 128;  // characters, terminator included
  wchar_t data[kCapacity] = {};
  bool isSet = false;
};

// Overwrites a buffer with zeros in a way the compiler may not drop.
void WipeBuffer(void* data, size_t bytes);
