// Text to HTML and back, for the text panes. A script author writes Text and
// License either as HTML or as plain lines; a closing tag anywhere is taken as
// the sign of HTML. Plain text is made presentable for the browser (blank
// lines, runs of spaces); for the fallback edit control, HTML is stripped of
// tags and entities. Every output buffer is sized up front from the input
// length, and every write goes through a bounded appender, so a wrong size
// estimate cuts the text instead of overrunning the buffer.
#include "ui/pane/text_to_html.h"

#include <cstdint>
#include <cstdlib>

#include "platform/wide_text.h"

namespace {

constexpr wchar_t kCr = L'\r';
constexpr wchar_t kLf = L'\n';

// The fixed pieces of the document.
constexpr wchar_t kDocumentStart[] = L"<html>";
constexpr wchar_t kHeadStart[] = L"<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr wchar_t kHeadEnd[] = L"utf-8\"></head>";
constexpr wchar_t kDocumentEnd[] = L"</html>";
constexpr wchar_t kPlainStyle[] = L"<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr wchar_t kLineBreakTag[] = L"<br>";
constexpr wchar_t kHardSpace[] = L"&nbsp;";

// Tags the fallback understands.
constexpr wchar_t kParagraphEnd[] = L"</p>";
constexpr wchar_t kStyleStart[] = L"<style>";
constexpr wchar_t kStyleEnd[] = L"</style>";

// Room beyond the text: the document frame, or the style block.
constexpr size_t kFrameRoom = 256;
static_assert(sizeof(kDocumentStart) / sizeof(wchar_t) + sizeof(kHeadStart) / sizeof(wchar_t) +
                  sizeof(kHeadEnd) / sizeof(wchar_t) + sizeof(kDocumentEnd) / sizeof(wchar_t) <=
              kFrameRoom);
static_assert(sizeof(kPlainStyle) / sizeof(wchar_t) <= kFrameRoom);

// A closing tag is "</" and ">" with at most 17 characters between.
constexpr size_t kMinTagEnd = 2;   // "</>"
constexpr size_t kMaxTagEnd = 19;  // ">" 19 characters after "<"
// An entity's ";" lies within the 20 characters that begin at its "&".
constexpr size_t kMaxEntityEnd = 19;

template <size_t N>
constexpr size_t Length(const wchar_t (&)[N]) {
  return N - 1;
}

wchar_t* AllocateChars(size_t count) {
  if (count > SIZE_MAX / sizeof(wchar_t)) return nullptr;
  return static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));
}

// Appends into a buffer of fixed capacity (terminator included), always
// leaving room for the terminator. The sizes chosen by the callers make the
// cut unreachable; it is the guard against a wrong estimate.
class Appender {
 public:
  Appender(wchar_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void Put(wchar_t c) {
    if (used_ + 1 < capacity_) buffer_[used_++] = c;
  }
  void Put(const wchar_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) Put(text[i]);
  }
  template <size_t N>
  void Put(const wchar_t (&text)[N]) {
    Put(text, N - 1);
  }
  bool EndsWithSpace() const { return used_ > 0 && buffer_[used_ - 1] == L' '; }
  bool Empty() const { return used_ == 0; }
  void Terminate() { buffer_[used_] = 0; }

 private:
  wchar_t* buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

// Whether `tag` begins at text[at], without reading past text[length].
template <size_t N>
bool TagAt(const wchar_t* text, size_t length, size_t at, const wchar_t (&tag)[N], TagComparer equals) {
  constexpr size_t tagLength = N - 1;
  if (at > length || length - at < tagLength) return false;
  return equals(text + at, tag, tagLength);
}

bool IsLineBreak(const wchar_t* text, size_t length, size_t at) {
  return at + 1 < length && text[at] == kCr && text[at + 1] == kLf;
}

}  // namespace

bool AsciiTagEquals(const wchar_t* text, const wchar_t* tag, size_t length) {
  auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  for (size_t i = 0; i < length; ++i) {
    if (fold(text[i]) != fold(tag[i])) return false;
  }
  return true;
}

bool LooksLikeHtml(const wchar_t* text) {
  size_t length = TextLength(text);
  for (size_t i = 0; i + 1 < length; ++i) {
    if (text[i] != L'<' || text[i + 1] != L'/') continue;
    for (size_t k = kMinTagEnd; k <= kMaxTagEnd && i + k < length; ++k) {
      if (text[i + k] == L'>') return true;
    }
  }
  return false;
}

// A new heap text in which plain text's '<' and '&' are entities: a plain
// text stays text in the browser, whatever it holds. The one tag kept is
// "<br>": the script puts it between the pieces of a text given on several
// lines, and the break must show, as the fallback shows it. Null when
// memory is short.
wchar_t* EscapeMarkup(const wchar_t* text, size_t length, TagComparer equals) {
  constexpr wchar_t kLess[] = L"&lt;";
  constexpr wchar_t kAmpersand[] = L"&amp;";
  if (length > (SIZE_MAX / sizeof(wchar_t) - 1) / Length(kAmpersand)) return nullptr;
  const size_t capacity = Length(kAmpersand) * length + 1;
  wchar_t* escaped = AllocateChars(capacity);
  if (escaped == nullptr) return nullptr;
  Appender out(escaped, capacity);
  for (size_t i = 0; i < length; ++i) {
    if (TagAt(text, length, i, kLineBreakTag, equals)) {
      out.Put(kLineBreakTag);
      i += Length(kLineBreakTag) - 1;
    } else if (text[i] == L'<') {
      out.Put(kLess);
    } else if (text[i] == L'&') {
      out.Put(kAmpersand);
    } else {
      out.Put(text[i]);
    }
  }
  out.Terminate();
  return escaped;
}

