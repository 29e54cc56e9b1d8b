// Members decoded on the worker thread come out, fail and are reported
// exactly as members decoded on the run's own thread: each case runs the
// same archive both ways and compares everything the user and the disk see,
// besides what the case itself is about.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/decode_ahead.h"
#include "engine_support.h"
#include "formats/inflate/inflate.h"

namespace {

// Text that packs to several Deflate blocks and windows.
Bytes Text(size_t size, uint32_t seed) {
  // A linear congruential generator drives the bytes, so the same size and seed give the same text
  // again. The checks rely on this: they call Text with a member's numbers instead of keeping its
  // contents.
  Bytes out(size);
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same on any platform.
    x = x * 1103515245u + 12345u;
    // Letters run from 'a' to 'k'. The higher bits are taken because the low bits of such a
    // generator repeat after short periods.
    out[i] = static_cast<unsigned char>('a' + (x >> 16) % 11);
    if ((x >> 12) % 17 == 0) out[i] = ' ';
  }
  return out;
}

// Flattens the reported messages, in order, into one string, so two runs compare with a single
// equality and a failing check can print them.
std::string Lines(const RecordingObserver& observer) {
  std::string out;
  for (const RecordingObserver::Line& line : observer.lines)
    out += std::to_string(static_cast<int>(line.kind)) + " " + Utf8(line.text1) + " " + Utf8(line.text2) + "\n";
  return out;
}

// An observer that stops the run when it is asked about a given member's
// overwrite, after answering Yes: the member has been handed to the worker
// then, and its output file is made next.
class StopAtQuestion final : public RecordingObserver {
 public:
  OverwriteAnswer AskOverwrite(wchar_t* name, size_t capacity, uint64_t size, uint64_t time) override {
    // The base class answers first, so the scripted answer is still used up and returned; only
    // then is the stop raised, for the run to notice after this call.
    const OverwriteAnswer answer = RecordingObserver::AskOverwrite(name, capacity, size, time);
    stop = true;
    return answer;
  }
};

// What one run left behind, gathered so that two runs can be compared field by field. The contents
// follow the order of the files in the tree, with folders left out.
struct Outcome {
  RunOutcome run;
  std::string lines;
  std::vector<std::string> tree;
  std::vector<Bytes> contents;
  size_t temporaries = 0;
  bool progressWentBack = false;
  bool progressEndsFull = false;
};

// One row of the table. Either function may be null, and RunOnce tests for that before calling it.
struct Case {
  const char* what;
  std::vector<ZipMember> members;
  // The destination before the run, and the observer's answers.
  std::function<void(Extraction&)> prepare;
  // What this case is about, checked on the run through the worker.
  std::function<void(Extraction&, const RunOutcome&)> expect;
  bool stopAtQuestion = false;
};

// Runs one case from scratch with its own destination, observer and archive, so nothing carries
// over between the two runs. A threshold of 0 marks the run through the worker, and UINT64_MAX the
// run on its own thread.
Outcome RunOnce(const Case& c, uint64_t decodeAheadFrom) {
  Extraction x;
  StopAtQuestion stopper;
  // Binds to the chosen object itself, not to a copy: StopAtQuestion derives from
  // RecordingObserver, so its override still runs through this reference.
  RecordingObserver& observer = c.stopAtQuestion ? stopper : x.observer;
  x.decodeAheadFrom = decodeAheadFrom;
  if (c.prepare) c.prepare(x);
  // The prepare function writes its answers into x.observer, but a stopping case is asked through
  // the stopper, so the answers have to be carried over before the run.
  if (c.stopAtQuestion) stopper.overwriteAnswers = x.observer.overwriteAnswers;
  ZipBuilder builder;
  for (const ZipMember& m : c.members) builder.Add(m);
  Outcome o;
  o.run = x.Run(builder.Build(), observer);
  o.lines = Lines(observer);
  o.tree = Tree(x.out);
  // Folder names end in a backslash and have no content to read. A listed file that can't be read
  // counts as empty.
  for (const std::string& name : o.tree)
    if (name.back() != '\\') o.contents.push_back(ContentOf(x.out, name).value_or(Bytes{}));
  o.temporaries = TemporaryFiles(x.out).size();
  o.progressWentBack = observer.progressWentBack;
  // Without the check on the total, a run that never reported progress would pass as full, with 0
  // equal to 0.
  o.progressEndsFull = observer.lastTotal > 0 && observer.lastDone == observer.lastTotal;
  // The case's own expectations are checked on the worker's run only; the other run is covered by
  // the comparison of the two outcomes.
  if (decodeAheadFrom == 0 && c.expect) {
    // The expectations look at x.observer, which heard nothing when the stopper was in use.
    // Otherwise this assigns the lines to themselves.
    x.observer.lines = observer.lines;
    c.expect(x, o.run);
  }
  return o;
}

