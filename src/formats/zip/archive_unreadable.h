// What the reader throws when a read or a seek of the open archive fails:
// the bytes it was to hand on cannot be had, so nothing the run would do
// next can be trusted. Whoever runs the reader catches it and tells the
// user; the reader itself tells nobody.
#pragma once

#include "formats/texts/message_kinds.h"

struct ArchiveUnreadable {
  MessageKind kind;    // Read or Seek
  const wchar_t* path; // the archive or volume: the reader's own text, valid while the reader lives
};
