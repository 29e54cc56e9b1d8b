// Decoding throughput of this decoder against zlib and libdeflate on the
// same data in one run, and CRC-32 throughput against zlib. The corpus
// (about 100 MB) is made deterministically: text-like, binary (the host's
// /usr/bin files in name order) and incompressible, cut into 1 MiB members
// and compressed by zlib at level 6. Figures are output MB/s of thread CPU
// time, best of seven rounds; nothing is asserted.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/inflate/inflate.h"
#include "platform/crc32.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Member {
  Bytes compressed;
  size_t size;
};

Bytes TextLike(size_t size) {
  static const char* const kWords[] = {"archive", "member", "the", "window", "of", "setup",
                                       "folder", "data", "and", "files", "extract", "a",
                                       "destination", "program", "is", "to", "in", "with"};
  Bytes out;
  uint32_t x = 2463534242u;
  while (out.size() < size) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    const char* w = kWords[x % 18];
    out.insert(out.end(), w, w + std::strlen(w));
    out.push_back((x >> 8) % 11 == 0 ? '\n' : ' ');
    if ((x >> 12) % 29 == 0) {
      const std::string n = std::to_string(x % 100000);
      out.insert(out.end(), n.begin(), n.end());
    }
  }
  out.resize(size);
  return out;
}

Bytes BinaryLike(size_t size) {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator("/usr/bin")) {
    if (e.is_regular_file()) paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  Bytes out;
  for (const auto& p : paths) {
    std::ifstream f(p, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (out.size() >= size) break;
  }
  out.resize(std::min(out.size(), size));
  return out;
}

Bytes Incompressible(size_t size) {
  Bytes out(size);
  uint64_t x = 88172645463325252ull;
  for (auto& b : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<unsigned char>(x >> 32);
  }
  return out;
}

std::vector<Member> Compress(const Bytes& data) {
  constexpr size_t kMember = size_t{1} << 20;
  std::vector<Member> members;
  for (size_t at = 0; at < data.size(); at += kMember) {
    const size_t n = std::min(kMember, data.size() - at);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, n));
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    members.push_back({std::move(out), n});
  }
  return members;
}

struct OutputIo {
  const unsigned char* next;
  const unsigned char* end;
  unsigned char* out;
  int NextByte() { return next < end ? *next++ : -1; }
  size_t InputSpan(const unsigned char** span) {
    *span = next;
    return static_cast<size_t>(end - next);
  }
  void SkipInput(size_t count) { next += count; }
  void FlushOutput(const unsigned char* bytes, unsigned count) {
    std::memcpy(out, bytes, count);
    out += count;
  }
  bool IsStopRequested() { return false; }
  void ShowProgress() {}
};

// Best of several rounds: the machine is usually shared, and the best
// round is the one least disturbed. The decoders take turns within each
// round, so a busy spell slows all three rather than one of them.
constexpr int kRounds = 7;

// CPU time of this thread, not wall time: on a shared machine the wall
// clock also counts the time other processes had the core.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
double Seconds(F&& f) {
  const double t0 = ThreadSeconds();
  f();
  return ThreadSeconds() - t0;
}

template <class F>
double BestSeconds(int rounds, F&& f) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) best = std::min(best, Seconds(f));
  return best;
}

struct Result {
  double ours, zlib, libdeflate;
};