ZipMember Deflated(const std::string& name, size_t size, uint32_t seed) { return Member(name, Text(size, seed), true); }

}  // namespace

TEST(DecodeAhead, MembersComeOutAsOnTheRunsOwnThread) {
  const Bytes old = BytesOf("the earlier version\n");
  // Raw Deflate with a reserved block type: damaged at its first block.
  ZipMember badBlock = Member("bad.txt", Text(40000, 9), true);
  // In 0x07 the lowest bit marks the last block, and the next two bits, both set, give type 3,
  // which Deflate reserves.
  badBlock.rawData = Bytes{0x07, 0x00, 0x00, 0x00};
  ZipMember wrongCrc = Deflated("crc.txt", 150000, 3);
  wrongCrc.crc = 0x12345678;
  ZipMember overflow = Deflated("over.txt", 300000, 4);
  overflow.claimedSize = 100000;
  ZipMember shortOutput = Deflated("short.txt", 100000, 5);
  // One byte more than the data really unpacks to, the smallest shortfall there can be.
  shortOutput.claimedSize = 100001;
  ZipMember streamed = Deflated("streamed.txt", 90000, 6);
  streamed.descriptor = true;
  const ZipMember first = Deflated("a.txt", 120000, 1);
  const ZipMember second = Deflated("b.txt", 70000, 2);
  const ZipMember third = Deflated("c.txt", 200000, 7);

  // Puts an older b.txt in the destination, so of the three members only the second meets an
  // existing file and a single scripted answer is enough.
  auto existing = [old](Extraction& x) { x.out.AddFile(L"b.txt", old.data(), old.size()); };
  const Case cases[] = {
      {"whole members, one with a data descriptor", {first, streamed, second}, nullptr,
       [](Extraction& x, const RunOutcome& r) {
         EXPECT_EQ(r.exitCode, EXIT_OK) << Lines(x.observer);
         EXPECT_EQ(ContentOf(x.out, "streamed.txt"), Text(90000, 6));
       }},
      {"damaged data", {first, badBlock, second}, nullptr,
       [](Extraction& x, const RunOutcome& r) {
         EXPECT_EQ(r.exitCode, EXIT_DAMAGED);
         EXPECT_EQ(x.Reported(MessageKind::Crc, "bad.txt"), 1u) << Lines(x.observer);
         EXPECT_FALSE(ContentOf(x.out, "bad.txt"));
         EXPECT_EQ(ContentOf(x.out, "b.txt"), Text(70000, 2));
       }},
      {"wrong CRC", {first, wrongCrc, second}, nullptr,
       [](Extraction& x, const RunOutcome&) {
         EXPECT_EQ(x.Reported(MessageKind::Crc, "crc.txt"), 1u) << Lines(x.observer);
         EXPECT_FALSE(ContentOf(x.out, "crc.txt"));
       }},
      {"more than declared", {first, overflow, second}, nullptr,
       [](Extraction& x, const RunOutcome&) {
         EXPECT_EQ(x.Reported(MessageKind::MoreThanDeclared, "over.txt"), 1u) << Lines(x.observer);
         // The oversized member may add at most its declared 100000 bytes, not the 300000 it
         // unpacks to, so the total stays within 290000.
         EXPECT_LE(x.out.BytesWritten(), 120000u + 100000u + 70000u);
         EXPECT_FALSE(ContentOf(x.out, "over.txt"));
       }},
      {"less than declared", {shortOutput, second}, nullptr,
       [](Extraction& x, const RunOutcome&) {
         EXPECT_EQ(x.Reported(MessageKind::FileHeaderBroken, "short.txt"), 1u) << Lines(x.observer);
       }},
      {"skipped at the overwrite question", {first, second, third},
       [existing](Extraction& x) {
         existing(x);
         x.observer.overwriteAnswers = {OverwriteAnswer::No};
       },
       [old](Extraction& x, const RunOutcome& r) {
         EXPECT_EQ(r.exitCode, EXIT_OK) << Lines(x.observer);
         EXPECT_EQ(ContentOf(x.out, "b.txt"), old) << "the skipped member leaves the file alone";
         EXPECT_EQ(ContentOf(x.out, "c.txt"), Text(200000, 7)) << "the member after it comes out";
       }},
      {"renamed at the overwrite question", {first, second, third},
       [existing](Extraction& x) {
         existing(x);
         x.observer.overwriteAnswers = {OverwriteAnswer::Rename};
         x.observer.renameTo = u"renamed.txt";
       },
       [old](Extraction& x, const RunOutcome&) {
         EXPECT_EQ(ContentOf(x.out, "b.txt"), old);
         EXPECT_EQ(ContentOf(x.out, "renamed.txt"), Text(70000, 2));
       }},
      {"run cancelled at the overwrite question", {first, second, third},
       [existing](Extraction& x) {
         existing(x);
         x.observer.overwriteAnswers = {OverwriteAnswer::Cancel};
       },
       [old](Extraction& x, const RunOutcome&) {
         EXPECT_EQ(ContentOf(x.out, "b.txt"), old);
         EXPECT_FALSE(ContentOf(x.out, "c.txt"));
       }},
      {"run stopped while the member is decoded", {first, second, third},
       [existing](Extraction& x) {
         existing(x);
         x.observer.overwriteAnswers = {OverwriteAnswer::Yes};
       },
       [old](Extraction& x, const RunOutcome& r) {
         EXPECT_EQ(r.exitCode, EXIT_USER_BREAK);
         EXPECT_EQ(ContentOf(x.out, "b.txt"), old) << "a stopped member replaces nothing";
         EXPECT_FALSE(ContentOf(x.out, "c.txt"));
       },
       true},
      {"disk fails while a decoded member is written", {first, second, third},
       [](Extraction& x) { x.out.FailWritesAfter(60000); },
       [](Extraction& x, const RunOutcome& r) {
         EXPECT_TRUE(r.aborted);
         EXPECT_EQ(r.exitCode, EXIT_WRITE);
         // The failure is put to the user once; the run then ends, so the second member never
         // comes out.
         EXPECT_EQ(x.observer.writeQuestions, 1);
         EXPECT_FALSE(ContentOf(x.out, "b.txt"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome ahead = RunOnce(c, 0);
    const Outcome own = RunOnce(c, UINT64_MAX);
    EXPECT_EQ(ahead.run.exitCode, own.run.exitCode);
    EXPECT_EQ(ahead.run.status, own.run.status);
    EXPECT_EQ(ahead.run.aborted, own.run.aborted);
    EXPECT_EQ(ahead.lines, own.lines);
    EXPECT_EQ(ahead.tree, own.tree);
    // Compared as a plain condition, so a mismatch doesn't print whole files into the test log.
    EXPECT_TRUE(ahead.contents == own.contents);
    EXPECT_EQ(ahead.temporaries, 0u);
    EXPECT_FALSE(ahead.progressWentBack);
    // Runs that fail or stop need not end at the full total, so the two only have to agree.
    EXPECT_EQ(ahead.progressEndsFull, own.progressEndsFull);
  }
}

// The worker itself: what it makes of a member it decodes, and a member
// dropped while it is decoded, after which it takes the next one as if
// nothing had happened.
namespace {

// The output is a copy, so it stays valid when the worker takes its next member.
struct Decoded {
  InflateResult result;
  bool overflowed;
  Bytes output;
};

// Posts packed to the worker and, when onWorker, waits until the worker
// (not the caller taking the member back) has decoded it.
Decoded DecodeOn(DecodeAhead& ahead, const Bytes& packed, uint64_t declared, bool onWorker) {
  // The order matters: Prepare hands out the input buffer, the packed bytes go into it, Begin
  // posts them, and the results are read only once Finish has returned true.
  unsigned char* input = ahead.Prepare(packed.size(), declared);
  EXPECT_NE(input, nullptr);
  // The fatal ASSERT macros can't be used in a function that returns a value, so a null buffer is
  // recorded above and left here by hand.
  if (!input) return {};
  std::copy(packed.begin(), packed.end(), input);
  ahead.Begin(false, packed.size());
  // Gives up after 10000 waits of at least a millisecond each, so a stuck worker fails the check
  // below instead of hanging here.
  for (int i = 0; onWorker && !ahead.Decoded() && i < 10000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(!onWorker || ahead.Decoded()) << "the worker never decoded the member";
  while (!ahead.Finish(100)) {
  }
  return {ahead.Result(), ahead.Overflowed(), Bytes(ahead.Output(), ahead.Output() + ahead.Produced())};
}

}  // namespace

TEST(DecodeAhead, WorkerMakesWhatTheMemberWouldWrite) {
  const Bytes text = Text(300000, 11);
  const Bytes packed = RawDeflate(text);
  struct Case {
    const char* what;
    Bytes packed;
    uint64_t declared;
    InflateResult result;
    bool overflowed;
    size_t produced;  // the whole windows flushed before the end
  };
  // A produced size of 0 means the size is not checked. For the overflowing row, three windows
  // make 196608 bytes, which fit in the declared 200000, while a fourth would reach 262144.
  const Case cases[] = {
      {"whole", packed, text.size(), InflateResult::Ok, false, text.size()},
      {"more than declared: only what fits, in whole windows", packed, 200000, InflateResult::BadData, true,
       3 * 65536},
      {"reserved block type", Bytes{0x07, 0, 0, 0}, 1000, InflateResult::BadHeader, false, 0},
      {"cut short: whole windows only", Bytes(packed.begin(), packed.begin() + packed.size() / 2), text.size(),
       InflateResult::BadHeader, false, 0},
  };
  // One worker takes all the rows in turn, so a row that fails must not disturb the next.
  for (bool onWorker : {true, false}) {
    DecodeAhead ahead;
    ASSERT_TRUE(ahead.Start());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (onWorker ? ", on the worker" : ", taken back"));
      const Decoded d = DecodeOn(ahead, c.packed, c.declared, onWorker);
      EXPECT_EQ(d.result, c.result);
      EXPECT_EQ(d.overflowed, c.overflowed);
      if (c.produced != 0) EXPECT_EQ(d.output.size(), c.produced);
      // Reads as many bytes of the text as were produced, so the output must not be longer than
      // the text; no row declares more than its 300000 bytes. An empty output passes.
      EXPECT_TRUE(std::equal(d.output.begin(), d.output.end(), text.begin())) << "a prefix of the member";
    }
  }
}

TEST(DecodeAhead, DroppedMemberLeavesTheWorkerReady) {
  // Four mebibytes of zeros pack very small but take a while to unpack, which gives the drop a
  // chance to land in the middle of decoding.
  const Bytes zeros(4 << 20, 0);
  const Bytes bomb = RawDeflate(zeros);
  const Bytes text = Text(100000, 12);
  DecodeAhead ahead;
  ASSERT_TRUE(ahead.Start());
  for (int round = 0; round < 20; ++round) {
    unsigned char* input = ahead.Prepare(bomb.size(), zeros.size());
    ASSERT_NE(input, nullptr);
    std::copy(bomb.begin(), bomb.end(), input);
    ahead.Begin(false, bomb.size());
    // Dropped at once, a moment in, or after: whichever the worker is at.
    if (round % 3 != 0) std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 3)));
    ahead.Drop();
    // Alternates between waiting for the worker and taking the member back. With the three waits
    // above that makes six combinations, and 20 rounds meet each at least three times.
    const Decoded d = DecodeOn(ahead, RawDeflate(text), text.size(), round % 2 == 0);
    EXPECT_EQ(d.result, InflateResult::Ok);
    EXPECT_TRUE(d.output == text) << "round " << round;
  }
}
