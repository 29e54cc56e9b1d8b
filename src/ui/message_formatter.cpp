// The one place where a failure kind becomes a localized log line: the kind
// picks a string-table text and which of the record's texts fill it.
#include <cstdarg>

#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "ui/message_formatter.h"
#include "ui/message_table.h"
#include "ui/reporting.h"

namespace {

// Which record text fills the format's one %s.
enum Argument { ARG_NONE, ARG_TEXT1, ARG_TEXT2, ARG_TEXT2_TEXT3, ARG_TEXT1_TEXT2_TEXT3 };

// A row ties a kind to its text and to the record texts that text needs; FormatMessageRecord reads
// all three fields together once the kind matches.
struct KindText {
  MessageKind kind;
  unsigned number;  // string-table number
  // Must agree with the conversions in the string-table text, in number and order: they meet only
  // at run time, through a variable argument list.
  Argument argument;
};

// Searched from the front, and no kind appears twice, so the order of rows is free. Kind 3, for
// example, loads IDS_CRC_FAILED and fills it with text2. A row for a kind that FormatMessageRecord
// handles before the search would never be reached.
constexpr KindText kKindTexts[] = {
    {static_cast<MessageKind>(3), IDS_CRC_FAILED, ARG_TEXT2},
    {static_cast<MessageKind>(4), IDS_CRC_FAILED_ENCRYPTED, ARG_TEXT2},
    {static_cast<MessageKind>(5), IDS_CRC_FAILED_PACKED, ARG_TEXT2},
    {static_cast<MessageKind>(6), IDS_WRONG_PASSWORD, ARG_NONE},
    {static_cast<MessageKind>(7), IDS_OUT_OF_MEMORY, ARG_NONE},
    {static_cast<MessageKind>(8), IDS_CANNOT_OPEN, ARG_TEXT2},
    {static_cast<MessageKind>(9), IDS_CANNOT_CREATE, ARG_TEXT2},
    {static_cast<MessageKind>(10), IDS_CLOSE_ERROR, ARG_TEXT1},
    {static_cast<MessageKind>(11), IDS_SEEK_ERROR, ARG_TEXT1},
    {static_cast<MessageKind>(12), IDS_READ_ERROR, ARG_TEXT2},
    {static_cast<MessageKind>(13), IDS_WRITE_ERROR, ARG_TEXT2},
    {static_cast<MessageKind>(17), IDS_CANNOT_COPY, ARG_TEXT2_TEXT3},
    {static_cast<MessageKind>(19), IDS_CANNOT_CREATE_FOLDER, ARG_TEXT2},
    {static_cast<MessageKind>(20), IDS_CANNOT_SYMLINK, ARG_TEXT2},
    {static_cast<MessageKind>(21), IDS_CANNOT_HARDLINK, ARG_TEXT1},
    {static_cast<MessageKind>(22), IDS_NEED_ADMIN, ARG_NONE},
    {static_cast<MessageKind>(23), IDS_ARCHIVE_DAMAGED, ARG_NONE},
    {static_cast<MessageKind>(24), IDS_HEADER_BROKEN, ARG_NONE},
    {static_cast<MessageKind>(25), IDS_MAIN_HEADER_BROKEN, ARG_NONE},
    {static_cast<MessageKind>(26), IDS_FILE_HEADER_BROKEN, ARG_TEXT2},
    {static_cast<MessageKind>(27), IDS_MSG_1135, ARG_NONE},
    {static_cast<MessageKind>(28), IDS_MSG_1136, ARG_NONE},
    {static_cast<MessageKind>(29), IDS_MSG_1137, ARG_TEXT2},
    {static_cast<MessageKind>(31), IDS_UNKNOWN_METHOD, ARG_TEXT2},
    {static_cast<MessageKind>(32), IDS_UNKNOWN_ENCRYPTION, ARG_TEXT2},
    {static_cast<MessageKind>(55), IDS_UNEXPECTED_END, ARG_NONE},
    {static_cast<MessageKind>(56), IDS_UNKNOWN_FORMAT, ARG_NONE},
    {static_cast<MessageKind>(57), IDS_COMMENT_BROKEN, ARG_NONE},
    {static_cast<MessageKind>(58), IDS_MSG_1030, ARG_TEXT2},
    {static_cast<MessageKind>(67), IDS_VOLUME_NOTE, ARG_NONE},
    {static_cast<MessageKind>(68), IDS_MISSING_VOLUME, ARG_NONE},
    {static_cast<MessageKind>(70), IDS_MORE_THAN_DECLARED, ARG_TEXT2},
    {static_cast<MessageKind>(71), IDS_OVERLAPPING, ARG_TEXT2},
    {static_cast<MessageKind>(72), IDS_NO_SPACE, ARG_TEXT1_TEXT2_TEXT3},
    {static_cast<MessageKind>(73), IDS_VOLUME_MISSING, ARG_TEXT1},
    {static_cast<MessageKind>(75), IDS_COMMIT_FAILED, ARG_TEXT2},
    {static_cast<MessageKind>(106), IDS_MSG_1110, ARG_NONE},
};

// ReportMessage takes a va_list; this builds one from the arguments.
void Report(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  ReportMessage(nullptr, format, args);
  va_end(args);
}

// A null passed for a string conversion is undefined behaviour, so an absent text is printed as an
// empty one.
const wchar_t* OrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

// Borrows the caller's pointers without copying, so it must not outlive the call that built it.
// Any text may be null until OrEmpty is applied.
struct MessageRecord {
  MessageKind kind;
  const wchar_t* text1;
  const wchar_t* text2;
  const wchar_t* text3;
};

class WindowLogSink final : public MessageSink {
 public:
  void Log(MessageKind kind, const wchar_t* text1, const wchar_t* text2, const wchar_t* text3) override {
    FormatMessageRecord(kind, text1, text2, text3);
  }
};

}  // namespace

