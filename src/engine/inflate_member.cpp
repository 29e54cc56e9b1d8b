// Connects the decoder to the archive input and the output window: the
// decoder takes bytes with NextByte, hands output to FlushOutput, and between
// blocks tests for a stop request and moves the progress bar.
#include "engine/extraction_run.h"
#include "formats/inflate/inflate.h"

static_assert(kInflateNoMemoryResult == kInflateNoMemory);

namespace {

class MemberIo {
 public:
  MemberIo(ExtractionRun& owner, ZipReader& input, void (ExtractionRun::*flush)(const unsigned char*, unsigned),
           void (ExtractionRun::*progress)())
      : run(owner), r(input), flushOutput(flush), showProgress(progress) {}
  int NextByte() { return r.NextByte(); }
  // The bytes NextByte would hand out before its next refill (already
  // clamped to the member and decrypted), so the decoder can read words.
  size_t InputSpan(const unsigned char** next) {
    *next = r.readPointer;
    return r.available > 0 ? static_cast<size_t>(r.available) : 0;
  }
  void SkipInput(size_t count) {
    r.readPointer += count;
    r.available -= static_cast<int64_t>(count);
  }
  void FlushOutput(const unsigned char* bytes, unsigned count) { (run.*flushOutput)(bytes, count); }
  bool IsStopRequested() { return run.observer.StopRequested(); }
  void ShowProgress() { (run.*showProgress)(); }

 private:
  ExtractionRun& run;
  ZipReader& r;
  void (ExtractionRun::*flushOutput)(const unsigned char*, unsigned);
  void (ExtractionRun::*showProgress)();
};

}  // namespace

int ExtractionRun::InflateMember(bool isDeflate64) {
  MemberIo io(*this, reader, &ExtractionRun::FlushOutput, &ExtractionRun::ReportProgress);
  return Inflate(*inflater, io, isDeflate64);
}
