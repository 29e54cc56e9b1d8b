// The decoder's input and output for one member (formats/inflate/inflate.h),
// one type for both places a member is decoded: on the run's thread, from
// the member's stream, and on the worker thread, from the packed bytes read
// into memory. One type means one copy of the decoder in the program (it is
// a template over this class, and kilobytes large); the input's source is
// a branch the processor predicts, the output's a virtual call per window.
#pragma once
#include <cstddef>

#include "formats/zip/member_stream.h"

class DecoderIo {
 public:
  // Where the decoded bytes go, and the questions between blocks.
  class Sink {
   public:
    virtual void FlushOutput(const unsigned char* bytes, unsigned count) = 0;
    virtual bool IsStopRequested() = 0;
    virtual void ShowProgress() = 0;

   protected:
    ~Sink() = default;
  };

  DecoderIo(MemberStream& input, Sink& sink) : stream(&input), out(sink) {}
  DecoderIo(const unsigned char* bytes, size_t count, Sink& sink) : next(bytes), end(bytes + count), out(sink) {}

  int NextByte() {
    if (stream) return stream->NextByte();
    return next < end ? *next++ : -1;
  }
  size_t InputSpan(const unsigned char** span) {
    if (stream) return stream->InputSpan(span);
    *span = next;
    return static_cast<size_t>(end - next);
  }
  void SkipInput(size_t count) {
    if (stream) {
      stream->SkipInput(count);
      return;
    }
    next += count;
  }
  void FlushOutput(const unsigned char* bytes, unsigned count) { out.FlushOutput(bytes, count); }
  bool IsStopRequested() { return out.IsStopRequested(); }
  void ShowProgress() { out.ShowProgress(); }

 private:
  MemberStream* stream = nullptr;
  const unsigned char* next = nullptr;
  const unsigned char* end = nullptr;
  Sink& out;
};
