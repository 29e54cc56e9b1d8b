// Connects the decoder to the archive input and the output window: the
// decoder takes bytes with NextByte, hands output to FlushOutput, and between
// blocks tests for a stop request and moves the progress bar.
#include "engine/inflate_member.h"

#include "engine/output_files.h"
#include "formats/inflate/inflate.h"
#include "ui/reporting.h"
#include "formats/zip/archive_input.h"

static_assert(kInflateNoMemoryResult == kInflateNoMemory);

namespace {

struct MemberIo {
  int NextByte() { return ::NextByte(); }
  // The bytes NextByte would hand out before its next refill (already
  // clamped to the member and decrypted), so the decoder can read words.
  size_t InputSpan(const unsigned char** next) {
    *next = zipReader.readPointer;
    return zipReader.available > 0 ? static_cast<size_t>(zipReader.available) : 0;
  }
  void SkipInput(size_t count) {
    zipReader.readPointer += count;
    zipReader.available -= static_cast<int64_t>(count);
  }
  void FlushOutput(const unsigned char* bytes, unsigned count) { ::FlushOutput(bytes, count); }
  bool IsStopRequested() { return ::IsStopRequested(); }
  void ShowProgress() { ReportProgress(); }
};

}  // namespace

int InflateMember(bool isDeflate64) {
  MemberIo io;
  return Inflate(io, isDeflate64);
}

void StartDecoderRun() { ResetInflater(); }
void EndDecoderRun() { ReleaseFixedTables(); }
