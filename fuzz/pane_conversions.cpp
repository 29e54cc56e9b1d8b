// Fuzz target for the text pane's conversions: any text, no crash, no
// out-of-bounds access, and the fallback text never carries markup.
#include <cstdint>
#include <cstdlib>

#include "platform/wide_text.h"
#include "ui/pane/text_to_html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Most bytes pick from the characters the conversions look at, so short
  // inputs reach every branch; the rest pass through as characters.
  static const wchar_t kAlphabet[] = L"<>/&; \r\npbrstyleHTMLhtml";
  constexpr size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(wchar_t) - 1;
  auto* text = static_cast<wchar_t*>(std::malloc((size + 1) * sizeof(wchar_t)));
  if (text == nullptr) return 0;
  for (size_t i = 0; i < size; ++i) {
    text[i] = data[i] < 200 ? kAlphabet[data[i] % kAlphabetSize] : static_cast<wchar_t>(data[i]);
  }
  text[size] = 0;

  LooksLikeHtml(text);
  wchar_t* plain = HtmlToPlainText(text);
  if (plain != nullptr) {
    if (TextLength(plain) > size) std::abort();
    if (FindChar(plain, L'<') != nullptr) std::abort();
    if (FindText(plain, L"  ") != nullptr) std::abort();
  }
  std::free(plain);
  std::free(BuildHtmlDocument(text));
  std::free(PlainTextToHtml(text));  // takes the text over
  return 0;
}