wchar_t* BuildHtmlDocument(const wchar_t* text, TagComparer equals) {
  if (text == nullptr) text = L"";
  size_t length = TextLength(text);
  // Decided on the text as written: the frame added below holds "</head>"
  // and "</html>", which would make every text look like HTML.
  bool isHtml = LooksLikeHtml(text);
  wchar_t* escaped = nullptr;
  if (!isHtml) {
    escaped = EscapeMarkup(text, length, equals);
    if (escaped == nullptr) return nullptr;
    text = escaped;
    length = TextLength(escaped);
  }

  if (length > SIZE_MAX - kFrameRoom) {
    std::free(escaped);
    return nullptr;
  }
  size_t capacity = length + kFrameRoom;
  wchar_t* document = AllocateChars(capacity);
  if (document == nullptr) {
    std::free(escaped);
    return nullptr;
  }
  Appender out(document, capacity);
  out.Put(kDocumentStart);
  out.Put(kHeadStart);
  out.Put(kHeadEnd);

  size_t lead = 0;  // leading spaces, U+0020 only
  while (lead < length && text[lead] == L' ') ++lead;
  if (TagAt(text, length, lead, kDocumentStart, equals)) {
    // The text brings its own document: its "<html>" is replaced by ours
    // with the head, and its own end closes the document.
    size_t body = lead + Length(kDocumentStart);
    out.Put(text + body, length - body);
  } else {
    out.Put(text, length);
    out.Put(kDocumentEnd);
  }
  out.Terminate();
  std::free(escaped);

  if (!isHtml) document = PlainTextToHtml(document);
  return document;
}

wchar_t* PlainTextToHtml(wchar_t* text) {
  size_t length = TextLength(text);
  // Worst case: every character becomes "&nbsp;".
  if (length > (SIZE_MAX / sizeof(wchar_t) - kFrameRoom) / Length(kHardSpace)) return text;
  size_t capacity = Length(kHardSpace) * length + kFrameRoom;
  wchar_t* html = AllocateChars(capacity);
  if (html == nullptr) return text;

  Appender out(html, capacity);
  out.Put(kPlainStyle);
  size_t i = 0;
  while (i < length) {
    if (IsLineBreak(text, length, i) && IsLineBreak(text, length, i + 2)) {
      // n line breaks in a row give n - 1 "<br>": a blank line is a break,
      // a single line end is left to the browser (it shows as a space).
      while (IsLineBreak(text, length, i + 2)) {
        out.Put(kLineBreakTag);
        i += 2;
      }
      i += 2;
      continue;
    }
    if (text[i] == L' ' && i > 0 && text[i - 1] == L' ') {
      // The first space of a run stays breakable; the rest must not collapse.
      out.Put(kHardSpace);
    } else {
      out.Put(text[i]);
    }
    ++i;
  }
  out.Terminate();
  std::free(text);
  return html;
}

wchar_t* HtmlToPlainText(const wchar_t* text, TagComparer equals) {
  if (text == nullptr) text = L"";
  size_t length = TextLength(text);
  // The output never outgrows the input: "</p>" gives four characters for
  // four, "<br>" two for four, everything else one or none for one.
  if (length == SIZE_MAX) return nullptr;
  wchar_t* plain = AllocateChars(length + 1);
  if (plain == nullptr) return nullptr;
  bool isHtml = LooksLikeHtml(text);

  Appender out(plain, length + 1);
  size_t i = 0;
  while (i < length) {
    wchar_t c = text[i];
    if (c == L'<') {
      if (TagAt(text, length, i, kParagraphEnd, equals)) {
        out.Put(L"\r\n\r\n");
      } else if (TagAt(text, length, i, kLineBreakTag, equals)) {
        out.Put(L"\r\n");
      }
      // Anything from "<" to ">" is a tag, in plain text too; a style block
      // goes as a whole, since its rules are no text to show.
      size_t next = length;
      if (TagAt(text, length, i, kStyleStart, equals)) {
        for (size_t j = i; j < length; ++j) {
          if (TagAt(text, length, j, kStyleEnd, equals)) {
            next = j + Length(kStyleEnd);
            break;
          }
        }
      } else {
        for (size_t j = i; j < length; ++j) {
          if (text[j] == L'>') {
            next = j + 1;
            break;
          }
        }
      }
      i = next;
      continue;
    }
    if (isHtml && (c == kCr || c == kLf)) {
      // HTML line ends are white space.
      if (!out.Empty() && !out.EndsWithSpace()) out.Put(L' ');
      ++i;
      continue;
    }
    if (isHtml && c == L'&') {
      // Entities are dropped, not decoded; an "&" without a near ";" is text.
      size_t end = 0;
      for (size_t j = i + 1; j <= i + kMaxEntityEnd && j < length; ++j) {
        if (text[j] == L';') {
          end = j;
          break;
        }
      }
      if (end != 0) {
        i = end + 1;
        continue;
      }
    }
    if (c == L' ' && out.EndsWithSpace()) {
      ++i;
      continue;
    }
    out.Put(c);
    ++i;
  }
  out.Terminate();
  return plain;
}
