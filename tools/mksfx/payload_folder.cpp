// Walking a payload folder. The order is fixed by the names alone, never by
// the order the host happens to list them in, so that two builds of one tree
// agree byte for byte.
#include <algorithm>

#include "mksfx/payload.h"
#include "mksfx/text_codec.h"

namespace mksfx {
namespace {

void Walk(const std::string& folder, const std::string& prefix, std::vector<PayloadItem>& out) {
  std::vector<HostEntry> entries = ListFolder(folder);
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  for (const HostEntry& entry : entries) {
    const std::string hostPath = folder + "/" + entry.name;
    const std::string problem = NameProblem(entry.name);
    if (!problem.empty()) throw ToolError(hostPath + ": " + problem);
    PayloadItem item;
    item.name = prefix + entry.name + (entry.isFolder ? "/" : "");
    item.hostPath = hostPath;
    item.isFolder = entry.isFolder;
    item.readOnly = entry.readOnly;
    item.size = entry.size;
    item.modified = entry.modified;
    std::u16string units;
    Utf8ToUtf16(item.name, units);
    // The stub holds names in 2048 characters with the terminator.
    if (units.size() > 2047) throw ToolError(hostPath + ": the name is longer than 2047 characters");
    out.push_back(item);
    if (entry.isFolder) Walk(hostPath, item.name, out);
  }
}

}  // namespace

std::string NameProblem(const std::string& name) {
  std::u16string units;
  if (!Utf8ToUtf16(name, units)) return "the name is not UTF-8";
  for (char16_t c : units) {
    if (c < 0x20) return "the name holds a control character, which Windows does not allow";
    if (c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'\\' || c == u'|' || c == u'?' || c == u'*')
      return std::string("the name holds '") + static_cast<char>(c) + "', which Windows does not allow";
  }
  if (!units.empty() && (units.back() == u' ' || units.back() == u'.'))
    return "the name ends with a space or a dot, which Windows drops";
  return "";
}

std::vector<PayloadItem> WalkPayloadFolder(const std::string& root) {
  std::vector<PayloadItem> items;
  Walk(root, "", items);
  return items;
}

bool IsZipPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return tail == ".zip";
}

}  // namespace mksfx
