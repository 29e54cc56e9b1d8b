// Bounded printf-style formatting of the native build. The host runtime's
// wide printf assumes a 32-bit wchar_t and reads %s as a narrow string, so
// the conversions the program uses are done here by hand: %s and %ls (wide
// strings), %c (a wide character), %d %i %u %x %X with an optional '0' flag,
// a width and the l, ll and z sizes, and %%. Any other conversion is copied
// to the output as it stands and takes no argument, since its type is not
// known here.
#include <climits>
#include <cstdint>

#include "platform/strings.h"
#include "platform/wide_text.h"

namespace {

// Fills dest while there is room for the character and a terminator, and
// remembers when something did not fit.
class Output {
 public:
  Output(wchar_t* dest, size_t size) : dest_(dest), size_(size) {}

  void Put(wchar_t c) {
    if (used_ + 1 < size_) {
      dest_[used_++] = c;
    } else {
      cut_ = true;
    }
  }
  void PutRun(wchar_t c, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(c);
  }
  void PutChars(const wchar_t* from, const wchar_t* to) {
    for (; from != to; ++from) Put(*from);
  }

  int Finish() {
    dest_[used_] = 0;
    if (cut_ || used_ > static_cast<size_t>(INT_MAX)) return -1;
    return static_cast<int>(used_);
  }

 private:
  wchar_t* dest_;
  size_t size_;
  size_t used_ = 0;
  bool cut_ = false;
};

enum class Size { kInt, kLong, kLongLong, kSize };

// One conversion as read from the format.
struct Conversion {
  bool zeroPad = false;
  size_t width = 0;
  Size size = Size::kInt;
  wchar_t kind = 0;
};

// No output can be wider than the buffer, so widths are capped well above
// any buffer size and the count cannot overflow.
constexpr size_t kMaxWidth = 1u << 20;

void PutPadded(Output& out, const wchar_t* text, size_t length, size_t width) {
  if (width > length) out.PutRun(L' ', width - length);
  out.PutChars(text, text + length);
}

void PutNumber(Output& out, const Conversion& conversion, uint64_t magnitude, bool negative) {
  const wchar_t* digitSet = conversion.kind == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";
  const unsigned base = conversion.kind == L'x' || conversion.kind == L'X' ? 16 : 10;
  wchar_t digits[24];
  size_t count = 0;
  do {
    digits[count++] = digitSet[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);

  const size_t length = count + (negative ? 1 : 0);
  const size_t padding = conversion.width > length ? conversion.width - length : 0;
  if (!conversion.zeroPad) out.PutRun(L' ', padding);
  if (negative) out.Put(L'-');
  // Zeros go between the sign and the digits: "%04d" of -5 is "-005".
  if (conversion.zeroPad) out.PutRun(L'0', padding);
  while (count > 0) out.Put(digits[--count]);
}

void PutSigned(Output& out, const Conversion& conversion, va_list* args) {
  int64_t value = 0;
  switch (conversion.size) {
    case Size::kInt:
      value = va_arg(*args, int);
      break;
    case Size::kLong:
      value = va_arg(*args, long);
      break;
    case Size::kLongLong:
      value = va_arg(*args, long long);
      break;
    case Size::kSize:
      value = va_arg(*args, ptrdiff_t);
      break;
  }
  // Through unsigned arithmetic, so the most negative value has a magnitude.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  PutNumber(out, conversion, magnitude, value < 0);
}

void PutUnsigned(Output& out, const Conversion& conversion, va_list* args) {
  uint64_t value = 0;
  switch (conversion.size) {
    case Size::kInt:
      value = va_arg(*args, unsigned);
      break;
    case Size::kLong:
      value = va_arg(*args, unsigned long);
      break;
    case Size::kLongLong:
      value = va_arg(*args, unsigned long long);
      break;
    case Size::kSize:
      value = va_arg(*args, size_t);
      break;
  }
  PutNumber(out, conversion, value, false);
}

// Reads the conversion that begins after a '%'; returns where its kind
// character is (the terminator when the format ends inside it).
const wchar_t* ReadConversion(const wchar_t* p, Conversion& conversion) {
  if (*p == L'0') {
    conversion.zeroPad = true;
    ++p;
  }
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    conversion.width = conversion.width * 10 + static_cast<size_t>(*p - L'0');
    if (conversion.width > kMaxWidth) conversion.width = kMaxWidth;
  }
  if (p[0] == L'l' && p[1] == L'l') {
    conversion.size = Size::kLongLong;
    p += 2;
  } else if (*p == L'l') {
    conversion.size = Size::kLong;
    ++p;
  } else if (*p == L'z') {
    conversion.size = Size::kSize;
    ++p;
  }
  conversion.kind = *p;
  return p;
}

// Writes one conversion; false when it is not one this formatter knows.
bool PutConversion(Output& out, const Conversion& conversion, va_list* args) {
  const bool textSize = conversion.size == Size::kInt || conversion.size == Size::kLong;
  switch (conversion.kind) {
    case L'd':
    case L'i':
      PutSigned(out, conversion, args);
      return true;
    case L'u':
    case L'x':
    case L'X':
      PutUnsigned(out, conversion, args);
      return true;
    case L's': {
      if (!textSize) return false;
      const wchar_t* text = va_arg(*args, const wchar_t*);
      if (text == nullptr) text = L"(null)";
      PutPadded(out, text, TextLength(text), conversion.width);
      return true;
    }
    case L'c': {
      if (!textSize) return false;
      // A wchar_t argument arrives promoted to int.
      const wchar_t c = static_cast<wchar_t>(va_arg(*args, int));
      PutPadded(out, &c, 1, conversion.width);
      return true;
    }
    case L'%':
      out.Put(L'%');
      return true;
    default:
      return false;
  }
}

}  // namespace

int FormatTextV(wchar_t* dest, size_t size, const wchar_t* format, va_list args) {
  if (size == 0) return -1;
  Output out(dest, size);
  // The conversions take their arguments through a pointer to this copy, so
  // each one sees where the previous one left off on every ABI.
  va_list rest;
  va_copy(rest, args);
  const wchar_t* p = format;
  while (*p != 0) {
    if (*p != L'%') {
      out.Put(*p++);
      continue;
    }
    Conversion conversion;
    const wchar_t* kind = ReadConversion(p + 1, conversion);
    if (*kind == 0) {
      // The format ends inside a conversion: the rest is text.
      out.PutChars(p, kind);
      break;
    }
    if (!PutConversion(out, conversion, &rest)) out.PutChars(p, kind + 1);
    p = kind + 1;
  }
  va_end(rest);
  return out.Finish();
}

int FormatText(wchar_t* dest, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = FormatTextV(dest, size, format, args);
  va_end(args);
  return written;
}
