// The grammar of the setup script, with no operating-system service: where
// the script sits at the end of the module file, how a line splits into a
// command name and a value, how a multi-line block is gathered, how a value
// splits into comma-separated fields, and the escapes of question texts.
// Environment expansion of values is handed in as a callback, so this part
// builds and runs on any host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/zip/end_record_search.h"

// Script lines and fields are read into buffers of this many characters,
// terminator included; a longer physical line is cut at 4095.
constexpr size_t kScriptLineChars = 4096;
// A block buffer, terminator included, and the most a block may hold.
constexpr size_t kScriptBlockChars = 65536;
constexpr size_t kScriptBlockLimit = 65531;
// The tail of the module file searched for the script's end record: the
// archive reader's window, so that both find the same record.
constexpr size_t kScriptSearchBytes = kEndRecordWindow;
// The longest script read whole: an archive comment holds at most 65535
// bytes, and the window reaches far enough back for its end record and all
// of it (counted from where a signature's table starts, so signing takes
// nothing away).
constexpr size_t kLongestScriptBytes = 65535;
static_assert(kScriptSearchBytes >= kLongestScriptBytes + 22);
// A value list holds at most this many fields.
constexpr int kScriptFieldCount = 6;

// data[0..n) are the last bytes of the file (up to its signed end). Finds
// the archive's end record there as the archive reader does
// (ChooseEndRecord) and, when its comment is not empty, sets *start to the
// offset of the comment's first byte and *length to its length, cut to the
// bytes present. False when there is no record or its comment is empty.
bool FindScriptComment(const uint8_t* data, size_t n, size_t* start, size_t* length);

// Replaces a value by its expanded form in out (outSize characters); false
// leaves the value as it was read.
using ExpandValueFn = bool (*)(const wchar_t* text, wchar_t* out, size_t outSize);

// Reads one line from pos. With a value buffer the first '=' ends the name
// (setting *hadEquals) and the rest is the value, passed through expand when
// one is given; without one the whole line goes to name. Nothing is trimmed.
// A line ends at LF, at CR (which also swallows the character after it) or at
// the end of the text; after capacity - 1 characters taken (the '=' counts)
// it is cut, *wasCut is set and the rest is the next line. hadEquals and
// wasCut may be null; capacity is at least 2.
// Returns the position after the line, or null when pos is null or at the end.
const wchar_t* ReadScriptLine(const wchar_t* pos, wchar_t* name, wchar_t* value, bool* hadEquals,
                              bool* wasCut, size_t capacity, ExpandValueFn expand = nullptr);

// Gathers the lines after a Text or License line into one text on the heap
// (kScriptBlockChars, release with free), each line ended by CR LF with its
// trailing spaces dropped. An opening line starting with '{' is skipped, a
// line starting with '}' ends the block (and is consumed); a line that would
// pass the limit is consumed and ends the block. *pos moves past what was
// read (to the terminator when the script is exhausted). Null when memory
// runs out.
wchar_t* ReadScriptBlock(const wchar_t** pos);

// Copies the next comma-separated field of a value into field (size
// characters, at least 1). Quotes group text that holds commas and vanish;
// two quotes stand for one; "" alone is an empty field; an unmatched quote is
// an ordinary character. Blanks after a comma are skipped. Returns where the
// next field starts (the end of the value after the last field), or null
// with an empty field when pos is null or at the end.
const wchar_t* SplitScriptFields(const wchar_t* pos, wchar_t* field, size_t size = kScriptLineChars);

// In place: "\\" becomes '\', "\n" a line feed; any other backslash stays
// with the character after it.
void ExpandBackslashEscapes(wchar_t* text);
