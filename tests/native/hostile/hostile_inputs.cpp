/*
 * Gathers the archives that mutations start from: files from three folders of the source tree,
 * then archives built in memory, with byte-for-byte duplicates dropped. Each gets a name prefixed
 * by its origin, and that name is what case descriptions, FindInput and the sample plan go by, so
 * renaming an input breaks recorded cases. The streams and checksums of zeros at the end are made
 * once per size and kept for the life of the process.
 */
#include "hostile_inputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

namespace hostile {

namespace {

namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Appends whole copies and cuts the surplus: the 29-byte line used below goes in 173 times, 5017
// bytes, and is cut to 5000. The text must not be empty, or the loop would never end.
Bytes Repeated(const std::string& text, size_t count) {
  Bytes out;
  while (out.size() < count) out.insert(out.end(), text.begin(), text.end());
  out.resize(count);
  return out;
}

// A fixed generator, so the same seed gives the same bytes on every run and a case can be
// repeated. It takes bits 16 to 23 because the low bits of such a generator repeat after short
// periods.
Bytes Pseudorandom(size_t count, uint32_t seed) {
  Bytes out(count);
  for (unsigned char& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  return out;
}

// Names and contents like those already in the destination, so overwrite
// questions come up.
std::vector<ZipMember> UsualMembers(bool deflate) {
  return {Member("a.txt", BytesOf("member a\n"), deflate), Folder("dir/"),
          Member("dir/b.bin", Pseudorandom(600, 7), deflate),
          Member("docs/text.txt", Repeated("a line of text that repeats\r\n", 5000), deflate)};
}

std::vector<Input> BuiltInputs() {
  std::vector<Input> out;
  auto add = [&](const std::string& name, const ZipBuilder& zip, size_t stub = 0) {
    out.push_back({"built/" + name, zip.Build(stub)});
  };
  {
    ZipBuilder zip;
    for (ZipMember& m : UsualMembers(false)) zip.Add(m);
    add("stored", zip);
  }
  {
    ZipBuilder zip;
    for (ZipMember& m : UsualMembers(true)) zip.Add(m);
    add("deflate", zip);
    add("behind-stub", zip, 700);
  }
  {
    ZipBuilder zip;
    for (ZipMember& m : UsualMembers(true)) {
      m.descriptor = true;
      zip.Add(m);
    }
    add("descriptor", zip);
  }
  {
    ZipBuilder zip;
    for (ZipMember& m : UsualMembers(true)) {
      m.zip64 = true;
      // Only one member gets a descriptor, so the archive mixes zip64 members with and without
      // one.
      m.descriptor = m.name == "dir/b.bin";
      zip.Add(m);
    }
    zip.WithZip64End({});
    add("zip64", zip);
  }
  {
    // Over one batch of central headers, with a member bigger than the input block.
    ZipBuilder zip;
    for (int i = 0; i < 70; ++i) zip.Add(Member("many/m" + std::to_string(i) + ".txt", BytesOf("member " + std::to_string(i))));
    zip.Add(Member("many/big.bin", Pseudorandom(20000, 3)));
    add("many", zip);
  }
  {
    // An honest member that inflates 1 MiB of zeros: mutations make its headers lie.
    ZipBuilder zip;
    zip.Add(Member("zeros.bin", Bytes(size_t{1} << 20, 0), true));
    zip.Add(Member("after.txt", BytesOf("after the zeros\n")));
    add("zeros", zip);
  }
  {
    ZipBuilder zip;
    zip.Add(Member("readonly.txt", BytesOf("new read-only content\n"), true));
    zip.Add(Member("a.txt", BytesOf("replacement for a\n")));
    zip.Add(Member("dir/b.bin", BytesOf("replacement for b\n"), true));
    add("existing-names", zip);
  }
  {
    // Names that run into the links the destination holds (the checker's
    // preset links), as folders and as the member's own name.
    ZipBuilder zip;
    zip.Add(Member("linked/x.txt", BytesOf("through the folder link\n"), true));
    zip.Add(Folder("linked/sub/"));
    zip.Add(Member("dir/inner/y.txt", BytesOf("through the inner link\n")));
    zip.Add(Member("link.txt", BytesOf("over the file link\n"), true));
    zip.Add(Member("a.txt", BytesOf("beside the links\n")));
    add("link-names", zip);
  }
  {
    ZipBuilder zip;
    // No members at all: just the 22-byte end record.
    add("empty", zip);
  }
  return out;
}

}  // namespace

std::vector<Input> LoadInputs(const std::string& sourceDir) {
  std::vector<Input> inputs;
  std::set<Bytes> seen;
  const fs::path root(sourceDir);
  const std::pair<const char*, fs::path> folders[] = {
      {"corpus/", root / "tests" / "corpus" / "libarchive"},
      {"fuzz/", root / "fuzz" / "corpus" / "extract_archive"},
      {"seeds/", root / "tests" / "native" / "hostile" / "seeds"},
  };
  for (const auto& [prefix, folder] : folders) {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code passed in, a folder that does not exist yields no entries instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the input list, and which of two equal files
    // gives its name, the same on every machine.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string name = file.filename().string();
      if (name == "COPYING" || file.extension() == ".md" || file.extension() == ".py") continue;
      Bytes bytes = ReadFile(file);
      // The first name wins, so a file found under both corpus/ and fuzz/ stays corpus/. The set
      // keeps its own copy, which is why bytes can be moved from below.
      if (!seen.insert(bytes).second) continue;
      inputs.push_back({prefix + name, std::move(bytes)});
    }
  }
  for (Input& input : BuiltInputs()) {
    if (!seen.insert(input.bytes).second) continue;
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Wants the full name with its prefix, such as built/zeros, and gives null when there is none. The
// pointer refers into the vector and lasts only while that is unchanged.
const Input* FindInput(const std::vector<Input>& inputs, const std::string& name) {
  for (const Input& input : inputs)
    if (input.name == name) return &input;
  return nullptr;
}

const Bytes& ZeroStream(size_t count) {
  static std::mutex lock;
  static std::map<size_t, Bytes> made;
  std::lock_guard<std::mutex> hold(lock);
  auto found = made.find(count);
  // The returned reference stays good after the lock is released: entries are not erased, and a
  // map does not move them when others are added. Making the stream under the lock means that two
  // threads asking for one size compress it once.
  if (found == made.end()) found = made.emplace(count, RawDeflate(Bytes(count, 0), 9)).first;
  return found->second;
}

uint32_t ZeroCrc(size_t count) {
  static std::mutex lock;
  static std::map<size_t, uint32_t> made;
  std::lock_guard<std::mutex> hold(lock);
  auto found = made.find(count);
  if (found == made.end()) found = made.emplace(count, Crc32Of(Bytes(count, 0))).first;
  return found->second;
}

}  // namespace hostile
