// The certificate table is found through the program headers alone; its
// entries are then walked to see that they hold what the signing tools write:
// a quadword-aligned table, each signature's encoding followed only by the
// padding to a multiple of eight bytes, nothing after the last entry. Bytes
// appended to a signed file and covered by growing the table's size, and the
// certificate's own length with it, fail that walk; and whatever the walk
// says, nothing behind the table's start is ever read as the program's.
#include "platform/signed_extent.h"

#include "platform/little_endian.h"

namespace {

constexpr size_t kDosHeaderBytes = 64;
constexpr size_t kPeHeaderOffsetField = 0x3C;
// The signature, the file header and the longest optional header (PE32+ with
// sixteen data-directory entries).
constexpr size_t kHeaderBytes = 4 + 20 + 112 + 16 * 8;
constexpr size_t kOptionalHeaderStart = 4 + 20;
constexpr uint32_t kSecurityEntry = 4;
// More certificates than any signing tool writes (a second signature is
// nested inside the first): a table of many tiny entries is not a signature.
constexpr int kMostCertificates = 8;
// A signature in PKCS#7 form, the kind every signing tool writes.
constexpr uint32_t kSignedDataType = 2;

// Whether the entries from offset fill the table exactly up to end, and each
// signature fills its entry but for the alignment after it.
bool CertificatesFillTable(ExtentReader read, void* source, uint64_t offset, uint64_t end) {
  uint64_t at = offset;
  for (int n = 0; n < kMostCertificates && at < end; ++n) {
    // The entry's length, revision and type, and the start of its content.
    uint8_t entry[14];
    if (read(source, static_cast<int64_t>(at), entry, sizeof entry) != static_cast<int>(sizeof entry)) return false;
    const uint64_t length = Get32(entry);
    if (length < sizeof entry || length > end - at) return false;
    if (Get16(entry + 6) == kSignedDataType) {
      // A DER sequence: its length in one to four bytes after 0x81..0x84.
      if (entry[8] != 0x30 || entry[9] < 0x81 || entry[9] > 0x84) return false;
      const int lengthBytes = entry[9] - 0x80;
      uint64_t content = 0;
      for (int i = 0; i < lengthBytes; ++i) content = content << 8 | entry[10 + i];
      const uint64_t used = 8 + 2 + static_cast<uint64_t>(lengthBytes) + content;
      if (used > length || length - used >= 8) return false;
    }
    at += (length + 7) & ~uint64_t{7};
  }
  return at == end;
}

}  // namespace

SignedExtent FindSignedExtent(ExtentReader read, void* source, int64_t fileLength, int64_t* contentLength) {
  *contentLength = fileLength;
  uint8_t dos[kDosHeaderBytes];
  if (fileLength < 0 || read(source, 0, dos, sizeof dos) != static_cast<int>(sizeof dos) || dos[0] != 'M' ||
      dos[1] != 'Z')
    return SignedExtent::Unsigned;
  uint8_t pe[kHeaderBytes];
  const int got = read(source, Get32(dos + kPeHeaderOffsetField), pe, sizeof pe);
  if (got < static_cast<int>(kOptionalHeaderStart + 2) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
    return SignedExtent::Unsigned;
  const uint8_t* optional = pe + kOptionalHeaderStart;
  size_t countField = 0;
  size_t directory = 0;
  switch (Get16(optional)) {
    case 0x10B: countField = 92, directory = 96; break;    // PE32
    case 0x20B: countField = 108, directory = 112; break;  // PE32+
    default: return SignedExtent::Unsigned;
  }
  const size_t entry = directory + kSecurityEntry * 8;
  const size_t optionalSize = Get16(pe + 4 + 16);
  if (entry + 8 > optionalSize || kOptionalHeaderStart + entry + 8 > static_cast<size_t>(got) ||
      Get32(optional + countField) <= kSecurityEntry)
    return SignedExtent::Unsigned;
  const uint64_t offset = Get32(optional + entry);
  const uint64_t size = Get32(optional + entry + 4);
  if (offset == 0 && size == 0) return SignedExtent::Unsigned;
  if (offset % 8 != 0 || size % 8 != 0 || size == 0 || offset + size != static_cast<uint64_t>(fileLength) ||
      !CertificatesFillTable(read, source, offset, offset + size))
    return SignedExtent::Changed;
  *contentLength = static_cast<int64_t>(offset);
  return SignedExtent::Signed;
}
