// The file system of the product: the Win32 file API, each call retried with
// the long-path form of the name when the plain call fails, and names with a
// DOS device component (con.txt, aux\x) used only in long-path form, where
// they name ordinary files instead of devices.
//
// Given the module image, the program's own path is served from it: opening
// or looking up that name reads the file the run started with, up to its
// signed end, never whatever the name points at now.
#pragma once

#include "platform/file_system.h"
#include "platform/module_image.h"

class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(const ModuleImage* image = nullptr) : image_(image) {}
  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override;
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override;
  bool Replace(const wchar_t* from, const wchar_t* to) override;
  bool RemoveFile(const wchar_t* name) override;
  bool Move(const wchar_t* from, const wchar_t* to) override;
  bool RemoveTree(const wchar_t* name) override;
  FolderResult CreateFolder(const wchar_t* name) override;
  bool Lookup(const wchar_t* name, FileFacts& facts) override;
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override;
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created,
                      uint64_t accessed) override;
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override;

 private:
  const ModuleImage* image_;
};
