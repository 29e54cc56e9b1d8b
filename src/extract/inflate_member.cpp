// Connects the decoder to the archive input and the output window: the
// decoder takes bytes with NextByte, hands output to FlushOutput, and between
// blocks tests for a stop request and moves the progress bar.
#include "extract/inflate_member.h"

#include "extract/output_files.h"
#include "inflate/inflate.h"
#include "texts/reporting.h"
#include "zip/archive_input.h"

static_assert(kInflateNoMemoryResult == kInflateNoMemory);

namespace {

struct MemberIo {
  int NextByte() { return ::NextByte(); }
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
