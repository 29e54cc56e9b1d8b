// The decoder run on the current member: bytes from the archive input,
// output through FlushOutput, progress and stop requests between blocks.
#pragma once

// The decoder's out-of-memory result; its other non-zero results are bad data.
constexpr int kInflateNoMemoryResult = 3;

// 0 when every block up to the last was decoded and flushed.
int InflateMember(bool isDeflate64);

// Start of a run: the decoder's window and fixed trees start afresh.
void StartDecoderRun();
// End of an archive's processing: the fixed trees are freed.
void EndDecoderRun();
