// One extraction run against in-memory trees, and the looks at the result
// the engine tests share. Names travel as std::u16string (the host's wide
// functions disagree with our 16-bit wchar_t) and are printed as UTF-8.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/extraction_run.h"
#include "platform/memory_file_system.h"
#include "platform/protected_text.h"
#include "unit_support/recording_observer.h"
#include "zip_builder.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// ASCII (or UTF-8 free of non-ASCII) text as a name.
inline std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// For messages only.
inline std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The content of a file, or nothing when no file has that name.
inline std::optional<Bytes> ContentOf(MemoryFileSystem& files, const std::u16string& name) {
  Bytes out;
  if (!files.ReadWhole(Wide(name), out)) return std::nullopt;
  return out;
}
inline std::optional<Bytes> ContentOf(MemoryFileSystem& files, const std::string& name) {
  return ContentOf(files, U16(name));
}

// Every file and folder below the root ('\' between components, folders
// with a trailing '\'), for comparisons and messages.
inline std::vector<std::string> Tree(const MemoryFileSystem& files) {
  std::vector<std::string> names;
  for (const MemoryFileSystem::Entry& entry : files.List())
    names.push_back(Utf8(entry.name) + (entry.isFolder ? "\\" : ""));
  return names;
}

// Files named as the run names its temporary files (~zt*.tmp).
inline std::vector<std::string> TemporaryFiles(const MemoryFileSystem& files) {
  std::vector<std::string> found;
  for (const MemoryFileSystem::Entry& entry : files.List()) {
    const std::string name = Utf8(entry.name);
    const size_t slash = name.find_last_of('\\');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!entry.isFolder && last.rfind("~zt", 0) == 0 && last.size() > 7 &&
        last.compare(last.size() - 4, 4, ".tmp") == 0)
      found.push_back(name);
  }
  return found;
}

// The archive is "setup.exe" in a tree of its own; members go to `out`.
struct Extraction {
  MemoryFileSystem archive;
  MemoryFileSystem out;
  RecordingObserver observer;
  ExtractOptions options;
  ProtectedText password;

  RunOutcome Run(const Bytes& zip) { return Run(zip, observer); }
  // With an observer of the test's own.
  RunOutcome Run(const Bytes& zip, ExtractionObserver& watcher) {
    archive.AddFile(L"setup.exe", zip.data(), zip.size());
    PrepareExtractOptions(options, L"setup.exe", false, false);
    auto run = std::make_unique<ExtractionRun>(RunContext{out, watcher, options, password, 0, &archive});
    return run->Execute();
  }

  // How many lines of this kind name the member.
  size_t Reported(MessageKind kind, const std::string& member) const {
    size_t n = 0;
    for (const RecordingObserver::Line& line : observer.lines)
      n += line.kind == kind && line.text2 == U16(member);
    return n;
  }
};
