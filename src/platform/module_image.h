// The program's own file, opened once at start-up and read through that one
// handle for the whole run: the script, the message block and the archive all
// come from the file the user started, even if the name comes to point at
// another file meanwhile. The handle shares the file for reading only, so
// while the run holds it nobody can write to it, rename it or delete it.
//
// For every reader the file ends where its signed content ends
// (signed_extent.h): a signed file at the start of its certificate table.
// The readers are the file system's (win32_file_system.h), which serves the
// program's path from here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/signed_extent.h"

class ModuleImage {
 public:
  ModuleImage() = default;
  ~ModuleImage() { Close(); }
  ModuleImage(const ModuleImage&) = delete;
  ModuleImage& operator=(const ModuleImage&) = delete;

  // Opens the file at path (which must outlive this object). False, with
  // nothing open, when it cannot be opened; the path is still served (as a
  // file that cannot be opened).
  bool Open(const wchar_t* path);
  // Takes over handle, a HANDLE of this process's that reads the file known
  // here as path (handed over by the instance that opened it).
  bool Adopt(void* handle, const wchar_t* path);
  void Close();

  bool IsOpen() const { return handle_ != nullptr; }
  // The certificate table says the file was changed after it was signed.
  bool ChangedAfterSigning() const { return extent_ == SignedExtent::Changed; }
  // The HANDLE, null while closed: what is handed to an elevated copy.
  void* Handle() const { return handle_; }
  // Whether name is the path this image stands for (open or not).
  bool Serves(const wchar_t* name) const;
  int64_t ContentLength() const { return contentLength_; }

 private:
  void* handle_ = nullptr;
  const wchar_t* path_ = nullptr;
  int64_t contentLength_ = 0;
  SignedExtent extent_ = SignedExtent::Unsigned;
};

// Reads up to size bytes of the file behind handle at position, without
// moving anybody's position; the count read, 0 at the end, -1 on failure.
int ReadImageAt(void* handle, int64_t position, uint8_t* buffer, size_t size);