Result Measure(const std::vector<Member>& members, size_t total, const Bytes& original) {
  Bytes out(total + 16);
  bool ok = true;
  // The decoder's state, as one extraction run holds it.
  static Inflater state;
  auto ours = [&] {
    unsigned char* o = out.data();
    for (const Member& m : members) {
      OutputIo io{m.compressed.data(), m.compressed.data() + m.compressed.size(), o};
      ok &= Inflate(state, io, false) == kInflateOk;
      o += m.size;
    }
  };
  auto zl = [&] {
    unsigned char* o = out.data();
    z_stream z{};
    inflateInit2(&z, -15);
    for (const Member& m : members) {
      inflateReset(&z);
      z.next_in = const_cast<Bytef*>(m.compressed.data());
      z.avail_in = static_cast<uInt>(m.compressed.size());
      z.next_out = o;
      z.avail_out = static_cast<uInt>(m.size);
      ok &= inflate(&z, Z_FINISH) == Z_STREAM_END;
      o += m.size;
    }
    inflateEnd(&z);
  };
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  auto ld = [&] {
    unsigned char* o = out.data();
    for (const Member& m : members) {
      ok &= libdeflate_deflate_decompress(d, m.compressed.data(), m.compressed.size(), o, m.size,
                                          nullptr) == LIBDEFLATE_SUCCESS;
      o += m.size;
    }
  };
  ours();
  ok &= std::memcmp(out.data(), original.data(), total) == 0;
  Result best{1e9, 1e9, 1e9};
  for (int r = 0; r < kRounds; ++r) {
    best.ours = std::min(best.ours, Seconds(ours));
    best.zlib = std::min(best.zlib, Seconds(zl));
    best.libdeflate = std::min(best.libdeflate, Seconds(ld));
  }
  libdeflate_free_decompressor(d);
  if (!ok) std::printf("  (a decoder failed on this data)\n");
  const double mb = static_cast<double>(total) / 1e6;
  return {mb / best.ours, mb / best.zlib, mb / best.libdeflate};
}

}  // namespace

// With arguments, only the named kinds (text, binary, incompressible) are
// measured, and neither the mixed total nor the CRC: a quicker loop while
// tuning one kind of data.
int main(int argc, char** argv) {
  struct Kind {
    const char* name;
    Bytes data;
  };
  Kind kinds[] = {{"text", TextLike(45u << 20)},
                  {"binary", BinaryLike(40u << 20)},
                  {"incompressible", Incompressible(15u << 20)}};
  Bytes all;
  std::vector<Member> allMembers;
  std::printf("%-15s %9s %9s %9s %9s %9s %11s %12s\n", "data", "MB", "ratio", "ours", "zlib",
              "libdefl", "ours/zlib", "ours/libdefl");
  for (Kind& k : kinds) {
    bool wanted = argc == 1;
    for (int a = 1; a < argc; ++a) wanted |= std::strcmp(argv[a], k.name) == 0;
    if (!wanted) continue;
    std::vector<Member> members = Compress(k.data);
    size_t packed = 0;
    for (const Member& m : members) packed += m.compressed.size();
    const Result r = Measure(members, k.data.size(), k.data);
    std::printf("%-15s %9.1f %9.3f %9.0f %9.0f %9.0f %11.2f %12.2f\n", k.name, k.data.size() / 1e6,
                double(packed) / double(k.data.size()), r.ours, r.zlib, r.libdeflate,
                r.ours / r.zlib, r.ours / r.libdeflate);
    all.insert(all.end(), k.data.begin(), k.data.end());
    for (Member& m : members) allMembers.push_back(std::move(m));
  }
  if (argc > 1) return 0;
  const Result r = Measure(allMembers, all.size(), all);
  std::printf("%-15s %9.1f %9s %9.0f %9.0f %9.0f %11.2f %12.2f\n", "all", all.size() / 1e6, "",
              r.ours, r.zlib, r.libdeflate, r.ours / r.zlib, r.ours / r.libdeflate);

  uint32_t sink = 0;
  const double mb = static_cast<double>(all.size()) / 1e6;
  const double ours = BestSeconds(5, [&] { sink ^= UpdateCrc32(0xFFFFFFFFu, all.data(), all.size()); });
  const double zl = BestSeconds(5, [&] {
    sink ^= static_cast<uint32_t>(crc32(0, all.data(), static_cast<uInt>(all.size())));
  });
  std::printf("crc32 MB/s: ours %.0f, zlib %.0f, ours/zlib %.2f (check %08x)\n", mb / ours, mb / zl,
              zl / ours, sink);
  return 0;
}
