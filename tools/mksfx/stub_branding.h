// The author's icon and version information, written into the stub before
// anything is appended to it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mksfx/host_files.h"

namespace mksfx {

struct Branding {
  std::string icon;  // an .ico file; empty: the stub's own icon stays
  bool fileVersionGiven = false, productVersionGiven = false;
  uint16_t fileVersion[4] = {0, 0, 0, 0};
  uint16_t productVersion[4] = {0, 0, 0, 0};
  std::vector<std::pair<std::string, std::string>> strings;  // NAME=VALUE, UTF-8

  bool ChangesVersion() const { return fileVersionGiven || productVersionGiven || !strings.empty(); }
  bool Any() const { return !icon.empty() || ChangesVersion(); }
};

// The stub's icon group: the one Explorer shows for the program.
constexpr uint16_t kStubIconGroup = 100;

// The stub with branding applied. Any version option replaces the stub's own
// version information whole, so a setup.exe never mixes our names with the
// author's. Throws ToolError.
Bytes ApplyBranding(const Bytes& stub, const Branding& branding);

}  // namespace mksfx
