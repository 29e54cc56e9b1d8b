// Connects the decoder to the member's stream and the output: the decoder
// takes bytes from the stream (decrypted there when the member is
// encrypted), hands output to FlushOutput, and between blocks tests for a
// stop request and moves the progress bar. The volumes the decoder's reads
// opened are told before any of these, as they happened.
#include "engine/decoder_io.h"
#include "engine/extraction_run.h"
#include "formats/inflate/inflate.h"

namespace {

class RunSink final : public DecoderIo::Sink {
 public:
  using Step = void (ExtractionRun::*)();
  RunSink(ExtractionRun& owner, void (ExtractionRun::*flush)(const unsigned char*, unsigned), Step progress,
          Step volumes)
      : run(owner), flushOutput(flush), showProgress(progress), tellVolumes(volumes) {}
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
  void (ExtractionRun::*flushOutput)(const unsigned char*, unsigned);
  Step showProgress;
  Step tellVolumes;
};

}  // namespace

InflateResult ExtractionRun::InflateMember(bool isDeflate64) {
  RunSink sink(*this, &ExtractionRun::FlushOutput, &ExtractionRun::ReportProgress, &ExtractionRun::TakeVolumeEvents);
  DecoderIo io(stream, sink);
  const InflateResult result = Inflate(*inflater, io, isDeflate64);
  TakeVolumeEvents();
  return result;
}
