// The one reader state of the program and its reset between runs.
#include "formats/zip/zip_reader.h"

#include <cstring>

#include "platform/disk_file.h"

ZipReader zipReader;

void ClearZipReader() { std::memset(static_cast<void*>(&zipReader), 0, sizeof(zipReader)); }

void DestroyArchiveFile() {
  DiskFile* file = zipReader.archiveFile;
  zipReader.archiveFile = nullptr;
  delete file;
}
