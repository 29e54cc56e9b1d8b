// Checks a setup script before it is packed: the mistakes the stub would
// pass over in silence (it ignores what it does not understand) are found
// here, each with its line number.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace mksfx {

// The member names of the payload, for the Setup and Presetup checks.
// Compared as the stub's file system compares them: '\' and '/' alike,
// ASCII letters without case.
class PayloadIndex {
 public:
  // name: UTF-8, '/' between components, a folder ends with '/'.
  void Add(const std::string& name);
  bool HasFile(const std::string& name) const;
  bool HasFolder(const std::string& name) const;

 private:
  static std::string Key(const std::string& name);
  std::set<std::string> files_;
  std::set<std::string> folders_;
};

struct ScriptWarning {
  size_t line = 0;
  std::string message;
};

// Every warning, in line order.
std::vector<ScriptWarning> CheckScript(const std::u16string& text, const PayloadIndex& payload);

}  // namespace mksfx
