// The one place where a failure kind becomes a localized log line: the kind
// picks a string-table text and which of the record's texts fill it.
#include <cstdarg>

#include "resources/resource_ids.h"
#include "app/exit_status.h"
#include "ui/message_table.h"
#include "ui/reporting.h"

namespace {

// Which record text fills the format's one %s.
enum Argument { ARG_NONE, ARG_TEXT1, ARG_TEXT2, ARG_TEXT2_TEXT3 };

struct KindText {
  int kind;
  unsigned number;  // string-table number
  Argument argument;
};

constexpr KindText kKindTexts[] = {
    {3, IDS_CRC_FAILED, ARG_TEXT2},
    {4, IDS_CRC_FAILED_ENCRYPTED, ARG_TEXT2},
    {5, IDS_CRC_FAILED_PACKED, ARG_TEXT2},
    {6, IDS_WRONG_PASSWORD, ARG_NONE},
    {7, IDS_OUT_OF_MEMORY, ARG_NONE},
    {8, IDS_CANNOT_OPEN, ARG_TEXT2},
    {9, IDS_CANNOT_CREATE, ARG_TEXT2},
    {10, IDS_CLOSE_ERROR, ARG_TEXT1},
    {11, IDS_SEEK_ERROR, ARG_TEXT1},
    {12, IDS_READ_ERROR, ARG_TEXT2},
    {13, IDS_WRITE_ERROR, ARG_TEXT2},
    {17, IDS_CANNOT_COPY, ARG_TEXT2_TEXT3},
    {19, IDS_CANNOT_CREATE_FOLDER, ARG_TEXT2},
    {20, IDS_CANNOT_SYMLINK, ARG_TEXT2},
    {21, IDS_CANNOT_HARDLINK, ARG_TEXT1},
    {22, IDS_NEED_ADMIN, ARG_NONE},
    {23, IDS_ARCHIVE_DAMAGED, ARG_NONE},
    {24, IDS_HEADER_BROKEN, ARG_NONE},
    {25, IDS_MAIN_HEADER_BROKEN, ARG_NONE},
    {26, IDS_FILE_HEADER_BROKEN, ARG_TEXT2},
    {27, IDS_MSG_1135, ARG_NONE},
    {28, IDS_MSG_1136, ARG_NONE},
    {29, IDS_MSG_1137, ARG_TEXT2},
    {31, IDS_UNKNOWN_METHOD, ARG_TEXT2},
    {32, IDS_UNKNOWN_ENCRYPTION, ARG_TEXT2},
    {55, IDS_UNEXPECTED_END, ARG_NONE},
    {56, IDS_UNKNOWN_FORMAT, ARG_NONE},
    {57, IDS_COMMENT_BROKEN, ARG_NONE},
    {58, IDS_MSG_1030, ARG_TEXT2},
    {67, IDS_VOLUME_NOTE, ARG_NONE},
    {68, IDS_MISSING_VOLUME, ARG_NONE},
    {106, IDS_MSG_1110, ARG_NONE},
};

// ReportMessage takes a va_list; this builds one from the arguments.
void Report(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  ReportMessage(nullptr, format, args);
  va_end(args);
}

const wchar_t* OrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

}  // namespace

void FormatMessageRecord(const MessageRecord& record) {
  if (record.kind == 0 || record.kind == MSG_TEXT) {
    Report(L"%ls", OrEmpty(record.text1));
    return;
  }
  if (record.kind == MSG_COUNT_ONLY) {
    LogMessage(nullptr);
    return;
  }
  for (const KindText& entry : kKindTexts) {
    if (entry.kind != record.kind) continue;
    const wchar_t* format = LoadText(entry.number);
    switch (entry.argument) {
      case ARG_NONE: Report(format); break;
      case ARG_TEXT1: Report(format, OrEmpty(record.text1)); break;
      case ARG_TEXT2: Report(format, OrEmpty(record.text2)); break;
      case ARG_TEXT2_TEXT3: Report(format, OrEmpty(record.text2), OrEmpty(record.text3)); break;
    }
    return;
  }
  // Any other kind produces nothing.
}
