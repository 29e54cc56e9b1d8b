// Connects the decoder to the member's stream and the output: the decoder
// takes bytes from the stream (decrypted there when the member is
// encrypted), hands output to FlushOutput, and between blocks tests for a
// stop request and moves the progress bar. The volumes the decoder's reads
// opened are told before any of these, as they happened.
#include "engine/extraction_run.h"
#include "formats/inflate/inflate.h"

namespace {

class MemberIo final : public InflateStream {
 public:
  using Step = void (ExtractionRun::*)();
  MemberIo(ExtractionRun& owner, MemberStream& input, void (ExtractionRun::*flush)(const unsigned char*, unsigned),
           Step progress, Step volumes)
      : run(owner), in(input), flushOutput(flush), showProgress(progress), tellVolumes(volumes) {}
  int NextByte() override { return in.NextByte(); }
  // The bytes NextByte would hand out before its next refill, so the
  // decoder can read words.
  size_t InputSpan(const unsigned char** next) override { return in.InputSpan(next); }
  void SkipInput(size_t count) override { in.SkipInput(count); }
  void FlushOutput(const unsigned char* bytes, unsigned count) override {
    (run.*tellVolumes)();
    (run.*flushOutput)(bytes, count);
  }
  bool IsStopRequested() override {
    (run.*tellVolumes)();
    return run.observer.StopRequested();
  }
  void ShowProgress() override {
    (run.*tellVolumes)();
    (run.*showProgress)();
  }

 private:
  ExtractionRun& run;
  MemberStream& in;
  void (ExtractionRun::*flushOutput)(const unsigned char*, unsigned);
  Step showProgress;
  Step tellVolumes;
};

}  // namespace

InflateResult ExtractionRun::InflateMember(bool isDeflate64) {
  MemberIo io(*this, stream, &ExtractionRun::FlushOutput, &ExtractionRun::ReportProgress,
              &ExtractionRun::TakeVolumeEvents);
  const InflateResult result = InflateStreamed(*inflater, io, isDeflate64);
  TakeVolumeEvents();
  return result;
}
