// Where the records of a ZIP archive lie, found by walking it as the format
// lays it out: the end record (searched backward), the ZIP64 locator and end
// record in front of it, the central directory they point to, and from each
// central header its local header, the member's data and its data descriptor.
// Without a usable end record, local headers are walked from the front.
//
// The walk never trusts a value: every record is checked against the bytes
// there, so it runs on damaged archives too and reports what it could find.
// Mutations use it to find fields to lie in and boundaries to cut at, and
// Splice to insert or remove bytes while keeping every offset pointing where
// it pointed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zip_builder.h"

namespace hostile {

constexpr size_t kNowhere = static_cast<size_t>(-1);

enum class RecordKind { Local, Data, Descriptor, Central, Zip64End, Zip64Locator, End };
const char* NameOf(RecordKind kind);

struct Record {
  RecordKind kind;
  size_t start;
  size_t length;  // clipped to the archive
  int member;     // -1 for the end records
};

// A number in a record that says how large something is, where it is or how
// many there are.
enum class FieldKind {
  LocalPacked,
  LocalSize,
  LocalZip64Size,
  LocalZip64Packed,
  DescriptorPacked,
  DescriptorSize,
  CentralPacked,
  CentralSize,
  CentralOffset,
  CentralZip64Size,
  CentralZip64Packed,
  CentralZip64Offset,
  EndEntriesHere,
  EndEntries,
  EndDirectorySize,
  EndDirectoryOffset,
  Zip64EndEntriesHere,
  Zip64EndEntries,
  Zip64EndDirectorySize,
  Zip64EndDirectoryOffset,
  LocatorOffset,
};
const char* NameOf(FieldKind kind);
bool IsOffset(FieldKind kind);
bool IsCount(FieldKind kind);

struct Field {
  FieldKind kind;
  size_t at;
  int width;  // bytes: 2, 4 or 8
  int member;
};

struct MemberLayout {
  size_t central = kNowhere;  // header start; the name and extra follow the fixed part
  size_t centralNameLength = 0;
  size_t centralExtraLength = 0;
  size_t local = kNowhere;
  size_t localNameLength = 0;
  size_t localExtraLength = 0;
  size_t data = kNowhere;
  size_t dataLength = 0;
  size_t descriptor = kNowhere;
  size_t descriptorLength = 0;
  uint16_t flags = 0;   // the central header's, else the local one's
  uint16_t method = 0;
  uint32_t crc = 0;

  size_t CentralName() const { return central + 46; }
  size_t CentralExtra() const { return central + 46 + centralNameLength; }
  size_t LocalName() const { return local + 30; }
  size_t LocalExtra() const { return local + 30 + localNameLength; }
  // The local header, data and descriptor together.
  size_t LocalRecordEnd() const;
};

struct ZipLayout {
  std::vector<Record> records;  // by start
  std::vector<Field> fields;
  std::vector<MemberLayout> members;
  size_t end = kNowhere;
  size_t zip64End = kNowhere;
  size_t locator = kNowhere;
  size_t centralStart = kNowhere;  // file positions of the central directory
  size_t centralEnd = kNowhere;
  int64_t adjustment = 0;  // file position = archive offset + adjustment

  bool HasDirectory() const { return centralStart != kNowhere; }
  // Record starts and ends and the ends of each header's fixed part, name and
  // extra field: where a cut leaves whole records or whole parts of one.
  std::vector<size_t> Boundaries(size_t archiveSize) const;
  std::vector<const Field*> FieldsOf(int member) const;
};

ZipLayout Walk(const Bytes& archive);

uint64_t ReadField(const Bytes& archive, const Field& field);
// Stores the low bytes of value that fit the field.
void WriteField(Bytes& archive, const Field& field, uint64_t value);
uint64_t ReadLittle(const Bytes& archive, size_t at, int width);
void WriteLittle(Bytes& archive, size_t at, int width, uint64_t value);

// Replaces bytes [at, at + removed) with inserted. Every offset the layout
// knows that pointed at or beyond the removed bytes moves with what it
// pointed to, and the central directory's size grows or shrinks when the
// change lies inside it. intoDirectory: bytes inserted exactly at the
// directory's start or end belong to it (a new central header), so the
// directory's offset stays and its size grows.
Bytes Splice(const Bytes& archive, const ZipLayout& layout, size_t at, size_t removed, const Bytes& inserted,
             bool intoDirectory = false);

}  // namespace hostile
