// A small ZIP writer for the engine tests: local headers, member data,
// optional data descriptors and ZIP64 extras, the central directory and the
// end record, written field by field so that a test can make any one of them
// lie. Deflate data comes from zlib's raw deflate.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Raw Deflate (no zlib header) at the given level.
inline Bytes RawDeflate(const Bytes& data, int level = 6) {
  z_stream z = {};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

inline uint32_t Crc32Of(const Bytes& data) {
  return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

struct ZipMember {
  std::string name;  // as stored: a trailing '/' makes a folder
  Bytes data;        // uncompressed
  bool deflate = false;
  bool descriptor = false;      // sizes and CRC after the data (flag bit 3)
  bool zip64 = false;           // sizes in a ZIP64 extra field, 0xFFFFFFFF in the headers
  std::optional<uint32_t> crc;  // a CRC to store instead of the true one
  uint32_t externalAttributes = 0x20;
  // With zip64: a compressed size to claim instead of the true one, and a
  // local header offset to give in the central ZIP64 field.
  std::optional<uint64_t> zip64PackedSize;
  std::optional<uint64_t> zip64Offset;
  // Lies of the 32-bit headers: an uncompressed size claimed in both, and
  // values only the local header gives.
  std::optional<uint32_t> claimedSize;
  std::optional<uint32_t> localCrc;
  std::optional<uint32_t> localSize;
  std::optional<uint32_t> localPackedSize;
  std::optional<uint16_t> localMethod;
  std::optional<std::string> localName;
  // The central header points at the local header of this earlier member.
  std::optional<size_t> sharesOffsetWith;
  std::optional<uint32_t> centralOffset;  // any offset at all
  std::optional<uint64_t> zip64Size;      // with zip64: an uncompressed size to claim
  // Stored data as it is (already packed or encrypted): the member's data
  // is then only its uncompressed content for the CRC and the size.
  std::optional<Bytes> rawData;
  bool encrypted = false;  // sets flag bit 0 (rawData holds the cipher text)
  bool utf8 = false;       // sets flag bit 11: the name is UTF-8, not code page 437
};

// A ZIP64 end record in front of the end record, whose size and offset
// fields then hold 0xFFFFFFFF; the values may lie.
struct Zip64End {
  std::optional<uint64_t> centralSize;
  std::optional<uint64_t> centralOffset;
};

// A file member; set the other fields on the result to make it lie.
inline ZipMember Member(std::string name, Bytes data, bool deflate = false) {
  ZipMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.deflate = deflate;
  return m;
}

// A folder member (MS-DOS directory attribute, trailing '/').
inline ZipMember Folder(std::string name) {
  ZipMember m;
  m.name = std::move(name);
  m.externalAttributes = 0x10;
  return m;
}

class ZipBuilder {
 public:
  ZipBuilder& Add(ZipMember member) {
    members_.push_back(std::move(member));
    return *this;
  }

  // The central directory lists the members last to first.
  ZipBuilder& CentralInReverse() {
    reverseCentral_ = true;
    return *this;
  }

  ZipBuilder& WithZip64End(Zip64End end) {
    zip64End_ = end;
    return *this;
  }

  // stubBytes of a program in front, as in a self-extractor whose offsets
  // still count from the archive's own start.
  Bytes Build(size_t stubBytes = 0) const {
    Bytes out;
    Bytes central;
    std::vector<uint64_t> offsets;
    std::vector<size_t> recordStarts;
    for (const ZipMember& m : members_) {
      recordStarts.push_back(central.size());
      const Bytes packed = m.rawData ? *m.rawData : m.deflate ? RawDeflate(m.data) : m.data;
      const uint32_t crc = m.crc.value_or(Crc32Of(m.data));
      const uint64_t offset = m.sharesOffsetWith ? offsets.at(*m.sharesOffsetWith) : out.size();
      offsets.push_back(out.size());
      const uint16_t flags = static_cast<uint16_t>((m.descriptor ? 0x0008 : 0) | (m.encrypted ? 0x0001 : 0) |
                                                   (m.utf8 ? 0x0800 : 0));
      const uint16_t method = m.deflate ? 8 : 0;
      const uint16_t version = m.zip64 ? 45 : 20;
      const uint32_t size32 =
          m.zip64 ? 0xFFFFFFFFu : m.claimedSize.value_or(static_cast<uint32_t>(m.data.size()));
      const uint32_t packed32 = m.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(packed.size());
      const uint64_t claimedPacked = m.zip64PackedSize.value_or(packed.size());
      Bytes extra;
      if (m.zip64) {
        Put16(extra, 0x0001);
        Put16(extra, 16);
        Put64(extra, m.zip64Size.value_or(m.data.size()));
        Put64(extra, claimedPacked);
      }
      Bytes centralExtra = extra;
      if (m.zip64Offset) {
        centralExtra[2] = 24;
        Put64(centralExtra, *m.zip64Offset);
      }

      Put32(out, 0x04034b50);
      Put16(out, version);
      Put16(out, flags);
      Put16(out, m.localMethod.value_or(method));
      Put16(out, kDosTime);
      Put16(out, kDosDate);
      // A streamed member leaves CRC and sizes for the descriptor (ZIP64
      // keeps its 0xFFFFFFFF markers, whose values the extra field carries).
      Put32(out, m.localCrc.value_or(m.descriptor ? 0 : crc));
      Put32(out, m.localPackedSize.value_or(m.descriptor && !m.zip64 ? 0 : packed32));
      Put32(out, m.localSize.value_or(m.descriptor && !m.zip64 ? 0 : size32));
      const std::string localName = m.localName.value_or(m.name);
      Put16(out, static_cast<uint16_t>(localName.size()));
      Put16(out, static_cast<uint16_t>(extra.size()));
      out.insert(out.end(), localName.begin(), localName.end());
      out.insert(out.end(), extra.begin(), extra.end());
      out.insert(out.end(), packed.begin(), packed.end());
      if (m.descriptor) {
        Put32(out, 0x08074b50);
        Put32(out, crc);
        if (m.zip64) {
          Put64(out, packed.size());
          Put64(out, m.data.size());
        } else {
          Put32(out, static_cast<uint32_t>(packed.size()));
          Put32(out, static_cast<uint32_t>(m.data.size()));
        }
      }

      Put32(central, 0x02014b50);
      Put16(central, version);  // made by MS-DOS, so the attributes count
      Put16(central, version);
      Put16(central, flags);
      Put16(central, method);
      Put16(central, kDosTime);
      Put16(central, kDosDate);
      Put32(central, crc);
      Put32(central, packed32);
      Put32(central, size32);
      Put16(central, static_cast<uint16_t>(m.name.size()));
      Put16(central, static_cast<uint16_t>(centralExtra.size()));
      Put16(central, 0);  // comment
      Put16(central, 0);  // disk
      Put16(central, 0);  // internal attributes
      Put32(central, m.externalAttributes);
      Put32(central, m.zip64Offset ? 0xFFFFFFFFu : m.centralOffset.value_or(static_cast<uint32_t>(offset)));
      central.insert(central.end(), m.name.begin(), m.name.end());
      central.insert(central.end(), centralExtra.begin(), centralExtra.end());
    }
    if (reverseCentral_) {
      Bytes reversed;
      for (size_t i = recordStarts.size(); i-- > 0;) {
        const size_t end = i + 1 < recordStarts.size() ? recordStarts[i + 1] : central.size();
        reversed.insert(reversed.end(), central.begin() + static_cast<std::ptrdiff_t>(recordStarts[i]),
                        central.begin() + static_cast<std::ptrdiff_t>(end));
      }
      central = reversed;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    if (zip64End_) {
      const uint64_t recordOffset = out.size();
      Put32(out, 0x06064b50);
      Put64(out, 44);  // the record's size after this field
      Put16(out, 45);
      Put16(out, 45);
      Put32(out, 0);  // this disk
      Put32(out, 0);  // the central directory's disk
      Put64(out, members_.size());
      Put64(out, members_.size());
      Put64(out, zip64End_->centralSize.value_or(central.size()));
      Put64(out, zip64End_->centralOffset.value_or(centralOffset));
      Put32(out, 0x07064b50);  // locator
      Put32(out, 0);
      Put64(out, recordOffset);
      Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(members_.size()));
    Put16(out, static_cast<uint16_t>(members_.size()));
    Put32(out, zip64End_ ? 0xFFFFFFFFu : static_cast<uint32_t>(central.size()));
    Put32(out, zip64End_ ? 0xFFFFFFFFu : centralOffset);
    Put16(out, 0);
    Bytes stub(stubBytes, 0);
    if (stubBytes >= 2) {
      stub[0] = 'M';
      stub[1] = 'Z';
    }
    out.insert(out.begin(), stub.begin(), stub.end());
    return out;
  }

 private:
  // 2021-06-15 12:30:44.
  static constexpr uint16_t kDosTime = (12 << 11) | (30 << 5) | 22;
  static constexpr uint16_t kDosDate = ((2021 - 1980) << 9) | (6 << 5) | 15;
  bool reverseCentral_ = false;

  static void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
  }
  static void Put32(Bytes& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
  }
  static void Put64(Bytes& b, uint64_t v) {
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
  }

  std::vector<ZipMember> members_;
  std::optional<Zip64End> zip64End_;
};
