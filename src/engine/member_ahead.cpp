// The run's side of decoding on the worker thread (decode_ahead.h): which
// members go there, reading their packed bytes for it, and writing what it
// made as the member's output. A member qualifies when its bytes are plain
// Deflate or Deflate64 in one file (no cipher, no volume to cross, so
// reading them ahead reports nothing the member's own turn would not) and
// both its sizes lie between decodeAheadFrom and DecodeAhead::kLargest.
#include <algorithm>
#include <new>

#include "engine/decode_ahead.h"
#include "engine/extraction_run.h"
#include "formats/inflate/inflate.h"

namespace {

// How long the run waits for the worker before it keeps its window alive
// and asks whether the user stopped the run.
constexpr unsigned kPatience = 100;

}  // namespace

void ExtractionRun::DecodeAheadIfWorthIt(const MemberEntry& entry) {
  const ZipReader& r = reader;
  const uint16_t method = r.Local().method;
  const int64_t packed = r.MemberBytesLeft();
  // Where most members are likely left alone (an update, a freshen, "skip
  // all"), reading and decoding them ahead would mostly be wasted.
  if (options.updateMode || options.freshenMode || options.overwriteMode == OverwriteMode::SkipAll) return;
  if (aheadUnavailable || (method != 8 && method != 9) || r.IsMultiVolume() || r.IsAesMember() ||
      (entry.bits & (MEMBER_ENCRYPTED | MEMBER_AES)) != 0 || (r.Local().flags & 1) != 0)
    return;
  if (memberSize < decodeAheadFrom || memberSize > DecodeAhead::kLargest || packed <= 0 ||
      static_cast<uint64_t>(packed) > DecodeAhead::kLargest)
    return;
  if (!ahead) {
    ahead.reset(new (std::nothrow) DecodeAhead);
    if (!ahead || !ahead->Start()) {
      ahead.reset();
      aheadUnavailable = true;
      return;
    }
  }
  unsigned char* bytes = ahead->Prepare(static_cast<size_t>(packed), memberSize);
  if (!bytes) return;
  stream.Open();
  const size_t count = stream.Read(bytes, static_cast<size_t>(packed));
  stream.Close();
  ahead->Begin(method == 9, count);
  aheadHeld = true;
  aheadPacked = packed;
  // Progress counts the member's bytes as they are written, from none.
  outputLimit = memberSize;
  outputWritten = 0;
}

InflateResult ExtractionRun::WriteDecodedAhead(bool& overflowed) {
  // The window stays alive and a stop is heard while the worker decodes; a
  // stop ends the decoding after its block, as it would on this thread.
  while (!ahead->Finish(kPatience)) {
    ReportProgress();
    if (observer.StopRequested()) ahead->Cancel();
  }
  // A stop the decoder would have heard after its first block.
  if (observer.StopRequested()) return InflateResult::BadData;
  const unsigned char* bytes = ahead->Output();
  const size_t produced = ahead->Produced();
  for (size_t done = 0; done < produced;) {
    const size_t count = std::min<size_t>(produced - done, kStoredPiece);
    FlushOutput(bytes + done, static_cast<unsigned>(count));
    done += count;
    ReportProgress();
    if (done < produced && observer.StopRequested()) return InflateResult::BadData;
  }
  overflowed = ahead->Overflowed();
  return ahead->Result();
}

void ExtractionRun::DropDecodedAhead() {
  if (!aheadHeld) return;
  ahead->Drop();
  aheadHeld = false;
}

int64_t ExtractionRun::PackedBytesLeft() const {
  if (!aheadHeld) return reader.MemberBytesLeft();
  if (outputLimit == 0) return 0;
  // Written over declared, in packed bytes (neither is above 1 MB here).
  return aheadPacked - static_cast<int64_t>(static_cast<uint64_t>(aheadPacked) * outputWritten / outputLimit);
}
