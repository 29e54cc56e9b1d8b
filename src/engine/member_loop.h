// The member loop's state, shared by its two files: central_scan.cpp reads
// the central directory (the first scan, then the batches of entries) and
// extract_members.cpp handles each kept member. The loop talks to the
// reader only through its operations; the reader's cursor is its own.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/extraction_run.h"
#include "platform/text_list.h"

constexpr int kBatchSize = 64;

struct DirectoryStamp {
  std::vector<wchar_t> path;  // terminated
  uint64_t modified;
  uint64_t created;
  uint64_t accessed;
};

// The kept members of one batch.
struct MemberBatch {
  std::vector<MemberEntry> entries;
  TextList names;
  int count = 0;

  // Room for entry [index], growing by a quarter plus 32 as the loop needs.
  MemberEntry& Slot(int index);
};

// State of one run of the loop.
struct ExtractionRun::MemberLoop {
  explicit MemberLoop(ExtractionRun& owner) : run(owner), r(owner.reader) {}
  ExtractionRun& run;
  ZipReader& r;
  ZipStatus status = ZR_OK;
  unsigned unsupportedCount = 0;
  unsigned badPasswordCount = 0;
  unsigned refusedCipherCount = 0;  // members left out for a cipher this program lacks
  int memberNumber = -1;
  uint64_t entriesRead = 0;
  bool badEnd = false;
  bool finished = false;
  bool endRun = false;  // leave at once, without going back to the central directory
  bool scanning = false;  // the silent first pass (ScanCentralDirectory)
  int batchNumber = 0;
  std::vector<DirectoryStamp> directories;
  // Central entries (by their number) whose data overlap another's: one
  // flag for each of the overlappingCount entries the scan read.
  std::unique_ptr<bool[]> overlapping;
  uint64_t overlappingCount = 0;

  const wchar_t* ArchiveName() const { return r.ArchivePath(); }
  // A field result: combined into the status; above a warning the header is
  // reported as damaged and true is returned (the caller gives the header up).
  bool FieldFailed(ZipStatus result);
  bool ReadCentralEntry(MemberEntry& entry);
  uint64_t ScanCentralDirectory();
  void ReadBatch(MemberBatch& batch);
  bool ReachLocalHeader(const MemberEntry& entry);
  bool ReadLocalHeader(MemberEntry& entry, const wchar_t* name);
  bool MakeFolder(const MemberEntry& entry);
  bool PreparePassword(const MemberEntry& entry);
  bool ProcessMember(MemberEntry& entry, const wchar_t* name);
  ZipStatus FinalStatus();
};
