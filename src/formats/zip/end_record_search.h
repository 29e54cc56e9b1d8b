// Which end-of-central-directory record is the archive's. The record is
// looked for backwards from the end of the file (for a signed program, from
// the start of its certificate table), and its signature can also occur
// inside the archive comment: a comment may hold a whole archive of its own.
// The archive reader and the script reader both take the record chosen here,
// so the script always belongs to the archive that is extracted.
#pragma once
#include <cstddef>
#include <cstdint>

// The bytes in front of the end that are searched: the record (22 bytes)
// with the longest comment (65535), and some room.
constexpr size_t kEndRecordWindow = 66000;
constexpr size_t kEndRecordBytes = 22;

// tail: the last n bytes of the file. Returns the offset in tail of the
// record that counts, or -1 when there is none. A record fits when its
// comment reaches exactly to the end, or to fewer than eight zero bytes in
// front of it (the alignment a signing tool adds before its table). Of the
// records that fit, the one furthest from the end wins: any later one lies
// inside its comment. When none fits, the record nearest to the end wins, so
// an archive with stray bytes after it still opens.
int64_t ChooseEndRecord(const uint8_t* tail, size_t n);
