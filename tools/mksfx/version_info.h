// A program's version resource: the numbers Explorer shows as file and
// product version, and the named strings (ProductName, CompanyName, ...) in
// one string table, language neutral, Unicode.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mksfx/host_files.h"

namespace mksfx {

struct VersionInfo {
  uint16_t fileVersion[4] = {0, 0, 0, 0};
  uint16_t productVersion[4] = {0, 0, 0, 0};
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // in order
  std::u16string table = u"000004b0";  // language and code page of the strings
};

// "1.2.3.4" (one to four parts, each 0 to 65535). False when it is not.
bool ParseVersionNumber(const std::string& text, uint16_t (&parts)[4]);
std::string VersionNumberText(const uint16_t (&parts)[4]);

Bytes EncodeVersionInfo(const VersionInfo& info);
// Throws ToolError for a block that is not a version resource.
VersionInfo DecodeVersionInfo(const Bytes& block);

}  // namespace mksfx
