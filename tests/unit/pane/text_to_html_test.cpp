// The conversions of the text panes: which texts count as HTML, the document
// given to the browser, and the plain text of the fallback control. Each
// table runs with the locale comparison the program uses and with the ASCII
// folding of the portable build; both must agree on these tags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/pane/locale_tag_compare.h"
#include "ui/pane/text_to_html.h"
#include "resources/resource_ids.h"
#include "ui/message_table.h"

namespace {

// The frame of every document, written out here independently of the code.
const std::wstring kHead =
    L"<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
const std::wstring kStyle = L"<style>body{font-family:\"Arial\";font-size:12;}</style>";

std::wstring TakeText(wchar_t* heapText) {
  std::wstring result = heapText != nullptr ? heapText : L"(null)";
  std::free(heapText);
  return result;
}

struct Comparer {
  const char* name;
  TagComparer equals;
};
const Comparer kComparers[] = {{"locale", LocaleTagEquals}, {"ascii", AsciiTagEquals}};

std::wstring Document(const std::wstring& text, TagComparer equals = LocaleTagEquals) {
  return TakeText(BuildHtmlDocument(text.c_str(), equals));
}

std::wstring Plain(const std::wstring& text, TagComparer equals = LocaleTagEquals) {
  return TakeText(HtmlToPlainText(text.c_str(), equals));
}

struct LooksCase {
  const wchar_t* text;
  bool html;
};

TEST(LooksLikeHtml, NeedsAClosingTagOfAtMostSeventeenCharacters) {
  const std::wstring longest = L"a</" + std::wstring(17, L'x') + L">";
  const std::wstring tooLong = L"a</" + std::wstring(18, L'x') + L">";
  const LooksCase cases[] = {
      {L"testo </b> fine", true},
      {L"</>", true},                  // nothing between the slash and ">"
      {longest.c_str(), true},
      {tooLong.c_str(), false},
      {L"solo <b>grassetto", false},   // an opening tag alone
      {L"a </b", false},               // no ">"
      {L"a < /b>", false},             // "/" not right after "<"
      {L"fine </", false},             // at the very end
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeHtml(c.text), c.html) << "text: " << c.text;
}

struct DocumentCase {
  const wchar_t* name;
  std::wstring text;
  std::wstring document;
};

TEST(BuildHtmlDocument, WrapsHtmlAsIsAndMakesPlainTextPresentable) {
  const DocumentCase cases[] = {
      {L"blank line between words", L"uno\r\n\r\ndue", kStyle + kHead + L"uno<br>due</html>"},
      {L"single line end kept", L"uno\r\ndue", kStyle + kHead + L"uno\r\ndue</html>"},
      {L"three line ends, two breaks", L"a\r\n\r\n\r\nb", kStyle + kHead + L"a<br><br>b</html>"},
      {L"three spaces", L"uno   due", kStyle + kHead + L"uno &nbsp;&nbsp;due</html>"},
      {L"leading spaces kept without <html>", L"  testo", kStyle + kHead + L" &nbsp;testo</html>"},
      {L"own <html> after spaces", L"  <html><body>x</body></html>", kHead + L"<body>x</body></html>"},
      {L"own <HTML>, any case", L" <HTML><p>x</p></HTML>", kHead + L"<p>x</p></HTML>"},
      // Plain text is text: its markup characters are shown, never obeyed.
      {L"<html> in plain text is text", L"<html>ciao", kStyle + kHead + L"&lt;html>ciao</html>"},
      {L"markup characters of plain text", L"a & b < c > d <script>x()",
       kStyle + kHead + L"a &amp; b &lt; c > d &lt;script>x()</html>"},
      {L"closing tag: taken as HTML", L"<b>x</b>\r\n\r\ny  z", kHead + L"<b>x</b>\r\n\r\ny  z</html>"},
      {L"opening tag only: plain, tag shown", L"solo <b>grassetto\r\n\r\nfine  qui",
       kStyle + kHead + L"solo &lt;b>grassetto<br>fine &nbsp;qui</html>"},
      {L"empty text", L"", kStyle + kHead + L"</html>"},
      // The script joins the pieces of a Text given on several lines with
      // "<br>": in a plain text that one tag is kept, so the break shows.
      {L"break between plain pieces", L"uno<br>due  & tre", kStyle + kHead + L"uno<br>due &nbsp;&amp; tre</html>"},
      {L"break in any case", L"uno<BR>due", kStyle + kHead + L"uno<br>due</html>"},
      {L"a cut break tag is text", L"uno<br", kStyle + kHead + L"uno&lt;br</html>"},
      {L"a break with attributes is text", L"uno<br class=x>due", kStyle + kHead + L"uno&lt;br class=x>due</html>"},
  };
  for (const auto& comparer : kComparers) {
    for (const auto& c : cases) {
      EXPECT_EQ(Document(c.text, comparer.equals), c.document) << c.name << ", " << comparer.name;
    }
  }
}

struct PlainCase {
  const wchar_t* name;
  std::wstring text;
  std::wstring plain;
};

TEST(HtmlToPlainText, RemovesMarkupForTheFallbackControl) {
  const std::wstring nearEntity = L"a &" + std::wstring(18, L'x') + L"; b</i>";
  const std::wstring farEntity = L"a &" + std::wstring(19, L'x') + L"; b</i>";
  const PlainCase cases[] = {
      {L"paragraph end", L"uno</p>due", L"uno\r\n\r\ndue"},
      {L"line break tag", L"uno<br>due</b>", L"uno\r\ndue"},
      {L"line break tag in plain text", L"uno<br>due", L"uno\r\ndue"},
      {L"tags in any case", L"<P>uno</P>due<BR>tre", L"uno\r\n\r\ndue\r\ntre"},
      {L"entity between spaces", L"a &amp; b</i>", L"a b"},
      {L"ampersand without semicolon", L"a & b</i>", L"a & b"},
      {L"semicolon 19 after the ampersand", nearEntity, L"a b"},
      {L"semicolon 20 after the ampersand", farEntity, L"a &" + std::wstring(19, L'x') + L"; b"},
      {L"entities stay in plain text", L"a&b;c", L"a&b;c"},
      {L"HTML line ends become one space", L"riga1\r\nriga2</i>", L"riga1 riga2"},
      {L"no space at the start", L"\r\nx</i>", L"x"},
      {L"spaces and line ends collapse", L"a  \r\n b</i>", L"a b"},
      {L"plain line ends kept", L"riga1\r\nriga2", L"riga1\r\nriga2"},
      {L"plain spaces collapse too", L"uno   due", L"uno due"},
      {L"style block dropped", L"<style>b{x:1}</style>testo</i>", L"testo"},
      {L"unclosed style block", L"<style>b{x:1} testo", L""},
      {L"lone < up to the end", L"uno < due", L"uno "},
      {L"lone < up to the next >", L"a < b > c", L"a c"},
  };
  for (const auto& comparer : kComparers) {
    for (const auto& c : cases) {
      EXPECT_EQ(Plain(c.text, comparer.equals), c.plain) << c.name << ", " << comparer.name;
    }
  }
}

TEST(PaneTexts, BuiltInWelcomeTextIsHtml) {
  // As the start dialog builds it without a setup program: 171 to 176, each
  // after one space.
  std::wstring welcome;
  for (unsigned number = IDS_HELP_EXTRACT; number <= IDS_HELP_CREATE2; ++number) {
    welcome += L" ";
    welcome += LoadText(number);
  }
  ASSERT_NE(welcome.find(L"</li>"), std::wstring::npos) << "string table not linked?";
  EXPECT_TRUE(LooksLikeHtml(welcome.c_str()));

  std::wstring document = Document(welcome);
  EXPECT_EQ(document, kHead + welcome + L"</html>");

  std::wstring plain = Plain(welcome);
  EXPECT_EQ(plain.find_first_of(L"<>"), std::wstring::npos) << plain;
  EXPECT_EQ(plain.find(L"&agrave;"), std::wstring::npos) << plain;
  EXPECT_NE(plain.find(L"Premi il pulsante Estrai per iniziare"), std::wstring::npos) << plain;
  EXPECT_EQ(plain.find(L"  "), std::wstring::npos) << plain;
}

TEST(PaneTexts, PlainTextToHtmlTakesOverItsInput) {
  const wchar_t source[] = L"a  b\r\n\r\nc";
  auto* input = static_cast<wchar_t*>(std::malloc(sizeof(source)));
  ASSERT_NE(input, nullptr);
  std::copy(std::begin(source), std::end(source), input);
  wchar_t* html = PlainTextToHtml(input);
  ASSERT_NE(html, input);
  EXPECT_EQ(TakeText(html), kStyle + L"a &nbsp;b<br>c");
}

}  // namespace
