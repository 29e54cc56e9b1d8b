// Writes the archive member by member through a sink: local header and data
// as each member comes, the central directory and the end record (with the
// setup script as its comment) at the end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mksfx/aes_encryption.h"
#include "mksfx/archive_sink.h"
#include "mksfx/deflate_codec.h"
#include "mksfx/member_encryption.h"
#include "mksfx/payload.h"
#include "mksfx/zip_records.h"

namespace mksfx {

struct WriterOptions {
  int level = 9;  // 0 stores every member
  Deflater deflater = DefaultDeflater();
  std::string password;  // empty: no encryption
  bool aes = false;      // with a password: AES-256 members instead of the traditional cipher
  // Fixed times (fixedTime for every member, DOS fields in UTC) and fixed
  // encryption headers and salts, so that one input always gives the same bytes.
  bool reproducible = false;
  int64_t fixedTime = 315532800;  // 1980-01-01 00:00:00 UTC, the first DOS moment
};

class ZipWriter {
 public:
  ZipWriter(ArchiveSink& sink, const WriterOptions& options);

  // A file (with its content) or a folder of a payload folder.
  void AddItem(const PayloadItem& item, const Bytes& content);
  // A member of a .zip payload; zip holds the source archive.
  void AddCopied(const CopiedMember& member, const Bytes& zip);
  // The central directory and the end record; comment is the script in the
  // code page the stub reads it with. Returns the number of volumes.
  uint32_t Finish(const Bytes& comment);

  size_t Members() const { return members_.size(); }
  uint64_t PlainBytes() const { return plainBytes_; }
  uint64_t StoredBytes() const { return storedBytes_; }

 private:
  void CheckRoom(const std::string& name, uint64_t size) const;

  ArchiveSink& sink_;
  WriterOptions options_;
  HeaderRandom random_;
  SaltSource salts_;
  std::vector<MemberRecord> members_;
  uint64_t plainBytes_ = 0;
  uint64_t storedBytes_ = 0;
};

// The DOS fields of a moment in UTC (reproducible builds do not depend on
// the time zone of the machine that builds them).
DosStamp UtcDosStamp(int64_t seconds);

}  // namespace mksfx