// Kinds with a form of their own are handled first and return; the rest are looked up in
// kKindTexts. The texts are used only during the call.
void FormatMessageRecord(MessageKind kind, const wchar_t* text1, const wchar_t* text2,
                         const wchar_t* text3) {
  const MessageRecord record{kind, text1, text2, text3};
  // The text is passed as an argument, not as the format, so a name such as "50%s" is logged as it
  // stands. It also bypasses LoadText and is never translated.
  if (static_cast<int>(kind) == 0 || kind == MessageKind::Text) {
    Report(L"%ls", OrEmpty(record.text1));
    return;
  }
  if (kind == MessageKind::CountOnly) {
    LogMessage(nullptr);
    return;
  }
  if (kind == MessageKind::NameChanged) {
    // A note: a plain line, which neither counts as an error of the run nor
    // changes its outcome. Two whole names fit.
    if (IsStopRequested()) return;
    wchar_t line[4608];
    FormatText(line, 4608, LoadText(IDS_NAME_CHANGED), OrEmpty(record.text2), OrEmpty(record.text3));
    AppendLog(false, line);
    return;
  }
  // Both kinds share one path and differ only in the string number; text1 fills either. Unlike the
  // name note above, these are logged even after a stop request.
  if (kind == MessageKind::UpdateFinished || kind == MessageKind::UpdateUndone) {
    // A note as well: the destination is whole again before this run starts.
    wchar_t line[4608];
    FormatText(line, 4608,
               LoadText(kind == MessageKind::UpdateFinished ? IDS_UPDATE_FINISHED : IDS_UPDATE_UNDONE),
               OrEmpty(record.text1));
    AppendLog(false, line);
    return;
  }
  for (const KindText& entry : kKindTexts) {
    if (entry.kind != record.kind) continue;
    // Loaded only after a match: every LoadText call takes the next buffer of a small ring, so the
    // pointer is used at once and not kept.
    const wchar_t* format = LoadText(entry.number);
    // A block translation with different conversions is rejected by FindExactTranslation, so the
    // row's choice of arguments holds for translated texts too.
    switch (entry.argument) {
      case ARG_NONE: Report(format); break;
      case ARG_TEXT1: Report(format, OrEmpty(record.text1)); break;
      case ARG_TEXT2: Report(format, OrEmpty(record.text2)); break;
      case ARG_TEXT2_TEXT3: Report(format, OrEmpty(record.text2), OrEmpty(record.text3)); break;
      case ARG_TEXT1_TEXT2_TEXT3:
        Report(format, OrEmpty(record.text1), OrEmpty(record.text2), OrEmpty(record.text3));
        break;
    }
    return;
  }
  // Any other kind produces nothing.
}

// The sink is built on the first call and lives until the process ends; callers get a reference
// and must not delete it.
MessageSink& WindowLog() {
  // Holds no state: every line goes to the start dialog's log.
  static WindowLogSink sink;
  return sink;
}
