// The texts of the start and licence panes may be HTML or plain lines. These
// functions decide which a text is, wrap it into a whole HTML document for the
// browser control, and strip it to plain text for an ordinary edit control
// when there is no browser. Pure text work: no Windows header, so the same
// code runs under the native sanitizers and the fuzzer.
//
// Heap texts here come from std::malloc and are released with std::free.
#pragma once
#include <cstddef>

// True when the `length` characters at `text` spell `tag` without regard to
// case. The caller guarantees that `text` holds at least `length` characters.
using TagComparer = bool (*)(const wchar_t* text, const wchar_t* tag, size_t length);

// Folds ASCII letters only: the tags compared are all ASCII.
bool AsciiTagEquals(const wchar_t* text, const wchar_t* tag, size_t length);

// True if the text holds a closing tag: "</" with a ">" 2 to 19 characters
// after the "<".
bool LooksLikeHtml(const wchar_t* text);

// The whole document for the browser control: "<html>", the head that names
// UTF-8, the text (unless it brings its own "<html>": then only what follows
// that tag) and "</html>"; a text that does not look like HTML has its '<'
// and '&' made entities (all but those of "<br>", the break between the
// pieces of a script's Text) and goes through PlainTextToHtml. Null when
// memory is short.
wchar_t* BuildHtmlDocument(const wchar_t* text, TagComparer equals = AsciiTagEquals);

// Takes over a heap text and returns a new one with a style block in front,
// blank lines as "<br>" and the second and later spaces of a run as "&nbsp;".
// When memory is short the input comes back unchanged.
wchar_t* PlainTextToHtml(wchar_t* text);

// A new heap text without tags, style blocks or (in HTML) entities; "</p>"
// and "<br>" become line breaks, and runs of spaces collapse. Null when
// memory is short.
wchar_t* HtmlToPlainText(const wchar_t* text, TagComparer equals = AsciiTagEquals);
