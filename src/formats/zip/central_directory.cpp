// Walking the central directory: one entry at a time, its name, extra field
// and comment read and the Unicode path block applied.
#include <cstdint>

#include "formats/zip/extra_fields.h"
#include "formats/zip/member_names.h"
#include "formats/zip/zip_fields.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"

// Puts the input on the first central header and proves it by its signature. LocateArchive relies
// on the result: after ZR_ERR or ZR_EOF it tries once more with an offset adjustment of 0, while
// ZR_BADERR ends the attempt at once.
ZipStatus ZipReader::SeekToCentralDirectory() {
  const EndRecord& e = end;
  const bool multiVolume = volumes.IsMultiVolume();
  if (multiVolume && e.centralDirectoryDisk != e.thisDisk) {
    if (!volumes.SwitchTo(e.centralDirectoryDisk, false)) return ZR_ERR;
  } else if (multiVolume && volumes.CurrentVolume() >= 0 && volumes.CurrentVolume() != e.thisDisk) {
    if (!volumes.SwitchTo(e.thisDisk, false)) return ZR_ERR;
    volumes.ForgetCurrentVolume();
  }
  ZipStatus seek = SeekToOffset(static_cast<int64_t>(e.centralDirectoryOffset));
  if (seek != ZR_OK) return seek;
  unsigned char signature[4];
  if (input.ReadBytes(signature, 4) != 4 || !HasSignature(signature, kCentralSignature)) return ZR_ERR;
  // Back onto the signature: the member loop reads it again.
  return SeekToOffset(static_cast<int64_t>(e.centralDirectoryOffset));
}

// Each call starts on a signature, which decides between another entry and the end of the walk.
// The last value returned is true only when a field after the fixed header failed.
CentralRead ZipReader::ReadCentralEntry(MemberEntry& entry, uint64_t entriesRead) {
  currentEntry = &entry;
  unsigned char signature[4];
  if (input.ReadBytes(signature, 4) < 4) return {CentralStep::Failed, ZR_EOF, false};
  if (!HasSignature(signature, kCentralSignature)) {
    // Only the low 16 bits are compared, so 65537 entries read agree with a stored count of 1. A
    // total of 0xFFFF turns the check off.
    if (static_cast<uint16_t>(end.totalEntries) != static_cast<uint16_t>(entriesRead) && end.totalEntries != 0xFFFF)
      return {CentralStep::CountWrong, ZR_BADERR, false};
    // The ZIP64 signature counts as an end only if ReadZip64EndRecord accepted such a record.
    const bool onEndRecord =
        HasSignature(signature, kEndSignature) || (zip64Seen && HasSignature(signature, kZip64EndSignature));
    return {onEndRecord ? CentralStep::End : CentralStep::MisplacedEnd, ZR_OK, false};
  }
  const ZipStatus header = ReadCentralHeader();
  if (header != ZR_OK) return {CentralStep::Failed, header, false};
  CentralHeader& c = central;
  // A name cut to fit only warns; any field cut short ends the walk.
  ZipStatus fields = ReadHeaderField(c.nameLength, FIELD_NAME, &c.flags, c.madeByHost);
  if (fields > ZR_WARN) return {CentralStep::Failed, fields, true};
  const ZipStatus extraField = ReadHeaderField(c.extraLength, FIELD_EXTRA, nullptr, 0);
  fields = CombineStatus(fields, extraField);
  if (extraField > ZR_WARN) return {CentralStep::Failed, fields, true};
  entry.nameCrc = nameCrc;
  const ExtraView extra = CurrentExtra(c.extraLength);
  ApplyCentralZip64(extra);
  ApplyAesToMethod(extra, c.method);
  // The comment must be passed over even though it is not kept, or the next call would not start
  // on a signature.
  const ZipStatus comment = ReadHeaderField(c.commentLength, FIELD_SKIP, nullptr, 0);
  fields = CombineStatus(fields, comment);
  if (comment > ZR_WARN) return {CentralStep::Failed, fields, true};
  // Done last, so an entry that fails earlier never gets the replacement name.
  ReplaceNameFromUnicodePath(CurrentExtra(c.extraLength));
  return {CentralStep::Entry, fields, false};
}

void ZipReader::ReplaceNameFromUnicodePath(ExtraView extra) {
  // A block whose stored CRC differs from nameCrc was made for another name; memberName then stays
  // as read.
  if (!FindUnicodePath(extra.bytes, extra.length, nameCrc, unicodePath, sizeof(unicodePath))) return;
  DecodeUtf8(unicodePath, memberName, kNameChars);
  PrecomposeName(memberName, kNameChars);
  // Source and destination are the same buffer, so the copy has to work in place.
  CopyWithBackslashes(memberName, memberName, kNameChars);
}
