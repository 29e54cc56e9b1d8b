// A file system that stands in front of another and counts the name
// operations a run makes, by name: what each member costs in look-ups and
// creations. On a real disk under Wine each of them is a scan of the folder
// for a name that does not exist yet, so their number is what the tests hold
// the engine to, not their time.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/file_system.h"

class CountingFileSystem final : public FileSystem {
 public:
  explicit CountingFileSystem(FileSystem& inner) : inner_(inner) {}

  // Calls by the name they were given ('\' between components, case folded).
  size_t Lookups(const std::u16string& name) const { return Of(lookups_, name); }
  size_t Creations(const std::u16string& name) const { return Of(creations_, name); }

  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override { return inner_.OpenForReading(name); }
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override {
    ++creations_[Folded(name)];
    return inner_.CreateForWriting(name);
  }
  bool Replace(const wchar_t* from, const wchar_t* to) override { return inner_.Replace(from, to); }
  bool RemoveFile(const wchar_t* name) override { return inner_.RemoveFile(name); }
  bool Move(const wchar_t* from, const wchar_t* to) override { return inner_.Move(from, to); }
  bool RemoveTree(const wchar_t* name) override { return inner_.RemoveTree(name); }
  FolderResult CreateFolder(const wchar_t* name) override { return inner_.CreateFolder(name); }
  bool Lookup(const wchar_t* name, FileFacts& facts) override {
    ++lookups_[Folded(name)];
    return inner_.Lookup(name, facts);
  }
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override {
    return inner_.SetAttributes(name, attributes);
  }
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created, uint64_t accessed) override {
    return inner_.SetFolderTimes(name, modified, created, accessed);
  }
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override { return inner_.FreeSpace(name, bytes); }

 private:
  static std::u16string Folded(const wchar_t* name) {
    std::u16string out;
    for (const wchar_t* p = name; *p != 0; ++p) {
      const char16_t c = static_cast<char16_t>(*p);
      out.push_back(c == u'/' ? u'\\' : c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    }
    return out;
  }
  static size_t Of(const std::map<std::u16string, size_t>& counts, const std::u16string& name) {
    const auto found = counts.find(name);
    return found == counts.end() ? 0 : found->second;
  }

  FileSystem& inner_;
  std::map<std::u16string, size_t> lookups_;
  std::map<std::u16string, size_t> creations_;
};
