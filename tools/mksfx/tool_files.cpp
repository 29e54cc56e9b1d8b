// Looking for the stub and the language blocks where a build or an
// installation puts them, so that the three commands of the quick start need
// no --stub.
#include "mksfx/tool_files.h"

#include <algorithm>

#include "formats/texts/message_block.h"

namespace mksfx {
namespace {

// Finds the stub and the language blocks by trying candidate paths in order and taking the first
// that exists; when none does, the same list goes into the ToolError as one text. Two read
// callbacks with one signature serve a search either from bytes in memory or from an open file.
// The language loader hands the in-memory one to the marker search before it returns a block.
std::string Joined(const std::vector<std::string>& places) {
  std::string out;
  for (const std::string& place : places) out += (out.empty() ? "" : ", ") + place;
  return out;
}

// Folders that may hold what the tool ships with, nearest first.
std::vector<std::string> HomeFolders() {
  std::vector<std::string> folders;
  const std::string tool = ToolFolder();
  if (!tool.empty()) {
    folders.push_back(tool);
    folders.push_back(tool + "/../..");  // build/bin or build-native/bin inside the source tree
  }
  folders.push_back(".");
  return folders;
}

}  // namespace

// source must point to a Bytes. A count below size means the end was reached: of 10 bytes,
// position 8 with size 4 gives 2, and position 10 gives 0.
int ReadFromBytes(void* source, int64_t position, uint8_t* buffer, size_t size) {
  const Bytes& bytes = *static_cast<const Bytes*>(source);
  if (position < 0 || static_cast<uint64_t>(position) >= bytes.size()) return 0;
  const size_t n = std::min(size, bytes.size() - static_cast<size_t>(position));
  for (size_t i = 0; i < n; ++i) buffer[i] = bytes[static_cast<size_t>(position) + i];
  return static_cast<int>(n);
}

int ReadFromInputFile(void* source, int64_t position, uint8_t* buffer, size_t size) {
  InputFile& file = *static_cast<InputFile*>(source);
  if (position < 0 || static_cast<uint64_t>(position) >= file.Size()) return 0;
  try {
    file.Seek(static_cast<uint64_t>(position));
    size_t done = 0;
    // One Read may bring less than asked, so it repeats until the buffer is full or Read returns
    // 0.
    while (done < size) {
      const size_t n = file.Read(buffer + done, size - done);
      if (n == 0) break;
      done += n;
    }
    return static_cast<int>(done);
  } catch (const ToolError&) {
    // A failed read becomes -1, apart from the 0 that means no bytes there, and no exception
    // reaches the caller.
    return -1;
  }
}

std::string FindStub(const std::string& given) {
  if (!given.empty()) {
    // A given path is used or refused; the search below never replaces it.
    if (!FileExists(given)) throw ToolError("--stub: " + given + " does not exist");
    return given;
  }
  std::vector<std::string> places;
  const std::string tool = ToolFolder();
  if (!tool.empty()) places.push_back(tool + "/sfx.exe");
  places.push_back("build/bin/sfx.exe");
  if (!tool.empty()) places.push_back(tool + "/../../build/bin/sfx.exe");
  for (const std::string& place : places)
    if (FileExists(place)) return place;
  throw ToolError("no stub found (looked for " + Joined(places) + "); build it with scripts/build or give --stub");
}

Bytes LoadLanguageBlock(const std::string& code) {
  std::vector<std::string> places;
  for (const std::string& folder : HomeFolders()) places.push_back(folder + "/translations/" + code + ".txt");
  for (const std::string& place : places) {
    if (!FileExists(place)) continue;
    Bytes block = ReadWholeFile(place);
    bool utf16 = false;
    // The first file found decides: without a marker it is an error, and later folders are not
    // tried.
    if (FindBlockMarkerInFile(ReadFromBytes, &block, &utf16) < 0)
      throw ToolError("--lang " + code + ": " + place + " holds no message block marker");
    return block;
  }
  throw ToolError("--lang " + code + ": no message block for the language '" + code + "' (looked for " +
                  Joined(places) + ")");
}

}  // namespace mksfx
