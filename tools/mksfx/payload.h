// The payload: what goes into the archive. Either a folder, walked
// recursively with its empty folders, or an existing .zip whose members are
// copied as they are, without being decompressed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mksfx/host_files.h"
#include "mksfx/zip_records.h"
#include "platform/signed_extent.h"

namespace mksfx {

// One file or folder of a payload folder.
struct PayloadItem {
  std::string name;      // UTF-8, '/' between components; folders end with '/'
  std::string hostPath;  // where to read it
  bool isFolder = false;
  bool readOnly = false;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970 UTC
};

// Every file and folder below root, each folder before its contents, the
// entries of a folder in byte order of their names, so that the same tree
// always gives the same order. A link is packed as what it leads to. Throws
// ToolError naming the entry for a name that cannot be stored (not UTF-8,
// too long), a link that leads out of root unless followLinks, a link that
// leads back to a folder it is in, and a tree that cannot be read.
std::vector<PayloadItem> WalkPayloadFolder(const std::string& root, bool followLinks);

// Why a name component cannot be used on Windows, or "" when it can.
std::string NameProblem(const std::string& utf8Component);

// A payload name that would not come out as it is.
struct NameFinding {
  std::string hostPath;
  std::string problem;
};
// Every name that Windows refuses, that the stub writes otherwise (device
// names, trailing dots and spaces) or that is one name on Windows with an
// earlier one (differing in case only), in the order of items.
std::vector<NameFinding> CheckPayloadNames(const std::vector<PayloadItem>& items);

// One member of a .zip payload: its central record (offset and disk are the
// source archive's) and where its local header, data and any data
// descriptor lie in that archive.
struct CopiedMember {
  MemberRecord record;
  uint64_t start = 0;
  uint64_t end = 0;
};

// The members of a .zip of size bytes that read gives from source (a file,
// through ReadFromInputFile). Throws ToolError for what cannot be copied
// safely: a damaged or split archive, ZIP64 records, overlapping members.
std::vector<CopiedMember> ReadZipPayload(ExtentReader read, void* source, uint64_t size, const std::string& path);
// The same for a whole .zip in memory.
std::vector<CopiedMember> ReadZipPayload(const Bytes& zip, const std::string& path);

// Whether path names a .zip (by its extension, any case).
bool IsZipPath(const std::string& path);

}  // namespace mksfx
