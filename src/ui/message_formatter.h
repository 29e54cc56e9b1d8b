// The one place where a message kind becomes a localized log line in the
// start dialog: the kind picks a string-table text and which texts fill it.
#pragma once

#include "engine/exit_status.h"
#include "formats/texts/message_kinds.h"

void FormatMessageRecord(MessageKind kind, const wchar_t* text1, const wchar_t* text2,
                         const wchar_t* text3);
// A sink that formats every message into the start dialog's log.
MessageSink& WindowLog();
