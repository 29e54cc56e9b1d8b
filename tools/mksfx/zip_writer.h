// Writes the archive member by member through a sink: local header and data
// as each member comes, the central directory and the end record (with the
// setup script as its comment) at the end. Members are read in pieces, so a
// payload of any size passes through a bounded amount of memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mksfx/aes_encryption.h"
#include "mksfx/archive_sink.h"
#include "mksfx/deflate_codec.h"
#include "mksfx/member_encryption.h"
#include "mksfx/payload.h"
#include "mksfx/zip_records.h"

namespace mksfx {

// Members up to this size are compressed whole in memory, by the chosen
// deflater; larger ones in pieces by zlib, through a scratch file.
constexpr uint64_t kWholeMemberLimit = uint64_t{16} << 20;

// Where a member's bytes come from. A member too large to hold is read more
// than once: for its CRC and size, then to be written.
class MemberSource {
 public:
  virtual ~MemberSource() = default;
  // Up to count bytes, 0 at the end.
  virtual size_t Read(unsigned char* buffer, size_t count) = 0;
  // Back to the first byte.
  virtual void Rewind() = 0;
};

// A file on the host as a member's source.
class FileSource final : public MemberSource {
 public:
  explicit FileSource(const std::string& path) : file_(path) {}
  size_t Read(unsigned char* buffer, size_t count) override { return file_.Read(buffer, count); }
  void Rewind() override { file_.Seek(0); }

 private:
  InputFile file_;
};

struct WriterOptions {
  int level = 9;  // 0 stores every member
  Deflater deflater = DefaultDeflater();
  std::string password;  // empty: no encryption
  bool aes = false;      // with a password: AES-256 members instead of the traditional cipher
  // Fixed times (fixedTime for every member, DOS fields in UTC) and fixed
  // encryption headers and salts, so that one input always gives the same bytes.
  bool reproducible = false;
  int64_t fixedTime = 315532800;  // 1980-01-01 00:00:00 UTC, the first DOS moment
  uint64_t wholeMemberLimit = kWholeMemberLimit;
  // The scratch file larger members are compressed into before they are
  // written (their sizes and CRC go in front of their data); removed after
  // each member.
  std::string scratchPath;
};

class ZipWriter {
 public:
  ZipWriter(ArchiveSink& sink, const WriterOptions& options);

  // A file (with its content) or a folder (content null) of a payload folder.
  void AddItem(const PayloadItem& item, MemberSource* content);
  // A member of a .zip payload, copied in pieces from zip.
  void AddCopied(const CopiedMember& member, InputFile& zip);
  // The central directory and the end record; comment is the script in the
  // code page the stub reads it with. Returns the number of volumes.
  uint32_t Finish(const Bytes& comment);

  size_t Members() const { return members_.size(); }
  uint64_t PlainBytes() const { return plainBytes_; }
  uint64_t StoredBytes() const { return storedBytes_; }

 private:
  // What a member's stored bytes are before any encryption: read whole or
  // compressed into the scratch file. Sets the record's CRC, sizes, method.
  struct Packed;
  void Pack(const PayloadItem& item, MemberSource& content, MemberRecord& m, Packed& packed);
  void PackInPieces(const PayloadItem& item, MemberSource& content, MemberRecord& m, Packed& packed);
  std::unique_ptr<MemberCipher> MakeCipher(MemberRecord& m, MemberSource& stored);
  // The buffer members pass through in pieces.
  unsigned char* Buffer();

  ArchiveSink& sink_;
  WriterOptions options_;
  HeaderRandom random_;
  SaltSource salts_;
  std::vector<MemberRecord> members_;
  uint64_t plainBytes_ = 0;
  uint64_t storedBytes_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
};

// The DOS fields of a moment in UTC (reproducible builds do not depend on
// the time zone of the machine that builds them).
DosStamp UtcDosStamp(int64_t seconds);

}  // namespace mksfx
